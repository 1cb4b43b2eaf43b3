// Application information, and the printable blank forms of the form library.

#include "app/app_info.hpp"
#include "app/command_handlers.hpp"
#include "common/json_write.hpp"
#include "forms/blank_form.hpp"
#include "net/api_base.hpp"

namespace kavrin::app {

// Answers at once with the version, the vendor API base and the form list; it uses both the app
// handle and the state, as its row provides.
void app_info(Call& call) {
    call.answer(app_info_json(call.app()->config().version, net::vendor_api_base(), call.state()->forms->list()));
}

void blank_form(Call& call) {
    ArgReader args(call.command(), call.args());
    const std::string id = args.text("id");
    // A missing or non-text id answers with the reader's error before any form is looked up.
    if (!args) return call.answer(args.error());
    auto svg = forms::blank_form_svg(id);
    if (!svg) return call.answer(svg.error());
    std::string reply;
    json::write_string(reply, *svg);
    call.answer(reply);
}

}  // namespace kavrin::app

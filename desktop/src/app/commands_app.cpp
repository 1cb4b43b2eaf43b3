// Application information, and the printable blank forms of the form library.

#include "app/api_base.hpp"
#include "app/app_info.hpp"
#include "app/command_handlers.hpp"

namespace kavrin::app {

void app_info(Call& call) {
    call.answer(app_info_json(call.app()->config().version, vendor_api_base(), call.state()->forms->list()));
}

void blank_form(Call& call) {
    ArgReader args(call.command(), call.args());
    args.text("id");
    answer_unavailable(call, args);
}

}  // namespace kavrin::app

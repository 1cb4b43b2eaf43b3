// Commands of the vendor services: account, synchronisation, form requests,
// connection diagnosis and updates.

#include "app/command_handlers.hpp"

namespace kavrin::app {

void account_status(Call& call) { answer_unavailable(call); }

void login(Call& call) {
    ArgReader args(call.command(), call.args());
    args.text("email");
    args.text("password");
    answer_unavailable(call, args);
}

void logout(Call& call) { answer_unavailable(call); }

void sync_now(Call& call) { answer_unavailable(call); }

void connection_test(Call& call) { answer_unavailable(call); }

void my_form_requests(Call& call) { answer_unavailable(call); }

void send_form_request(Call& call) {
    ArgReader args(call.command(), call.args());
    args.record_shape("meta", "FormRequestMeta");
    args.text("image");
    answer_unavailable(call, args);
}

void import_request_image(Call& call) {
    ArgReader args(call.command(), call.args());
    args.text("path");
    answer_unavailable(call, args);
}

void scan_request_image(Call& call) {
    ArgReader args(call.command(), call.args());
    args.scanner("scanner");
    answer_unavailable(call, args);
}

void check_update(Call& call) { answer_unavailable(call); }

void install_update(Call& call) { answer_unavailable(call); }

}  // namespace kavrin::app

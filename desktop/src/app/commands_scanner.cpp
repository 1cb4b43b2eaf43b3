// Commands of scanner access.

#include "app/command_handlers.hpp"

namespace kavrin::app {

void get_default_scanner(Call& call) { answer_unavailable(call); }

void set_default_scanner(Call& call) {
    ArgReader args(call.command(), call.args());
    args.record_shape("scanner", "ScannerInfo");
    answer_unavailable(call, args);
}

void list_scanners(Call& call) {
    ArgReader args(call.command(), call.args());
    args.boolean("sweep");
    answer_unavailable(call, args);
}

void add_scanner(Call& call) {
    ArgReader args(call.command(), call.args());
    args.text("host");
    answer_unavailable(call, args);
}

void scanner_status(Call& call) {
    ArgReader args(call.command(), call.args());
    args.record_shape("scanner", "ScannerInfo");
    answer_unavailable(call, args);
}

void usb_devices(Call& call) { answer_unavailable(call); }

}  // namespace kavrin::app

// Commands of scanner access.

#include "app/command_handlers.hpp"
#include "scanner_settings/settings_commands.hpp"

namespace kavrin::app {

void get_default_scanner(Call& call) { call.answer(scanner_settings::get_default_scanner(*call.state()->settings)); }

void set_default_scanner(Call& call) {
    ArgReader args(call.command(), call.args());
    const scanner::ScannerInfo scanner = args.scanner("scanner");
    if (!args) return call.answer(args.error());
    call.answer(scanner_settings::set_default_scanner(*call.state()->settings, scanner));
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
    args.scanner("scanner");
    answer_unavailable(call, args);
}

void usb_devices(Call& call) { answer_unavailable(call); }

}  // namespace kavrin::app

// Commands of scanner access.

#include "app/command_handlers.hpp"
#include "scanner_settings/scanner_commands.hpp"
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
    const bool sweep = args.boolean("sweep");
    if (!args) return call.answer(args.error());
    auto settings = call.state()->settings;
    std::move(call).blocking<std::string>(
        [settings = std::move(settings), sweep] { return scanner_settings::list_scanners(*settings, sweep); },
        [](Call& done, Result<std::string> reply) { done.answer(reply); });
}

void add_scanner(Call& call) {
    ArgReader args(call.command(), call.args());
    std::string host = args.text("host");
    if (!args) return call.answer(args.error());
    auto settings = call.state()->settings;
    std::move(call).blocking<std::string>(
        [settings = std::move(settings), host = std::move(host)] {
            return scanner_settings::add_scanner(*settings, host);
        },
        [](Call& done, Result<std::string> reply) { done.answer(reply); });
}

void scanner_status(Call& call) {
    ArgReader args(call.command(), call.args());
    scanner::ScannerInfo scanner = args.scanner("scanner");
    if (!args) return call.answer(args.error());
    std::move(call).blocking<std::string>(
        [scanner = std::move(scanner)] { return scanner_settings::scanner_status(scanner); },
        [](Call& done, Result<std::string> reply) { done.answer(reply); });
}

void usb_devices(Call& call) {
    std::move(call).blocking<std::string>([] { return scanner_settings::usb_devices(); },
                                          [](Call& done, Result<std::string> reply) { done.answer(reply); });
}

}  // namespace kavrin::app

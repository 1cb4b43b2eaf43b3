// Commands of the scan and import sessions.

#include "app/command_handlers.hpp"
#include "app/session_wiring.hpp"
#include "sessions/scan_start.hpp"
#include "sessions/session_start.hpp"

namespace kavrin::app {

void start_scan(Call& call) {
    ArgReader args(call.command(), call.args());
    sessions::ScanRequest request;
    request.scanner = args.scanner("scanner");
    request.options = args.scan_options("options");
    request.form = args.optional_text("form");
    request.append = args.optional_text("append");
    request.name = args.optional_text("name");
    if (!args) return call.answer(args.error());
    call.answer(sessions::start_scan(session_services(call.app(), call.state()), *call.state()->settings,
                                     std::move(request)));
}

void import_images(Call& call) {
    ArgReader args(call.command(), call.args());
    sessions::ImportRequest request;
    request.paths = args.paths("paths");
    request.form = args.optional_text("form");
    request.append = args.optional_text("append");
    request.name = args.optional_text("name");
    if (!args) return call.answer(args.error());
    call.answer(sessions::import_images(session_services(call.app(), call.state()), std::move(request)));
}

void cancel_scan(Call& call) {
    sessions::cancel_scan(*call.state()->cancel);
    call.answer(std::string("null"));
}

}  // namespace kavrin::app

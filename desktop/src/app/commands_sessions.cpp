// Commands of the scan and import sessions.

#include "app/command_handlers.hpp"

namespace kavrin::app {

void start_scan(Call& call) {
    ArgReader args(call.command(), call.args());
    args.record_shape("scanner", "ScannerInfo");
    args.scan_options("options");
    args.optional_text("form");
    args.optional_text("append");
    args.optional_text("name");
    answer_unavailable(call, args);
}

void import_images(Call& call) {
    ArgReader args(call.command(), call.args());
    args.texts("paths");
    args.optional_text("form");
    args.optional_text("append");
    args.optional_text("name");
    answer_unavailable(call, args);
}

void cancel_scan(Call& call) { answer_unavailable(call); }

}  // namespace kavrin::app

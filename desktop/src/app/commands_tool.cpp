// Commands of the template tool.

#include "app/command_handlers.hpp"

namespace kavrin::app {

void tpl_build(Call& call) {
    ArgReader args(call.command(), call.args());
    args.record_shape("spec", "FormSpec");
    answer_unavailable(call, args);
}

void tpl_open(Call& call) {
    ArgReader args(call.command(), call.args());
    args.text("path");
    answer_unavailable(call, args);
}

void tpl_scan(Call& call) {
    ArgReader args(call.command(), call.args());
    args.scanner("scanner");
    answer_unavailable(call, args);
}

void tpl_test(Call& call) {
    ArgReader args(call.command(), call.args());
    args.text("path");
    answer_unavailable(call, args);
}

void tpl_save(Call& call) {
    ArgReader args(call.command(), call.args());
    args.record_shape("meta", "PackageMeta");
    args.profile("profile");
    args.text("path");
    answer_unavailable(call, args);
}

void tpl_install_local(Call& call) {
    ArgReader args(call.command(), call.args());
    args.record_shape("meta", "PackageMeta");
    args.profile("profile");
    answer_unavailable(call, args);
}

}  // namespace kavrin::app

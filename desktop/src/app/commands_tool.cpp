// Commands of the template tool.

#include "app/command_handlers.hpp"
#include "app/one_page_scan.hpp"
#include "tool/blank_analysis.hpp"
#include "tool/form_package_build.hpp"
#include "tool/template_build.hpp"
#include "tool/trial_read.hpp"

namespace kavrin::app {

namespace {

struct PackageArgs {
    tool::PackageMeta meta;
    omr::Profile profile;
};

PackageArgs read_package_args(ArgReader& args) {
    PackageArgs read;
    read.meta = args.record<tool::PackageMeta>("meta", tool::read_package_meta);
    read.profile = args.profile("profile");
    return read;
}

}  // namespace

void tpl_build(Call& call) {
    ArgReader args(call.command(), call.args());
    const omr::FormSpec definition = args.record<omr::FormSpec>("spec", omr::form_spec_from_value);
    if (!args) return call.answer(args.error());
    call.answer(tool::build_template(call.state()->tool, definition));
}

void tpl_open(Call& call) {
    ArgReader args(call.command(), call.args());
    const std::string path = args.path("path", PathUse::Read);
    if (!args) return call.answer(args.error());
    AppState& state = *call.state();
    auto analysis = tool::analyze_blank(state.tool, state.data_dir, path);
    if (!analysis) return call.answer(analysis.error());
    call.answer(tool::write_blank_analysis(*analysis));
}

void tpl_scan(Call& call) {
    ArgReader args(call.command(), call.args());
    scanner::ScannerInfo scanner = args.scanner("scanner");
    if (!args) return call.answer(args.error());
    scan_one_page(std::move(call), std::move(scanner), [](Call& scanned, Result<std::vector<std::uint8_t>> page) {
        if (!page) return answer_scan_failure(scanned, page.error());
        AppState& state = *scanned.state();
        auto analysis = tool::analyze_scanned_blank(state.tool, state.data_dir, *page);
        if (!analysis) return scanned.answer(analysis.error());
        scanned.answer(tool::write_blank_analysis(*analysis));
    });
}

void tpl_test(Call& call) {
    ArgReader args(call.command(), call.args());
    const std::string path = args.path("path", PathUse::Read);
    if (!args) return call.answer(args.error());
    AppState& state = *call.state();
    call.answer(tool::trial_read(state.tool, state.data_dir, path));
}

void tpl_save(Call& call) {
    ArgReader args(call.command(), call.args());
    const PackageArgs package_args = read_package_args(args);
    const std::string path = args.text("path");
    if (!args) return call.answer(args.error());
    auto package = tool::build_package(call.state()->tool, package_args.meta, package_args.profile);
    if (!package) return call.answer(package.error());
    // The package is judged first, as the page shows its faults before the file's.
    if (const auto refusal = path_refusal(path, PathUse::Write)) return call.answer(Error(std::string(*refusal)));
    const Status saved = tool::save_package(*package, path);
    if (!saved) return call.answer(saved.error());
    call.answer(std::string("null"));
}

void tpl_install_local(Call& call) {
    ArgReader args(call.command(), call.args());
    const PackageArgs package_args = read_package_args(args);
    if (!args) return call.answer(args.error());
    auto package = tool::build_package(call.state()->tool, package_args.meta, package_args.profile);
    if (!package) return call.answer(package.error());
    call.state()->forms->put(std::move(package).value());
    call.app()->emit("forms-changed", "null");
    call.answer(std::string("null"));
}

}  // namespace kavrin::app

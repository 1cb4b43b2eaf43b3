// Commands of the template tool.

#include "app/commands_tool.hpp"

#include "app/command_handlers.hpp"
#include "app/one_page_scan.hpp"
#include "common/json_write.hpp"
#include "tool/blank_analysis.hpp"
#include "tool/form_package_build.hpp"
#include "tool/template_build.hpp"
#include "tool/trial_read.hpp"

namespace kavrin::app {

namespace {

// Meta and profile are read together because both saving and local installing build a package from
// them.
struct PackageArgs {
    tool::PackageMeta meta;
    omr::Profile profile;
};

// A reading error is left in `args`. The caller must check `!args` after reading any further
// arguments of its own.
PackageArgs read_package_args(ArgReader& args) {
    PackageArgs read;
    read.meta = args.record<tool::PackageMeta>("meta", tool::read_package_meta);
    read.profile = args.profile("profile");
    return read;
}

}  // namespace

void write_blank_analysis(std::string& out, const tool::BlankAnalysis& analysis) {
    json::ObjectWriter object(out);
    json::write_string(object.key("path"), analysis.path);
    json::write_u64(object.key("width"), analysis.width);
    json::write_u64(object.key("height"), analysis.height);
    json::write_f32(object.key("radius"), analysis.radius);
    json::write_list(object.key("marks"), analysis.marks, [](std::string& o, const omr::Mark& mark) {
        json::ObjectWriter m(o);
        json::write_f32(m.key("x"), mark.x);
        json::write_f32(m.key("y"), mark.y);
    });
    json::write_list(object.key("rings"), analysis.rings, [](std::string& o, const tool::Ring& ring) {
        // A ring is written as a bare triple, e.g. a ring at (120.5, 80) with radius 12 gives
        // [120.5,80,12].
        const float parts[] = {ring.x, ring.y, ring.r};
        json::write_list(o, parts, json::write_f32);
    });
}

// Only the bubble centres are written, as [x,y] pairs. A field that failed to build appears in
// `errors` by name, and the radius is the template's one radius.
void write_template_build(std::string& out, const omr::FieldsBuild& built) {
    json::ObjectWriter object(out);
    json::write_list(object.key("fields"), built.template_.fields, [](std::string& o, const omr::Field& field) {
        json::ObjectWriter preview(o);
        json::write_string(preview.key("name"), field.name);
        json::write_list(preview.key("bubbles"), field.bubbles, [](std::string& p, const omr::Bubble& bubble) {
            const float centre[] = {bubble.x, bubble.y};
            json::write_list(p, centre, json::write_f32);
        });
    });
    json::write_list(object.key("errors"), built.errors, [](std::string& o, const omr::FieldError& error) {
        json::ObjectWriter entry(o);
        json::write_string(entry.key("name"), error.name);
        json::write_string(entry.key("error"), error.error);
    });
    json::write_f32(object.key("radius"), built.template_.radius);
}

void write_trial_read(std::string& out, const tool::TrialRead& trial) {
    json::ObjectWriter object(out);
    // The sheet's JSON is appended raw after the key, so it must already be a complete JSON value.
    object.key("sheet") += trial.sheet.to_json();
    // The review image's path is written as a JSON string.
    json::write_string(object.key("control"), trial.control.string());
}

// Builds the template from the spec against the tool's shared state and answers with the fields
// preview or the build's error.
void tpl_build(Call& call) {
    ArgReader args(call.command(), call.args());
    const omr::FormSpec definition = args.record<omr::FormSpec>("spec", omr::form_spec_from_value);
    if (!args) return call.answer(args.error());
    call.answer(reply_of(tool::build_template(call.state()->tool, definition), write_template_build));
}

// The path is checked for reading by ArgReader, so a refused path answers with the argument error
// before any analysis.
void tpl_open(Call& call) {
    ArgReader args(call.command(), call.args());
    const std::string path = args.path("path", PathUse::Read);
    if (!args) return call.answer(args.error());
    AppState& state = *call.state();
    call.answer(reply_of(tool::analyze_blank(state.tool, state.data_dir, path), write_blank_analysis));
}

void tpl_scan(Call& call) {
    ArgReader args(call.command(), call.args());
    scanner::ScannerInfo scanner = args.scanner("scanner");
    if (!args) return call.answer(args.error());
    // The page is scanned first. A scan failure goes to answer_scan_failure, and only the scanned
    // bytes are analysed.
    scan_one_page(std::move(call), std::move(scanner), [](Call& scanned, Result<std::vector<std::uint8_t>> page) {
        if (!page) return answer_scan_failure(scanned, page.error());
        AppState& state = *scanned.state();
        scanned.answer(reply_of(tool::analyze_scanned_blank(state.tool, state.data_dir, *page), write_blank_analysis));
    });
}

void tpl_test(Call& call) {
    ArgReader args(call.command(), call.args());
    const std::string path = args.path("path", PathUse::Read);
    if (!args) return call.answer(args.error());
    AppState& state = *call.state();
    call.answer(reply_of(tool::trial_read(state.tool, state.data_dir, path), write_trial_read));
}

// The path is read as plain text, not through args.path, so its write check can run after the
// package is built.
void tpl_save(Call& call) {
    ArgReader args(call.command(), call.args());
    const PackageArgs package_args = read_package_args(args);
    const std::string path = args.text("path");
    if (!args) return call.answer(args.error());
    auto package = tool::build_package(call.state()->tool, package_args.meta, package_args.profile);
    if (!package) return call.answer(package.error());
    // The package is judged first, as the page shows its faults before the file's.
    if (const auto refusal = path_refusal(path, PathUse::Write)) return call.answer(Error(std::string(*refusal)));
    // The package is written only after the build succeeded and the path was accepted. A failed
    // write answers with its error.
    const Status saved = tool::save_package(*package, path);
    if (!saved) return call.answer(saved.error());
    call.answer(std::string("null"));
}

// The package goes into the forms store. Then every page is told through "forms-changed" with a
// null payload, and only after that is the call answered.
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

// `tpl_build` on the largest built-in form (by bubble count), on a blank copy
// printed at 300 dpi. The template tool sends the whole definition again
// 250 ms after every change of a frame, and the build runs on the main
// executor: commands queued behind it wait for it, so it must stay well
// under 50 ms. Counter "fields_failed" must be 0 (every frame built).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>

#include "app/commands_tool.hpp"
#include "sheet_files.hpp"
#include "tool/blank_analysis.hpp"
#include "tool/template_build.hpp"

namespace {

using namespace kavrin;

const omr::FormPackage& largest_builtin_form() {
    const auto& forms = sessions::test::builtin_forms();
    const auto bubbles = [](const omr::FormPackageHandle& form) {
        std::size_t n = 0;
        for (const omr::Field& field : form->template_.fields) n += field.bubbles.size();
        return n;
    };
    return **std::max_element(forms.begin(), forms.end(),
                              [&](const auto& a, const auto& b) { return bubbles(a) < bubbles(b); });
}

struct Fixture {
    sessions::test::TempDir dir;
    tool::ToolSlot slot;
    omr::FormSpec definition;
};

// The blank copy is analysed as `tpl_open` does; the frames are the
// package's own field frames, as a user would draw them.
Fixture& fixture() {
    static Fixture* made = [] {
        auto* f = new Fixture;
        const omr::FormPackage& form = largest_builtin_form();
        auto page = kit::make_page(form, kit::SheetFill{}, false, kit::Degrade{});
        if (!page) std::abort();
        const auto blank = f->dir.path() / "bos.png";
        sessions::test::write_file(blank, sessions::test::to_png(page->image));
        auto analysis = tool::analyze_blank(f->slot, f->dir.path(), blank);
        if (!analysis) {
            std::cerr << analysis.error().full() << "\n";
            std::abort();
        }
        f->definition = {form.id, form.name, {}};
        for (const omr::Field& field : form.template_.fields)
            f->definition.fields.push_back(
                {field.name, field.kind, field.rect, field.rows, field.cols, field.values, field.first_question});
        return f;
    }();
    return *made;
}

void BM_TplBuildLargestForm(benchmark::State& state) {
    Fixture& f = fixture();
    std::size_t failed = 0;
    for (auto _ : state) {
        auto built = tool::build_template(f.slot, f.definition);
        if (!built) std::abort();
        std::string reply;
        app::write_template_build(reply, *built);
        benchmark::DoNotOptimize(reply.data());
        failed = built->errors.size();
    }
    state.counters["fields"] = static_cast<double>(f.definition.fields.size());
    state.counters["fields_failed"] = static_cast<double>(failed);
    state.SetLabel(largest_builtin_form().id);
}
BENCHMARK(BM_TplBuildLargestForm)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

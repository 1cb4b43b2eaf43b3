// Each step of reading a page, on synthetic 200 and 300 dpi sheets, with its
// processor time also given as a ratio to the processor time of the JPEG
// decode of the same page, timed alternately with it (counter "x_decode"): on a machine
// busy with other work the wall times stretch, the ratio stays. Both are the
// reading thread's own processor time, so other threads and processes do not
// count. "read_page_core" is identification among 8 forms + read_fields + the
// review image; "whole_page" is the page's whole road as a session takes it
// (decode, identification, reading, the review image drawn and encoded), the
// figure to bring near one decode. Each step runs on a noise-free page and
// on one with a scanner's noise ("noise" in gray levels): noise leaves few
// blocks of the JPEG flat, which the decoder and the encoder take short, so
// the noise-free decode flatters the ratio's denominator.
//
// The "_all_cores" runs take the same steps on every core the process may use
// at once, each thread its own pages, with the figures of one thread (its
// processor time, against its own decodes): a step whose processor time per
// page grows there beyond what it takes on one core meets the other threads
// in the machine itself (the shared cache, the memory's bandwidth, the
// processors' clock), since the threads share nothing of the program's; a
// session on every core pays that growth too.

#include <benchmark/benchmark.h>
#include <time.h>

#include <map>
#include <mutex>
#include <utility>
#include <memory>
#include <vector>

#include "common/image_codec.hpp"
#include "common/usable_cpus.hpp"
#include "omr/alignment.hpp"
#include "omr/identify.hpp"
#include "omr/read_fields.hpp"
#include "omr/read_page.hpp"
#include "omr/review_image.hpp"
#include "omr/timing_marks.hpp"
#include "sheet_kit.hpp"

namespace {

using namespace kavrin;

// Scanners deliver JPEG at about this quality.
constexpr int kScanJpegQuality = 85;
// The page reading road encodes its review images so (sessions/page_reading.hpp).
constexpr int kReviewJpegQuality = 75;
constexpr JpegChroma kReviewJpegChroma = JpegChroma::Halved;
constexpr JpegDct kReviewJpegDct = JpegDct::Fast;
constexpr int kFormCount = 8;
// The noisy page's noise, gray levels a channel: within the 2-5 of the kit's
// scanned copies.
constexpr int kScannerNoise = 4;

struct Fixture {
    std::vector<omr::FormPackageHandle> forms;
    RgbImage page;
    std::string jpeg;
};

// Processor time of the calling thread, in seconds.
double thread_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::span<const std::uint8_t> as_bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

Fixture make_fixture(int dpi, int noise) {
    Fixture fixture;
    for (int variant = 0; variant < kFormCount; ++variant)
        fixture.forms.push_back(std::make_shared<const omr::FormPackage>(kit::make_form(variant)));
    kit::Degrade degrade;
    degrade.dpi = dpi;
    degrade.rotation_deg = 0.7;
    degrade.noise_sigma = noise;
    kit::FillPattern pattern;
    pattern.blank_cells = 10;
    pattern.double_marks = 2;
    const auto& form = *fixture.forms[3];
    auto page = kit::make_page(form, kit::make_fill(form, pattern), false, degrade);
    if (!page) std::abort();
    fixture.jpeg = *encode_jpeg(page->image.view(), kScanJpegQuality);
    fixture.page = *decode_image(as_bytes(fixture.jpeg));
    return fixture;
}

// The page of the benchmark's arguments: resolution and noise.
// Safe to call from the threads of a benchmark on every core: the first makes the page.
const Fixture& fixture(const benchmark::State& state) {
    static std::map<std::pair<int, int>, std::unique_ptr<Fixture>> fixtures;
    static std::mutex making;
    const std::lock_guard guard(making);
    const int dpi = static_cast<int>(state.range(0));
    const int noise = static_cast<int>(state.range(1));
    auto& slot = fixtures[{dpi, noise}];
    if (!slot) slot = std::make_unique<Fixture>(make_fixture(dpi, noise));
    return *slot;
}

// Runs `step` in the benchmark loop and reports its processor time as a
// ratio to decoding the page, which is timed alternately with it (outside the
// benchmark's own timing), so that both meet the same load of the machine.
template <class Step>
void measure(benchmark::State& state, const Fixture& f, Step step) {
    double total = 0.0;
    double decoding = 0.0;
    for (auto _ : state) {
        double start = thread_seconds();
        step();
        total += thread_seconds() - start;
        state.PauseTiming();
        start = thread_seconds();
        benchmark::DoNotOptimize(decode_image(as_bytes(f.jpeg)));
        decoding += thread_seconds() - start;
        state.ResumeTiming();
    }
    // Per thread: on every core, the threads' figures are averaged, not added.
    const auto per_thread = [](double value) { return benchmark::Counter(value, benchmark::Counter::kAvgThreads); };
    state.counters["x_decode"] = per_thread(total / decoding);
    state.counters["cpu_ms"] = per_thread(1000.0 * total / static_cast<double>(state.iterations()));
    state.counters["decode_cpu_ms"] = per_thread(1000.0 * decoding / static_cast<double>(state.iterations()));
}

void decode(benchmark::State& state) {
    const auto& f = fixture(state);
    measure(state, f, [&] { benchmark::DoNotOptimize(decode_image(as_bytes(f.jpeg))); });
}

void timing_marks(benchmark::State& state) {
    const auto& f = fixture(state);
    measure(state, f, [&] { benchmark::DoNotOptimize(omr::detect_timing_marks(f.page.view())); });
}

void prepare(benchmark::State& state) {
    const auto& f = fixture(state);
    measure(state, f, [&] { benchmark::DoNotOptimize(omr::prepare_scan(f.page.view())); });
}

void identify(benchmark::State& state) {
    const auto& f = fixture(state);
    const auto scan = *omr::prepare_scan(f.page.view());
    measure(state, f, [&] { benchmark::DoNotOptimize(omr::identify_form(scan, f.forms, std::nullopt)); });
}

void read_fields(benchmark::State& state) {
    const auto& f = fixture(state);
    const auto scan = *omr::prepare_scan(f.page.view());
    const auto& tmpl = f.forms[3]->template_;
    measure(state, f, [&] { benchmark::DoNotOptimize(omr::read_fields(scan, tmpl)); });
}

void review_image(benchmark::State& state) {
    const auto& f = fixture(state);
    const auto scan = *omr::prepare_scan(f.page.view());
    const auto& tmpl = f.forms[3]->template_;
    const auto sheet = *omr::read_fields(scan, tmpl);
    measure(state, f, [&] { benchmark::DoNotOptimize(omr::render_review(f.page.view(), sheet, tmpl)); });
}

void encode_review(benchmark::State& state) {
    const auto& f = fixture(state);
    const auto scan = *omr::prepare_scan(f.page.view());
    const auto& tmpl = f.forms[3]->template_;
    const auto review = omr::render_review(f.page.view(), *omr::read_fields(scan, tmpl), tmpl);
    measure(state, f, [&] {
        benchmark::DoNotOptimize(encode_jpeg(review.view(), kReviewJpegQuality, kReviewJpegChroma, kReviewJpegDct));
    });
}

// The steps of read_page after the preparation, as it takes them: the fields
// are read on the alignment that identification made.
void read_page_core(benchmark::State& state) {
    const auto& f = fixture(state);
    const auto scan = *omr::prepare_scan(f.page.view());
    measure(state, f, [&] {
        auto chosen = omr::identify_form(scan, f.forms, std::nullopt);
        auto read = omr::read_aligned(scan, chosen->form->template_, std::move(chosen->map));
        benchmark::DoNotOptimize(omr::render_review(f.page.view(), read->sheet, chosen->form->template_));
    });
}

void read_page_with_prepare(benchmark::State& state) {
    const auto& f = fixture(state);
    measure(state, f, [&] {
        auto read = omr::read_page(f.page.view(), f.forms, std::nullopt);
        benchmark::DoNotOptimize(omr::render_review(f.page.view(), *read.sheet, read.form->template_));
    });
}

// The page's whole road as a session's worker takes it, from the encoded
// bytes to the encoded review image (encoded as sessions/page_reading.hpp says).
void whole_page(benchmark::State& state) {
    const auto& f = fixture(state);
    measure(state, f, [&] {
        // Taken out of the result, not copied: the road keeps the decoded pixels it made.
        RgbImage page = decode_image(as_bytes(f.jpeg)).value();
        auto read = omr::read_page(page.view(), f.forms, std::nullopt);
        omr::draw_review_rings(page, *read.sheet, read.form->template_);
        benchmark::DoNotOptimize(encode_jpeg(page.view(), kReviewJpegQuality, kReviewJpegChroma, kReviewJpegDct));
    });
}

#define READING_STEP(step)                                                                                  \
    BENCHMARK(step)                                                                                         \
        ->ArgNames({"dpi", "noise"})                                                                        \
        ->ArgsProduct({{200, 300}, {0, kScannerNoise}})                                                     \
        ->Unit(benchmark::kMillisecond)                                                                     \
        ->UseRealTime()
READING_STEP(decode);
READING_STEP(timing_marks);
READING_STEP(prepare);
READING_STEP(identify);
READING_STEP(read_fields);
READING_STEP(review_image);
READING_STEP(encode_review);
READING_STEP(read_page_core);
READING_STEP(read_page_with_prepare);
READING_STEP(whole_page);

// The steps that stream whole pages through memory, and the whole road, at
// 200 dpi on a noisy page, on every usable core at once.
#define READING_STEP_ALL_CORES(step)                                                                        \
    BENCHMARK(step)                                                                                         \
        ->Name(#step "_all_cores")                                                                          \
        ->Args({200, kScannerNoise})                                                                        \
        ->Threads(static_cast<int>(usable_cpus()))                                                          \
        ->Unit(benchmark::kMillisecond)                                                                     \
        ->UseRealTime()
READING_STEP_ALL_CORES(decode);
READING_STEP_ALL_CORES(prepare);
READING_STEP_ALL_CORES(read_page_core);
READING_STEP_ALL_CORES(encode_review);
READING_STEP_ALL_CORES(whole_page);

}  // namespace

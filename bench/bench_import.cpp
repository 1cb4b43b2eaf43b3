// An import session of 100 synthetic 200 dpi sheets of the built-in forms,
// end to end: files read, page images written, pages read, review images
// encoded and written, page records and the job's metadata stored, events
// emitted. Reported as pages per second and as a ratio to the core reading
// alone (decode, timing marks, identification among the installed forms,
// reading the fields) of the same pages in the same run ("x_core"). The
// pipeline's own work is the difference; "own_over_core" must stay below 1.
//
// The page handler's steps are also timed one by one over the same pages
// (milliseconds per page), so that a slow import says where its time went.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "app/app_state.hpp"
#include "common/image_codec.hpp"
#include "common/page_memory.hpp"
#include "common/files.hpp"
#include "jobs/job_files.hpp"
#include "jobs/job_store.hpp"
#include "omr/read_page.hpp"
#include "omr/review_image.hpp"
#include "sessions/input_file.hpp"
#include "sessions/read_page.hpp"
#include "sessions/session_start.hpp"
#include "sheet_files.hpp"

namespace {

using namespace kavrin;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kPages = 100;
constexpr int kDpi = 200;

// Minor page faults of the whole process so far: memory taken fresh from the
// system, each first touch of a page costing a zero fill.
double minor_faults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_minflt);
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::span<const std::uint8_t> byte_span(const std::string& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

// An application handle that takes the events as the shell would (the
// payload is already built) and tells when the session ended.
class EndWatch final : public shell::AppHandle {
public:
    const shell::AppConfig& config() const override { return config_; }
    void emit(std::string_view event, std::string) override {
        if (event != "scan-finished") return;
        std::lock_guard guard(lock_);
        ended_ = true;
        changed_.notify_all();
    }
    void allow_asset_folder(const fs::path&) override {}
    void restart() override {}
    void wait_end() {
        std::unique_lock guard(lock_);
        changed_.wait(guard, [this] { return ended_; });
        ended_ = false;
    }

private:
    shell::AppConfig config_;
    std::mutex lock_;
    std::condition_variable changed_;
    bool ended_ = false;
};

struct Pages {
    sessions::test::TempDir dir;
    std::vector<std::string> paths;
    std::vector<std::string> jpegs;
};

void make_pages(Pages& out) {
    const auto& forms = sessions::test::builtin_forms();
    for (int i = 0; i < kPages; ++i) {
        const auto& form = forms[static_cast<std::size_t>(i) % forms.size()]->id;
        const auto sheet = sessions::test::make_sheet(form, static_cast<std::uint64_t>(1000 + i), kDpi);
        out.jpegs.push_back(sessions::test::to_jpeg(sheet.page.image));
        out.paths.push_back((out.dir.path() / ("sayfa" + std::to_string(i) + ".jpg")).string());
        sessions::test::write_file(out.paths.back(), out.jpegs.back());
    }
}

const Pages& pages() {
    static Pages made;
    static const bool ready = (make_pages(made), true);
    (void)ready;
    return made;
}

// The core reading of every page: decode, marks, identification, fields.
double core_reading_seconds(const std::vector<omr::FormPackageHandle>& forms) {
    const auto start = Clock::now();
    for (const std::string& jpeg : pages().jpegs) {
        const RgbImage image = decode_image(byte_span(jpeg)).value();
        benchmark::DoNotOptimize(omr::read_page(image.view(), forms, std::nullopt));
    }
    return seconds_since(start);
}

// The page handler's steps, one after the other as the session runs them,
// each summed over all pages; `read_page` holds the core reading plus the
// review image (drawn, encoded, written), which is also timed alone.
struct PipelineSteps {
    double read_file = 0.0;
    double write_page = 0.0;
    double read_page = 0.0;
    double store_record = 0.0;
    double event = 0.0;
    // Drawing and encoding the review image, both within read_page.
    double review_draw = 0.0;
    double review_encode = 0.0;

    PipelineSteps& operator+=(const PipelineSteps& o) {
        read_file += o.read_file;
        write_page += o.write_page;
        read_page += o.read_page;
        store_record += o.store_record;
        event += o.event;
        review_draw += o.review_draw;
        review_encode += o.review_encode;
        return *this;
    }
};

PipelineSteps pipeline_steps(const forms::FormRegistryHandle& registry) {
    sessions::test::TempDir scratch;
    jobs::JobStore store(scratch.path() / "taramalar");
    const jobs::JobMeta job = store.create_job(std::string("ölçüm")).value();
    const fs::path folder = store.root() / job.id;
    PipelineSteps steps;
    std::uint64_t number = 0;
    for (const std::string& path : pages().paths) {
        ++number;
        auto start = Clock::now();
        const std::string bytes = sessions::read_input_file(path).value();
        steps.read_file += seconds_since(start);
        const fs::path image = folder / jobs::page_image_name(number);
        start = Clock::now();
        (void)write_file_in_place(image, bytes);
        steps.write_page += seconds_since(start);
        start = Clock::now();
        const jobs::PageResult result = sessions::read_page(registry, std::nullopt, image, job.id, number);
        steps.read_page += seconds_since(start);
        start = Clock::now();
        (void)store.store_page(job.id, jobs::StoredPage{result, {}});
        steps.store_record += seconds_since(start);
        start = Clock::now();
        benchmark::DoNotOptimize(result.to_json());
        steps.event += seconds_since(start);

        // The review image alone, from the page as read.
        RgbImage review = decode_image(byte_span(bytes)).value();
        const auto package = registry->find(*result.form);
        start = Clock::now();
        omr::draw_review_rings(review, *result.sheet, package->template_);
        steps.review_draw += seconds_since(start);
        start = Clock::now();
        benchmark::DoNotOptimize(encode_jpeg(review.view(), sessions::kPageJpegQuality, sessions::kReviewJpegChroma));
        steps.review_encode += seconds_since(start);
    }
    return steps;
}

void import_100_pages(benchmark::State& state) {
    const auto forms = sessions::test::builtin_forms();
    const Pages& files = pages();
    double import_total = 0.0;
    double core_total = 0.0;
    double import_faults = 0.0;
    PipelineSteps steps;
    for (auto _ : state) {
        sessions::test::TempDir data;
        auto app_state = std::make_shared<app::AppState>();
        app_state->data_dir = data.path();
        app_state->forms = sessions::test::builtin_registry();
        app_state->jobs = std::make_shared<jobs::JobStore>(data.path() / "taramalar");
        auto watch = std::make_shared<EndWatch>();

        const double faults_before = minor_faults();
        const auto start = Clock::now();
        auto reply = sessions::import_images(watch, app_state, {files.paths, std::nullopt, std::nullopt, std::nullopt});
        if (!reply) {
            state.SkipWithError(reply.error().message().c_str());
            return;
        }
        watch->wait_end();
        const double seconds = seconds_since(start);
        state.SetIterationTime(seconds);
        import_total += seconds;
        import_faults += minor_faults() - faults_before;

        core_total += core_reading_seconds(forms);
        steps += pipeline_steps(app_state->forms);
    }
    const double runs = static_cast<double>(state.iterations());
    const double per_page_ms = 1000.0 / (runs * kPages);
    state.counters["pages_per_s"] = runs * kPages / import_total;
    state.counters["core_pages_per_s"] = runs * kPages / core_total;
    state.counters["x_core"] = import_total / core_total;
    state.counters["own_over_core"] = (import_total - core_total) / core_total;
    state.counters["core_ms"] = core_total * per_page_ms;
    state.counters["import_faults_per_page"] = import_faults / (runs * kPages);
    state.counters["read_file_ms"] = steps.read_file * per_page_ms;
    state.counters["write_page_ms"] = steps.write_page * per_page_ms;
    state.counters["read_page_ms"] = steps.read_page * per_page_ms;
    state.counters["review_draw_ms"] = steps.review_draw * per_page_ms;
    state.counters["review_encode_ms"] = steps.review_encode * per_page_ms;
    state.counters["store_record_ms"] = steps.store_record * per_page_ms;
    state.counters["event_ms"] = steps.event * per_page_ms;
}

BENCHMARK(import_100_pages)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

// The allocator is set up as the program sets it up at start.
int main(int argc, char** argv) {
    if (!kavrin::keep_page_buffers_for_reuse()) return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

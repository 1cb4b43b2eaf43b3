// Opening a job of 1,000 and of 5,000 read pages of the largest built-in
// form, as `open_job` answers it (the time per page, "ms_per_page", is the
// same for both when opening is linear in the job's size; "cpu_ms_per_page"
// is the processor time of all threads; the peak memory of the process, and
// its rise above what it held before, are given after each): every page
// record read from disk, checked, and the whole reply written as one JSON
// text, with the whole records (about 29 MB per 1,000 pages) and as the
// page's list without the cells' measures (about 9 MB); and one record read
// alone. Each page record is the one the page handler stores for a real read
// of a synthetic sheet.
//
// A reply below the allocator's mapping bound (set in
// common/src/page_memory.cpp) reuses the heap from one opening to the next; a
// larger one is fresh memory each time, and touching it first costs about a
// fifth of a millisecond per page on a virtual machine: the whole records of
// 5,000 pages pay it, those of 1,000 only on their first opening.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_handlers.hpp"
#include "common/page_memory.hpp"
#include "jobs/job_files.hpp"
#include "jobs/job_store.hpp"
#include "omr/read_page.hpp"
#include "sheet_files.hpp"
#include "test_files.hpp"

namespace {

using namespace kavrin;
namespace fs = std::filesystem;

// A whole school year's exam of one grade, scanned into one job; and a
// school's.
constexpr int kJobPages = 1000;
constexpr int kLargeJobPages = 5000;
constexpr int kDpi = 200;

// Starts a new peak of the resident set (Linux: "5" to clear_refs).
void reset_peak_memory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// A line of /proc/self/status in megabytes ("VmHWM:", "VmRSS:").
double status_mb(std::string_view key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(key)) return std::strtod(line.c_str() + key.size(), nullptr) / 1024.0;
    return 0.0;
}

// The peak of the resident set since the last reset, in megabytes.
double peak_rss_mb() { return status_mb("VmHWM:"); }

// The processor time of every thread of the process: the reply is written on
// several, and on a busy machine the wall time says more about the others.
double process_cpu_seconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

struct OpenJobFixture {
    fs::path root;
    std::unique_ptr<jobs::JobStore> store;
    std::string id;

    explicit OpenJobFixture(int job_pages) {
        char folder[] = "/tmp/kavrin-bench-open-job-XXXXXX";
        root = ::mkdtemp(folder);
        store = std::make_unique<jobs::JobStore>(root);
        id = store->create_job(std::string("Deneme")).value().id;
        const fs::path dir = store->job_dir(id).value();

        const sessions::test::Sheet sheet = sessions::test::make_sheet("kavrin-160", 1, kDpi);
        omr::PageRead read = omr::read_page(sheet.page.image.view(), sessions::test::builtin_forms(), std::nullopt);
        std::vector<jobs::StoredPage> pages(static_cast<std::size_t>(job_pages));
        for (int n = 1; n <= job_pages; ++n) {
            jobs::StoredPage& page = pages[static_cast<std::size_t>(n - 1)];
            page.result.session = id;
            page.result.page = static_cast<std::uint64_t>(n);
            page.result.image = (dir / jobs::page_image_name(page.result.page)).string();
            page.result.control = (dir / jobs::control_image_name(page.result.page)).string();
            page.result.form = read.form->id;
            page.result.form_confident = true;
            page.result.sheet = *read.sheet;
        }
        const auto stored = store->store_pages(id, pages);
        if (stored.error || stored.count != pages.size()) std::abort();
    }
    ~OpenJobFixture() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

OpenJobFixture& fixture(int job_pages = kJobPages) {
    static std::map<int, std::unique_ptr<OpenJobFixture>> made;
    std::unique_ptr<OpenJobFixture>& slot = made[job_pages];
    if (!slot) slot = std::make_unique<OpenJobFixture>(job_pages);
    return *slot;
}

// The whole records, and the page list the page asks for (without the cells' measures).
void BM_OpenJobReply(benchmark::State& state, app::PageMeasures measures) {
    const int job_pages = static_cast<int>(state.range(0));
    OpenJobFixture& fixture = ::fixture(job_pages);
    std::size_t bytes = 0;
    // What making the job left to the allocator would hide the opening's
    // own peak; the program gives it back too, after a session.
    release_kept_memory();
    reset_peak_memory();
    const double rss_before = status_mb("VmRSS:");
    const double cpu_start = process_cpu_seconds();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const app::Reply reply = app::opened_job_reply(*fixture.store, fixture.id, measures);
        if (!reply) state.SkipWithError(reply.error().message().c_str());
        bytes = reply ? reply->size() : 0;
        benchmark::DoNotOptimize(bytes);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu_seconds = process_cpu_seconds() - cpu_start;
    state.counters["reply_MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["pages"] = job_pages;
    state.counters["ms_per_page"] = 1000.0 * seconds / static_cast<double>(state.iterations()) / job_pages;
    state.counters["cpu_ms_per_page"] = 1000.0 * cpu_seconds / static_cast<double>(state.iterations()) / job_pages;
    state.counters["peak_rss_mb"] = peak_rss_mb();
    // What opening took beyond what the process held before (the job's
    // fixture, and what earlier benchmarks left to the allocator): run one
    // benchmark per process for a figure of its own.
    state.counters["rise_mb"] = peak_rss_mb() - rss_before;
}
BENCHMARK_CAPTURE(BM_OpenJobReply, whole, app::PageMeasures::Kept)->Arg(kJobPages)->Arg(kLargeJobPages)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK_CAPTURE(BM_OpenJobReply, page_list, app::PageMeasures::Left)->Arg(kJobPages)->Arg(kLargeJobPages)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// One page record read from its file's text, as each page of the job is: on
// one thread, so that the figure is the reading's own, apart from the
// allocator's contention between the reading threads.
void BM_ReadPageRecord(benchmark::State& state, omr::CellMeasures measures) {
    OpenJobFixture& fixture = ::fixture();
    const std::string text = test::read_file(fixture.store->job_dir(fixture.id).value() / jobs::page_record_name(1));
    for (auto _ : state) {
        auto page = jobs::StoredPage::from_json(text, measures);
        if (!page) state.SkipWithError(page.error().message().c_str());
        benchmark::DoNotOptimize(page);
    }
    state.counters["record_KB"] = static_cast<double>(text.size()) / 1e3;
}
BENCHMARK_CAPTURE(BM_ReadPageRecord, whole, omr::CellMeasures::Kept)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReadPageRecord, page_list, omr::CellMeasures::Left)->Unit(benchmark::kMicrosecond);

}  // namespace

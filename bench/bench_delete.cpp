// How long other commands wait while a big delete runs in the real program:
// a job of 1,000 pages (images, review images, records and their briefs, as
// a session leaves them), 500 of them deleted with `delete_pages`, and
// `app_info` called right after the delete was sent. Reports the round trip
// of that `app_info` (ms), the same round trip with nothing else running,
// and how long the delete itself takes when waited for alone (a command
// queued behind the delete on one serial executor would wait about as long).

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "jobs/job_files.hpp"
#include "jobs/job_meta.hpp"
#include "jobs/job_store.hpp"
#include "json_text.hpp"
#include "running_program.hpp"
#include "test_files.hpp"
#include "test_records.hpp"

namespace {

using namespace kavrin;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kJobPages = 1000;
constexpr std::uint64_t kDeletedPages = 500;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void make_job(const fs::path& folder, const std::string& id) {
    fs::create_directories(folder);
    jobs::JobMeta meta;
    meta.id = id;
    meta.name = "Ölçüm";
    meta.created_at = 1741170420;
    meta.updated_at = 1741170480;
    meta.runs.push_back({1741170480, "import", std::nullopt, kJobPages});
    const std::string image_bytes(200'000, 'j');  // about a page image's size
    for (std::uint64_t page = 1; page <= kJobPages; ++page) {
        const fs::path image = folder / jobs::page_image_name(page);
        test::write_file(image, image_bytes);
        test::write_file(folder / jobs::control_image_name(page), image_bytes);
        const jobs::StoredPage record = test::stored_page(id, page, image, "f");
        test::write_file(folder / jobs::page_record_name(page), record.to_json());
        meta.pages[page] = jobs::brief_of(record.result);
    }
    test::write_file(folder / jobs::kMetaFileName, meta.to_pretty_json());
}

std::string half_of_the_pages() {
    std::string pages = "[";
    for (std::uint64_t page = 1; page <= kDeletedPages; ++page) pages += (page > 1 ? "," : "") + std::to_string(page * 2);
    return pages + "]";
}

void app_info_during_delete(benchmark::State& state) {
    test::TempDir dir("bench-delete");
    const fs::path data = dir.path() / "veri";
    const std::string waited_id = "1741170420001";
    const std::string racing_id = "1741170420002";
    make_job(data / "taramalar" / waited_id, waited_id);
    make_job(data / "taramalar" / racing_id, racing_id);
    test::RunningProgram program(dir.path() / "ev", data);
    if (!program.started()) {
        state.SkipWithError("the program did not start");
        return;
    }
    const std::string pages = half_of_the_pages();
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        (void)program.call("app_info", "{}");
        state.counters["app_info_idle_ms"] = ms_since(start);

        start = Clock::now();
        const test::CallReply deleted =
            program.call("delete_pages", R"({"id":)" + test::json_string(waited_id) + R"(,"pages":)" + pages + "}");
        state.counters["delete_ms"] = ms_since(start);
        if (!deleted.ok) state.SkipWithError(deleted.value.c_str());

        program.send("delete_pages", R"({"id":)" + test::json_string(racing_id) + R"(,"pages":)" + pages + "}");
        start = Clock::now();
        (void)program.call("app_info", "{}");
        state.counters["app_info_during_delete_ms"] = ms_since(start);
        state.SetIterationTime(state.counters["app_info_during_delete_ms"] / 1000.0);
    }
}

BENCHMARK(app_info_during_delete)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

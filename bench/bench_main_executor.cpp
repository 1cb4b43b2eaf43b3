// What holds up the real program's commands, and what an opened job costs:
//
// - `app_info` sent right after a `reread_page` of a 600-dpi page and a
//   `save_page` of the same job (the correction waits for the reading);
//   reported with the reading's own round trip;
// - `app_info` sent right after `list_jobs` of 300 jobs of 1,200 pages;
//   reported with the list's own round trip;
// - `open_job` of a job whose records were inflated to 15 MB each beside 10
//   ordinary ones: the reply's size and the program's peak memory.
//
// KAVRIN_BENCH_PROGRAM names another build of the program to measure in
// place of this build's (an earlier version, for figures before a change).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/json.hpp"
#include "jobs/job_files.hpp"
#include "jobs/job_meta.hpp"
#include "jobs/job_store.hpp"
#include "json_text.hpp"
#include "running_program.hpp"
#include "sheet_files.hpp"
#include "test_files.hpp"
#include "test_records.hpp"

namespace {

using namespace kavrin;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kSlowDpi = 600;
constexpr std::size_t kListedJobs = 300;
constexpr std::uint64_t kListedJobPages = 1200;
constexpr std::uint64_t kInflatedRecords = 12;
constexpr std::uint64_t kOrdinaryRecords = 10;
constexpr std::size_t kInflatedRecordBytes = 15u << 20;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The program to run: this build's, or the one KAVRIN_BENCH_PROGRAM names,
// started through a shell that drops this build's file from the command.
std::vector<std::string> program_wrapper() {
    const char* other = std::getenv("KAVRIN_BENCH_PROGRAM");
    if (other == nullptr || *other == '\0') return {};
    return {"/bin/sh", "-c", std::string("shift; exec '") + other + "' \"$@\"", "sh"};
}

// The program's peak resident memory in MB, from its status file.
double peak_memory_mb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:")) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

jobs::JobMeta job_meta(const std::string& id, std::uint64_t pages) {
    jobs::JobMeta meta;
    meta.id = id;
    meta.name = "Ölçüm " + id;
    meta.created_at = 1741170420;
    meta.updated_at = 1741170480;
    meta.runs.push_back({1741170480, "import", std::nullopt, pages});
    jobs::PageBrief brief;
    brief.form = "kavrin-20";
    brief.ok = true;
    for (std::uint64_t page = 1; page <= pages; ++page) meta.pages[page] = brief;
    return meta;
}

void app_info_while_a_correction_waits(benchmark::State& state) {
    test::TempDir dir("bench-main-executor");
    const fs::path data = dir.path() / "veri";
    const fs::path image = dir.path() / "gelen" / "yavas.jpg";
    fs::create_directories(image.parent_path());
    test::write_file(image, sessions::test::to_jpeg(sessions::test::make_sheet("kavrin-20", 301, kSlowDpi).page.image));
    test::RunningProgram program(dir.path() / "ev", data, program_wrapper());
    if (!program.started()) return state.SkipWithError("the program did not start");
    const test::CallReply started =
        program.call("import_images", R"({"paths":)" + test::paths_json({image.string()}) + "}");
    if (!started.ok) return state.SkipWithError(started.value.c_str());
    (void)program.wait_event("scan-finished");
    const std::string id = test::unquoted(test::member_of(started.value, "id"));
    const fs::path folder = data / "taramalar" / id;
    const std::string record = test::read_file(folder / jobs::page_record_name(1));
    const std::string reread = R"({"session":)" + test::json_string(id) + R"(,"page":1,"image":)" +
                               test::json_string((folder / jobs::page_image_name(1)).string()) +
                               R"(,"form":"kavrin-20"})";
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        (void)program.call("reread_page", reread);
        state.counters["reread_ms"] = ms_since(start);

        program.send("reread_page", reread);
        program.send("save_page", R"({"page":)" + record + "}");
        start = Clock::now();
        (void)program.call("app_info", "{}");
        state.counters["app_info_ms"] = ms_since(start);
        state.SetIterationTime(state.counters["app_info_ms"] / 1000.0);
    }
}

void app_info_during_the_job_list(benchmark::State& state) {
    test::TempDir dir("bench-main-executor");
    const fs::path data = dir.path() / "veri";
    for (std::size_t job = 0; job < kListedJobs; ++job) {
        const std::string id = std::to_string(1741170420000 + job);
        fs::create_directories(data / "taramalar" / id);
        test::write_file(data / "taramalar" / id / jobs::kMetaFileName, job_meta(id, kListedJobPages).to_pretty_json());
    }
    test::RunningProgram program(dir.path() / "ev", data, program_wrapper());
    if (!program.started()) return state.SkipWithError("the program did not start");
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        (void)program.call("list_jobs", "{}");
        state.counters["list_jobs_ms"] = ms_since(start);

        program.send("list_jobs", "{}");
        start = Clock::now();
        (void)program.call("app_info", "{}");
        state.counters["app_info_ms"] = ms_since(start);
        state.SetIterationTime(state.counters["app_info_ms"] / 1000.0);
    }
}

void open_job_of_inflated_records(benchmark::State& state) {
    test::TempDir dir("bench-main-executor");
    const fs::path data = dir.path() / "veri";
    const std::string id = "1741170420000";
    const fs::path folder = data / "taramalar" / id;
    fs::create_directories(folder);
    const std::uint64_t pages = kInflatedRecords + kOrdinaryRecords;
    for (std::uint64_t page = 1; page <= pages; ++page) {
        const fs::path image = folder / jobs::page_image_name(page);
        test::write_file(image, "jpg");
        jobs::StoredPage record = test::stored_page(id, page, image, "kavrin-20");
        // Grown by hand: a long error text, which every reply carries whole.
        if (page <= kInflatedRecords) record.result.error = std::string(kInflatedRecordBytes, 'x');
        test::write_file(folder / jobs::page_record_name(page), record.to_json());
    }
    test::write_file(folder / jobs::kMetaFileName, job_meta(id, pages).to_pretty_json());
    test::RunningProgram program(dir.path() / "ev", data, program_wrapper());
    if (!program.started()) return state.SkipWithError("the program did not start");
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        const test::CallReply opened = program.call("open_job", R"({"id":)" + test::json_string(id) + "}");
        state.SetIterationTime(ms_since(start) / 1000.0);
        state.counters["reply_mb"] = static_cast<double>(opened.value.size()) / (1 << 20);
        const auto reply = json::parse(opened.value);
        const json::Value* listed = reply ? reply->find("pages") : nullptr;
        state.counters["pages_opened"] = static_cast<double>(opened.ok && listed ? listed->items.size() : 0);
        state.counters["peak_memory_mb"] = peak_memory_mb(program.pid());
        state.counters["answered_ok"] = opened.ok ? 1 : 0;
        if (!opened.ok) state.SetLabel(opened.value.substr(0, 120));
    }
}

BENCHMARK(app_info_while_a_correction_waits)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(app_info_during_the_job_list)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(open_job_of_inflated_records)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

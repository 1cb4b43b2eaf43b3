// Import sessions of 500 synthetic 200 and 300 dpi sheets of the built-in forms, end
// to end through the real session path (files read, page images written,
// pages read, review images encoded and written, page records and the job's
// metadata stored, events emitted): once as a folder of 500 JPEG files and
// once as one PDF file of 500 pages, each an embedded JPEG scan. Each runs on
// 1, 2, 4 cores and on every core of the machine (the process bound to that
// many cores, the session's pipeline given as many workers), reporting pages
// per second, the peak memory (resident set) of the process during the
// session, the peak of the memory its allocations held (peak_in_use_mb: the
// resident set above it is what the allocator kept unused) and the resident
// set at its start, the processor time per page with the kernel's part of it
// (sys_ms_per_page) and the memory faults per page, and the load average of the machine when it started (other
// work on the same cores slows every figure). "x_decode" is the processor
// time per page as a multiple of the processor time of the JPEG decode of the
// same pages in the same run, a figure that other work on the machine leaves
// as it is (pages per second and the peak memory it does not).
//
// The page handler's steps are also timed one by one over 100 pages
// (milliseconds per page), so that a slow import says where its time went,
// and the storing thread's time per page in jobs of 1,000 and 5,000 pages.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sched.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/commands_sessions.hpp"
#include "common/image_codec.hpp"
#include "common/page_memory.hpp"
#include "common/files.hpp"
#include "jobs/job_files.hpp"
#include "jobs/job_store.hpp"
#include "omr/read_page.hpp"
#include "omr/review_image.hpp"
#include "sessions/page_reading.hpp"
#include "sessions/session_services.hpp"
#include "sessions/session_start.hpp"
#include "sheet_files.hpp"
#include "test_pdf.hpp"
#include "user_files/input_file.hpp"

namespace {

using namespace kavrin;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Pages of one import session, as a school's stack of answer sheets from a copier.
constexpr int kSessionPages = 500;
// Distinct sheets among them (rendering a sheet is slow); each comes back
// every kDistinctSheets pages, so that no two pages in flight are the same.
constexpr int kDistinctSheets = 50;
// Pages of the step-by-step timing.
constexpr int kStepPages = 100;
// The resolution of the step-by-step timing and of the memory series.
constexpr int kDpi = 200;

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

// A session's services over a fresh data folder, its events to the watch.
sessions::SessionServices session_services(const sessions::test::TempDir& data, std::shared_ptr<EndWatch> watch,
                                           unsigned workers) {
    sessions::SessionServices services;
    services.events = app::session_events(std::move(watch));
    services.store = std::make_shared<jobs::JobStore>(data.path() / "taramalar");
    services.forms = sessions::test::builtin_registry();
    services.scanning = std::make_shared<std::atomic<bool>>(false);
    services.cancel = std::make_shared<std::atomic<bool>>(false);
    services.run_in_background = [](std::function<void()> body) {
        std::thread(std::move(body)).detach();
        return true;
    };
    services.page_workers = workers;
    return services;
}

// The 500 pages as JPEG files in a folder and as one PDF file of embedded scans.
struct Pages {
    sessions::test::TempDir dir;
    std::vector<std::string> paths;  // the 500 files, in order
    std::string pdf;                 // the PDF file's path
};

void make_pages(Pages& out, int dpi) {
    const auto& forms = sessions::test::builtin_forms();
    // Only on disk afterwards: the peak memory of a session is the session's own.
    std::vector<std::string> jpegs;
    std::vector<pdf::test::TestPage> distinct;
    for (int i = 0; i < kDistinctSheets; ++i) {
        const auto& form = forms[static_cast<std::size_t>(i) % forms.size()]->id;
        const auto sheet = sessions::test::make_sheet(form, static_cast<std::uint64_t>(1000 + i), dpi);
        jpegs.push_back(sessions::test::to_jpeg(sheet.page.image));
        distinct.push_back(sessions::test::scan_pdf_page(jpegs.back(), sheet.page.image.width,
                                                         sheet.page.image.height, dpi));
    }
    std::vector<pdf::test::TestPage> pdf_pages;
    for (int i = 0; i < kSessionPages; ++i) {
        const std::size_t sheet = static_cast<std::size_t>(i % kDistinctSheets);
        out.paths.push_back((out.dir.path() / ("sayfa" + std::to_string(i) + ".jpg")).string());
        sessions::test::write_file(out.paths.back(), jpegs[sheet]);
        pdf_pages.push_back(distinct[sheet]);
    }
    out.pdf = (out.dir.path() / "yigin.pdf").string();
    sessions::test::write_file(out.pdf, pdf::test::pdf_with_pages(pdf_pages));
}

const Pages& pages(int dpi = kDpi) {
    static std::map<int, std::unique_ptr<Pages>> made;
    std::unique_ptr<Pages>& slot = made[dpi];
    if (!slot) {
        slot = std::make_unique<Pages>();
        make_pages(*slot, dpi);
    }
    return *slot;
}

// ---- the process's cores and memory ----

std::vector<int> usable_cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cores;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return cores;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set)) cores.push_back(cpu);
    return cores;
}

// Binds the calling thread, and every thread it starts from now on, to the
// first `count` of `cores`.
void bind_to_cores(const std::vector<int>& cores, std::size_t count) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (std::size_t i = 0; i < count && i < cores.size(); ++i) CPU_SET(cores[i], &set);
    sched_setaffinity(0, sizeof set, &set);
}

// Starts a new peak of the resident set (Linux: "5" to clear_refs).
void reset_peak_memory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// A figure of /proc/self/status in megabytes: "VmHWM:" the peak of the
// resident set since the last reset, "VmRSS:" the resident set now.
double memory_mb(std::string_view field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(field)) return std::strtod(line.c_str() + field.size(), nullptr) / 1024.0;
    return 0.0;
}

// The bytes the program's allocations hold at the moment, in megabytes (the
// heaps' blocks and the page buffers in use): what the resident set would be
// if the allocator kept nothing besides.
double in_use_mb() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd + page_buffers_in_use()) / (1024.0 * 1024.0);
}

// The highest in_use_mb while it lives, looked at every few milliseconds:
// a peak of the resident set far above it is memory the allocator held
// unused (freed blocks it kept, or scattered among blocks in use). Its own
// processor time is not the session's.
class InUsePeak {
public:
    InUsePeak() : watcher_([this] { watch(); }) {}
    ~InUsePeak() { stop(); }
    InUsePeak(const InUsePeak&) = delete;
    InUsePeak& operator=(const InUsePeak&) = delete;

    // The peak in megabytes and the watcher's processor seconds.
    std::pair<double, double> stop() {
        {
            std::lock_guard guard(lock_);
            stopped_ = true;
        }
        woken_.notify_all();
        if (watcher_.joinable()) watcher_.join();
        return {peak_, processor_};
    }

private:
    // Often enough to see the few pages in flight at their largest (a page
    // takes tens of milliseconds), seldom enough to cost the session nothing.
    static constexpr std::chrono::milliseconds kEvery{5};

    void watch() {
        std::unique_lock guard(lock_);
        do peak_ = std::max(peak_, in_use_mb());
        while (!woken_.wait_for(guard, kEvery, [this] { return stopped_; }));
        timespec used{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
        processor_ = static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
    }

    std::mutex lock_;
    std::condition_variable woken_;
    bool stopped_ = false;
    double peak_ = 0.0;
    double processor_ = 0.0;
    std::thread watcher_;
};

double processor_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The kernel's share of processor_seconds() and the faults on memory the
// process touched for the first time (or again after the system took it):
// a session's system time is mostly those faults and the copying of written
// files into the page cache.
struct KernelWork {
    double system_seconds = 0.0;
    double faults = 0.0;
};

KernelWork kernel_work() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return {static_cast<double>(usage.ru_stime.tv_sec) + static_cast<double>(usage.ru_stime.tv_usec) / 1e6,
            static_cast<double>(usage.ru_minflt + usage.ru_majflt)};
}

double thread_processor_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double load_average() {
    double load[1] = {0.0};
    return getloadavg(load, 1) == 1 ? load[0] : -1.0;
}

// ---- the benchmarks ----

// The JPEG decode of every session page, one after the other; processor
// seconds per page of the decoding thread.
double decode_seconds_per_page(const Pages& files) {
    double seconds = 0.0;
    for (const std::string& path : files.paths) {
        const std::string jpeg = user_files::read_input_file(path).value();
        const double start = thread_processor_seconds();
        benchmark::DoNotOptimize(decode_image(byte_span(jpeg)).value());
        seconds += thread_processor_seconds() - start;
    }
    return seconds / static_cast<double>(files.paths.size());
}

// One import session of `paths` on `cores` cores (0: all), through
// import_images as the command runs it; the counters of the run.
void import_session(benchmark::State& state, const Pages& files, const std::vector<std::string>& paths,
                    int expected_pages) {
    const std::vector<int> cores = usable_cores();
    const std::size_t count = state.range(0) == 0 ? cores.size() : static_cast<std::size_t>(state.range(0));
    if (count > cores.size()) {
        state.SkipWithError("fewer cores than asked for");
        return;
    }
    double seconds = 0.0;
    double processor = 0.0;
    double peak = 0.0;
    double in_use_peak = 0.0;
    double before = 0.0;
    double decode = 0.0;
    KernelWork kernel;
    const double load = load_average();
    for (auto _ : state) {
        sessions::test::TempDir data;
        auto watch = std::make_shared<EndWatch>();
        const sessions::SessionServices services = session_services(data, watch, static_cast<unsigned>(count));

        bind_to_cores(cores, count);
        decode = decode_seconds_per_page(files);
        release_kept_memory();
        reset_peak_memory();
        before = memory_mb("VmRSS:");
        const double processor_before = processor_seconds();
        const KernelWork kernel_before = kernel_work();
        InUsePeak in_use;
        const auto start = Clock::now();
        auto reply = sessions::import_images(services, {paths, std::nullopt, std::nullopt, std::nullopt});
        if (!reply) {
            bind_to_cores(cores, cores.size());
            state.SkipWithError(reply.error().message().c_str());
            return;
        }
        watch->wait_end();
        const double took = seconds_since(start);
        const auto [used_mb, watching] = in_use.stop();
        processor += processor_seconds() - processor_before - watching;
        const KernelWork kernel_after = kernel_work();
        kernel.system_seconds += kernel_after.system_seconds - kernel_before.system_seconds;
        kernel.faults += kernel_after.faults - kernel_before.faults;
        peak = std::max(peak, memory_mb("VmHWM:"));
        in_use_peak = std::max(in_use_peak, used_mb);
        bind_to_cores(cores, cores.size());
        state.SetIterationTime(took);
        seconds += took;
    }
    const double pages_done = static_cast<double>(state.iterations()) * expected_pages;
    state.counters["cores"] = static_cast<double>(count);
    state.counters["pages_per_s"] = pages_done / seconds;
    state.counters["ms_per_page"] = 1000.0 * seconds / pages_done;
    state.counters["cpu_ms_per_page"] = 1000.0 * processor / pages_done;
    state.counters["sys_ms_per_page"] = 1000.0 * kernel.system_seconds / pages_done;
    state.counters["faults_per_page"] = kernel.faults / pages_done;
    state.counters["peak_rss_mb"] = peak;
    state.counters["peak_in_use_mb"] = in_use_peak;
    // What the benchmark itself holds (its pages, the forms) and what earlier
    // sessions left in the allocator's free lists, at the session's start.
    state.counters["rss_at_start_mb"] = before;
    state.counters["load_at_start"] = load;
    state.counters["decode_cpu_ms"] = 1000.0 * decode;
    state.counters["x_decode"] = processor / pages_done / decode;
}

void import_jpeg_folder(benchmark::State& state) {
    const Pages& files = pages(static_cast<int>(state.range(1)));
    import_session(state, files, files.paths, kSessionPages);
}
void import_pdf_file(benchmark::State& state) {
    const Pages& files = pages(static_cast<int>(state.range(1)));
    import_session(state, files, {files.pdf}, kSessionPages);
}

// Cores: 1, 2, 4 and every core (0); 200 and 300 dpi.
BENCHMARK(import_jpeg_folder)->ArgNames({"cores", "dpi"})->ArgsProduct({{1, 2, 4, 0}, {200, 300}})->Iterations(1)
    ->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(import_pdf_file)->ArgNames({"cores", "dpi"})->ArgsProduct({{1, 0}, {200}})->Iterations(1)->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Memory across sessions: 40 imports of 200 pages each, one after another in
// one process on 8 workers, as a program that runs all day imports; the
// resident set after each session (rss_after_N, megabytes) and the speed of
// the whole series. A set that grows from session to session is memory the
// allocator keeps and cannot hand back.
constexpr int kMemorySessions = 40;
constexpr int kMemorySessionPages = 200;
constexpr unsigned kMemoryWorkers = 8;

void import_sessions_memory(benchmark::State& state) {
    const std::vector<std::string> paths(pages().paths.begin(), pages().paths.begin() + kMemorySessionPages);
    double seconds = 0.0;
    for (auto _ : state) {
        for (int session = 1; session <= kMemorySessions; ++session) {
            sessions::test::TempDir data;
            auto watch = std::make_shared<EndWatch>();
            const sessions::SessionServices services = session_services(data, watch, kMemoryWorkers);
            const auto start = Clock::now();
            auto reply = sessions::import_images(services, {paths, std::nullopt, std::nullopt, std::nullopt});
            if (!reply) {
                state.SkipWithError(reply.error().message().c_str());
                return;
            }
            watch->wait_end();
            seconds += seconds_since(start);
            state.counters["rss_after_" + std::to_string(session)] = memory_mb("VmRSS:");
        }
    }
    state.SetIterationTime(seconds);
    state.counters["pages_per_s"] = kMemorySessions * kMemorySessionPages / seconds;
}
BENCHMARK(import_sessions_memory)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The storing thread's work as a job grows: jobs of 1,000 and 5,000 pages
// stored as a session stores them, in batches of the pages read meanwhile,
// each page with its image and a record without a sheet (so that what grows
// with the job, the job file, is not hidden behind the records). The
// storing thread's processor time per page over the whole job and over its
// last tenth (microseconds): the job file is written whole with every batch,
// so the last tenth tells how much of a page's storing grows with the job.
constexpr int kStoringBatchPages = 8;  // eight workers' pages read while a batch is stored

void storing_by_job_size(benchmark::State& state) {
    const auto job_pages = static_cast<std::uint64_t>(state.range(0));
    const std::uint64_t last_tenth_from = job_pages - job_pages / 10;
    double whole = 0.0;
    double last_tenth = 0.0;
    double last_tenth_pages = 0.0;
    for (auto _ : state) {
        sessions::test::TempDir scratch;
        jobs::JobStore store(scratch.path() / "taramalar");
        const jobs::JobMeta job = store.create_job(std::string("ölçüm")).value();
        const fs::path folder = store.root() / job.id;
        const std::string image_bytes(4096, 'j');
        for (std::uint64_t first = 1; first <= job_pages; first += kStoringBatchPages) {
            std::vector<jobs::PageInMemory> read;
            for (std::uint64_t page = first; page < first + kStoringBatchPages && page <= job_pages; ++page) {
                jobs::PageResult result;
                result.session = job.id;
                result.page = page;
                result.image = (folder / jobs::page_image_name(page)).string();
                result.form = "kavrin-20";
                result.form_confident = true;
                read.emplace_back(std::move(result));
            }
            std::vector<jobs::PageImages> images;
            for (jobs::PageInMemory& page : read) images.push_back({&page, image_bytes});
            const double start = thread_processor_seconds();
            const jobs::JobStore::NewPagesStored stored = store.store_new_pages(job.id, images);
            const double took = thread_processor_seconds() - start;
            if (stored.error) {
                state.SkipWithError(stored.error->message().c_str());
                return;
            }
            whole += took;
            if (first >= last_tenth_from) {
                last_tenth += took;
                last_tenth_pages += static_cast<double>(read.size());
            }
        }
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["store_us_per_page"] = 1e6 * whole / runs / static_cast<double>(job_pages);
    state.counters["last_tenth_us_per_page"] = 1e6 * last_tenth / last_tenth_pages;
}
BENCHMARK(storing_by_job_size)->ArgName("pages")->Arg(1000)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The page handler's steps, one after the other as a page passes them, each
// summed over the pages; `read_page` holds the core reading plus the review
// image (drawn, encoded, written), which is also timed alone.
struct PipelineSteps {
    double read_file = 0.0;
    double write_page = 0.0;
    double read_page = 0.0;
    double store_record = 0.0;
    double event = 0.0;
    // Within read_page: the core reading (decode, marks, identification,
    // fields), drawing and encoding the review image.
    double core = 0.0;
    double review_draw = 0.0;
    double review_encode = 0.0;
};

void page_steps(benchmark::State& state) {
    const auto forms = sessions::test::builtin_forms();
    const auto registry = sessions::test::builtin_registry();
    PipelineSteps steps;
    for (auto _ : state) {
        sessions::test::TempDir scratch;
        jobs::JobStore store(scratch.path() / "taramalar");
        const jobs::JobMeta job = store.create_job(std::string("ölçüm")).value();
        const fs::path folder = store.root() / job.id;
        for (std::uint64_t number = 1; number <= kStepPages; ++number) {
            const std::string& path = pages().paths[number - 1];
            auto start = Clock::now();
            const std::string bytes = user_files::read_input_file(path).value();
            steps.read_file += seconds_since(start);
            const fs::path image = folder / jobs::page_image_name(number);
            start = Clock::now();
            (void)write_file_in_place(image, bytes);
            steps.write_page += seconds_since(start);
            start = Clock::now();
            const jobs::PageResult result =
                sessions::read_stored_page(registry, std::nullopt, image, job.id, number).result;
            steps.read_page += seconds_since(start);
            start = Clock::now();
            (void)store.store_page(job.id, jobs::StoredPage{result, {}});
            steps.store_record += seconds_since(start);
            start = Clock::now();
            benchmark::DoNotOptimize(result.to_json());
            steps.event += seconds_since(start);

            start = Clock::now();
            RgbImage review = decode_image(byte_span(bytes)).value();
            benchmark::DoNotOptimize(omr::read_page(review.view(), forms, std::nullopt));
            steps.core += seconds_since(start);
            const auto package = registry->find(*result.form);
            start = Clock::now();
            omr::draw_review_rings(review, *result.sheet, package->template_);
            steps.review_draw += seconds_since(start);
            start = Clock::now();
            benchmark::DoNotOptimize(encode_jpeg(review.view(), sessions::kPageJpegQuality,
                                                 sessions::kReviewJpegChroma, sessions::kReviewJpegDct));
            steps.review_encode += seconds_since(start);
        }
    }
    const double per_page_ms = 1000.0 / (static_cast<double>(state.iterations()) * kStepPages);
    state.counters["read_file_ms"] = steps.read_file * per_page_ms;
    state.counters["write_page_ms"] = steps.write_page * per_page_ms;
    state.counters["read_page_ms"] = steps.read_page * per_page_ms;
    state.counters["core_ms"] = steps.core * per_page_ms;
    state.counters["review_draw_ms"] = steps.review_draw * per_page_ms;
    state.counters["review_encode_ms"] = steps.review_encode * per_page_ms;
    state.counters["store_record_ms"] = steps.store_record * per_page_ms;
    state.counters["event_ms"] = steps.event * per_page_ms;
}

BENCHMARK(page_steps)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

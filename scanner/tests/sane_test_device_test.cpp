// The local-scanner layer on real SANE with its virtual test device. SANE is
// initialised once per process and reads its configuration then, so every
// case runs in a child process of its own, with SANE_CONFIG_DIR at a copy of
// tests/sane-config (whose dll.conf names only the test backend) and its own
// additions to test.conf. Each child has a deadline and is killed past it.

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/image_codec.hpp"
#include "fake_wia.hpp"
#include "scanner/one_page_scan.hpp"
#include "scanner/wia/wia_client.hpp"
#include "scanner/wia/wia_discovery.hpp"
#include "test_files.hpp"

namespace kavrin::scanner::wia {
namespace {

namespace fs = std::filesystem;

constexpr std::chrono::seconds kChildDeadline{30};
constexpr std::string_view kChildTimedOut = "child timed out";
// Every file of the configuration, written over what a case added.
constexpr auto kFreshCopy = fs::copy_options::recursive | fs::copy_options::overwrite_existing;

class SaneTestDevice : public ::testing::Test {
protected:
    // A fresh copy of the configuration, also between the cases of one test.
    void SetUp() override { fs::copy(fs::path(KAVRIN_SANE_CONFIG), folder_, kFreshCopy); }

    void configure(const std::string& lines) {
        std::ofstream(folder_ / "test.conf", std::ios::app) << lines;
    }

    // Runs `body` in a child whose SANE reads the case's folder; its text, or
    // a description of how the child failed.
    std::string in_child(const std::function<std::string()>& body,
                         std::chrono::seconds child_deadline = kChildDeadline) {
        int pipe_ends[2];
        if (::pipe(pipe_ends) != 0) return "pipe failed";
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(pipe_ends[0]);
            ::setenv("SANE_CONFIG_DIR", folder_.c_str(), 1);
            const std::string out = body();
            std::size_t written = 0;
            while (written < out.size()) {
                const ssize_t n = ::write(pipe_ends[1], out.data() + written, out.size() - written);
                if (n <= 0) break;
                written += static_cast<std::size_t>(n);
            }
            ::_exit(0);
        }
        ::close(pipe_ends[1]);
        std::string out;
        const auto deadline = std::chrono::steady_clock::now() + child_deadline;
        bool timed_out = false;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                    std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                timed_out = true;
                break;
            }
            pollfd wait{pipe_ends[0], POLLIN, 0};
            if (::poll(&wait, 1, static_cast<int>(left.count())) <= 0) continue;
            char buffer[4096];
            const ssize_t n = ::read(pipe_ends[0], buffer, sizeof buffer);
            if (n <= 0) break;
            out.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(pipe_ends[0]);
        if (timed_out) ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        if (timed_out) return std::string(kChildTimedOut);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed";
        return out;
    }

    const kavrin::test::TempDir dir_{"sane"};
    const fs::path& folder_ = dir_.path();
};

// Scans and describes the outcome: "pages=N sizes=WxH,…" or "error=<chain>".
std::string scan_text(const ScanOptions& options, WiaConnect connect = local_devices()) {
    std::string sizes;
    const std::atomic<bool> cancel{false};
    const PageSink sink = [&sizes](std::uint32_t, std::vector<std::uint8_t> bytes) {
        auto image = decode_image(bytes);
        sizes += image ? std::to_string(image->width) + "x" + std::to_string(image->height) + "," : "undecodable,";
        return ok_status();
    };
    auto outcome = wia_scan(testing::sane_test_device(), options, cancel, sink, connect);
    if (!outcome) return "error=" + outcome.error().full() + " sizes=" + sizes;
    return "pages=" + std::to_string(outcome.value()) + " sizes=" + sizes;
}

SaneLayerOptions stalling_after(std::chrono::milliseconds limit) {
    SaneLayerOptions options;
    options.stall_limit = limit;
    return options;
}

std::string repeated(const std::string& size, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += size + ",";
    return text;
}

// Every member of a record, one line, so that a child can hand it over as text.
std::string described(const ScannerInfo& scanner) {
    std::string text = scanner.id + "|" + scanner.name + "|" + scanner.host + "|" + std::to_string(scanner.port) +
                       "|" + scanner.root + "|" + (scanner.has_adf ? "adf" : "-") + "|" +
                       (scanner.duplex ? "duplex" : "-") + "|" +
                       (scanner.feeder_capacity ? std::to_string(*scanner.feeder_capacity) : "-") + "|";
    for (const std::uint32_t dpi : scanner.resolutions) text += std::to_string(dpi) + ",";
    return text + "|" + scanner.serial.value_or("-") + "|" + std::string(backend_name(scanner.backend)) + "\n";
}

TEST_F(SaneTestDevice, ListsTheLocalTestDevices) {
    const std::string listed = in_child([] {
        std::string text;
        for (const ScannerInfo& scanner : wia_devices()) text += described(scanner);
        return text;
    });
    const auto device = [](const std::string& name) {
        return ScannerInfo{.id = "wia:" + name, .name = "Noname frontend-tester", .host = "Windows", .port = 0,
                           .root = name, .has_adf = true, .duplex = false, .feeder_capacity = std::nullopt,
                           .resolutions = {200, 300}, .serial = std::nullopt, .backend = Backend::Wia};
    };
    EXPECT_EQ(listed, described(device("test:0")) + described(device("test:1")));
}

TEST_F(SaneTestDevice, ScansTenA4PagesFromTheFeederAndOneFromTheGlass) {
    EXPECT_EQ(in_child([] { return scan_text({ScanSource::Feeder, 100, false, true}); }),
              "pages=10 sizes=" + repeated("826x1169", 10));
    EXPECT_EQ(in_child([] { return scan_text({ScanSource::Platen, 100, false, false}); }),
              "pages=1 sizes=826x1169,");
}

TEST_F(SaneTestDevice, ScansTheLargestAreaWhenTheBedIsSmallerThanA4) {
    configure("geometry_max 200\n");  // 200 mm square: A4 refused, extents held within the bed
    EXPECT_EQ(in_child([] { return scan_text({ScanSource::Platen, 100, false, true}); }), "pages=1 sizes=787x787,");
}

TEST_F(SaneTestDevice, ReadsAFrameOfUnknownHeight) {
    configure("hand-scanner true\n");
    const std::string text = in_child([] { return scan_text({ScanSource::Platen, 100, false, true}); });
    EXPECT_EQ(text.rfind("pages=1 sizes=", 0), 0u) << text;
    EXPECT_EQ(text.find("undecodable"), std::string::npos) << text;
}

TEST_F(SaneTestDevice, MapsForcedStatusesToTheUsersMessages) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"SANE_STATUS_JAMMED", "error=Kağıt sıkıştı (0 sayfa alındı). sizes="},
        {"SANE_STATUS_NO_DOCS", "error=Besleyicide (ADF) kağıt yok. sizes="},
        {"SANE_STATUS_COVER_OPEN", "error=Tarayıcının kapağı açık. sizes="},
        {"SANE_STATUS_DEVICE_BUSY", "error=Tarayıcı meşgul. Başka bir tarama sürüyor olabilir. sizes="},
        {"SANE_STATUS_IO_ERROR", "error=Tarama başlatılamadı: Aygıtla iletişim kurulamadı. (0x8021000a) sizes="},
    };
    for (const auto& [status, expected] : cases) {
        SCOPED_TRACE(status);
        TearDown();
        SetUp();
        configure("read-status-code \"" + status + "\"\n");
        EXPECT_EQ(in_child([] { return scan_text({ScanSource::Feeder, 100, false, true}); }), expected);
    }
}

TEST_F(SaneTestDevice, CancelsABackendThatStallsPastItsLimit) {
    configure("read-delay true\nread-delay-duration 200000\nread-limit true\nread-limit-size 1\n");
    const std::string text = in_child([] {
        return scan_text({ScanSource::Platen, 100, false, true},
                         local_devices(stalling_after(std::chrono::milliseconds(50))));
    });
    EXPECT_EQ(text, "error=Tarama başlatılamadı: tarayıcı 1 saniyedir yanıt vermiyor (0x8021000a) sizes=");
}

TEST_F(SaneTestDevice, OnePageScanOfALocalDeviceKeepsOnePageFromTheGlass) {
    const std::string text = in_child([] {
        auto page = acquire_one_page(testing::sane_test_device());
        if (!page) return "error=" + page.error().full();
        auto image = decode_image(*page);
        return image ? std::to_string(image->width) + "x" + std::to_string(image->height) : "undecodable";
    });
    EXPECT_EQ(text, "2480x3507");
}

// Scans of the test device whose reads fail (forced statuses) or that are
// cancelled before, during and after a frame, many at once: every scan ends,
// none takes the process down, and the next scan runs. SANE's test backend
// cancels its reader thread asynchronously, which can leave sane_cancel
// waiting for ever: such a helper is killed. KAVRIN_SANE_STRESS_RUNS sets the
// number of scans (a thousand by hand; a few dozen here).
TEST_F(SaneTestDevice, FailingReadsAndCancelsAtEveryPointNeverHang) {
    const char* runs_text = std::getenv("KAVRIN_SANE_STRESS_RUNS");
    const int runs = runs_text ? std::max(1, std::atoi(runs_text)) : 24;
    constexpr int kThreads = 8;
    const std::vector<std::string> statuses = {"Default", "SANE_STATUS_IO_ERROR", "SANE_STATUS_JAMMED"};
    std::vector<std::string> folders;
    for (const std::string& status : statuses) {
        const fs::path folder = folder_ / status;
        fs::copy(fs::path(KAVRIN_SANE_CONFIG), folder, kFreshCopy);
        std::ofstream(folder / "test.conf", std::ios::app) << "read-status-code \"" << status << "\"\n";
        folders.push_back(folder.string());
    }
    const auto deadline = std::chrono::seconds(30 + runs * 4 / kThreads);
    const std::string text = in_child(
        [&] {
            std::atomic<int> next{0}, ended{0}, cancelled{0}, failed{0};
            const auto scan_one = [&](int run) {
                SaneLayerOptions options;
                options.sane_config_dir = folders[static_cast<std::size_t>(run) % folders.size()];
                std::atomic<bool> cancel{run % 4 == 1};  // 1: before the first frame
                const PageSink sink = [&cancel, run](std::uint32_t, std::vector<std::uint8_t>) {
                    if (run % 4 == 2) cancel.store(true);  // 2: after the first page
                    return ok_status();
                };
                std::thread timer;
                if (run % 4 == 3) {  // 3: at any point of a frame
                    timer = std::thread([&cancel, run] {
                        std::this_thread::sleep_for(std::chrono::milliseconds(run * 37 % 400));
                        cancel.store(true);
                    });
                }
                auto outcome = wia_scan(testing::sane_test_device(), {ScanSource::Feeder, 200, false, true}, cancel,
                                        sink, local_devices(options));
                if (timer.joinable()) timer.join();
                ++ended;
                if (cancel.load()) ++cancelled;
                if (!outcome) ++failed;
            };
            std::vector<std::thread> threads;
            for (int t = 0; t < kThreads; ++t)
                threads.emplace_back([&] {
                    for (int run = next++; run < runs; run = next++) scan_one(run);
                });
            for (std::thread& thread : threads) thread.join();
            const std::string after = scan_text({ScanSource::Feeder, 100, false, true});
            return "ended=" + std::to_string(ended.load()) + " then " + after;
        },
        deadline);
    EXPECT_EQ(text, "ended=" + std::to_string(runs) + " then pages=10 sizes=" + repeated("826x1169", 10));
}

// Helpers that die, stall or write what no helper writes: listing and
// scanning end with a Turkish failure within their limits, and the next scan
// with the real helper runs.
TEST_F(SaneTestDevice, AHelperThatDiesStallsOrWritesGarbageIsADeviceFailure) {
    const struct {
        const char* name;
        std::string script;
        std::string failure;
        std::string listing_failure;
    } cases[] = {
        {"dies at once", "exit 3", "yerel tarayıcı yardımcısı beklenmedik biçimde kapandı",
         "yerel tarayıcı yardımcısı beklenmedik biçimde kapandı"},
        {"writes random bytes", "head -c 70000 /dev/urandom >&3; sleep 30", "anlaşılmayan yanıt",
         "yerel tarayıcı yardımcısından anlaşılmayan yanıt geldi"},
        {"names a message of two gigabytes", "printf '\\377\\377\\377\\177\\024' >&3; sleep 30",
         "anlaşılmayan yanıt", "yerel tarayıcı yardımcısından anlaşılmayan yanıt geldi"},
        {"answers with a message of another kind", "printf '\\001\\000\\000\\000\\031' >&3; sleep 30",
         "anlaşılmayan yanıt", "yerel tarayıcı yardımcısından anlaşılmayan yanıt geldi"},
        {"stalls", "sleep 30", "tarayıcı 1 saniyedir yanıt vermiyor", "tarayıcı yardımcısı 1 saniyede yanıt vermedi"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path script = folder_ / "helper.sh";
        {
            std::ofstream out(script);
            out << "#!/bin/sh\n" << c.script << "\n";
        }
        fs::permissions(script, fs::perms::owner_all);
        SaneLayerOptions options;
        options.helper_program = script;
        options.device_call_limit = std::chrono::milliseconds(500);
        options.stall_limit = std::chrono::milliseconds(500);
        options.listing_limit = std::chrono::milliseconds(500);
        const std::string text = in_child([&] {
            const std::string scanned = scan_text({ScanSource::Feeder, 100, false, true}, local_devices(options));
            const WiaListing listed = wia_listing(local_devices(options));
            return scanned + (listed.devices.empty() ? " listed none" : " listed some") + " (" +
                   (listed.failure ? listed.failure->description : "no failure") + ") then " +
                   scan_text({ScanSource::Platen, 100, false, false});
        });
        EXPECT_NE(text.find(c.failure), std::string::npos) << text;
        EXPECT_NE(text.find(" listed none (" + c.listing_failure + ") then pages=1 sizes=826x1169,"), std::string::npos)
            << text;
    }
}

// A backend that hangs while SANE starts (its configuration file a named
// pipe that nothing writes): the listing ends at its limit and says so.
TEST_F(SaneTestDevice, AListingWhoseBackendHangsEndsAtItsLimit) {
    fs::remove(folder_ / "test.conf");
    ASSERT_EQ(::mkfifo((folder_ / "test.conf").c_str(), 0600), 0);
    const std::string text = in_child([] {
        SaneLayerOptions options;
        options.listing_limit = std::chrono::milliseconds(1000);
        const WiaListing listed = wia_listing(local_devices(options));
        if (!listed.failure) return std::to_string(listed.devices.size()) + " devices, no failure";
        return hr_hex(listed.failure->code) + " " + listed.failure->description + ", " +
               std::to_string(listed.devices.size()) + " devices";
    });
    EXPECT_EQ(text, "800705b4 tarayıcı yardımcısı 1 saniyede yanıt vermedi, 0 devices");
}

// The real helper killed in the middle of a frame, or stopped there: the
// scan ends with a device failure, and the next one runs.
TEST_F(SaneTestDevice, AHelperKilledOrStoppedInTheMiddleOfAFrame) {
    // A frame that takes many seconds, in a folder of its own; the next scan
    // reads the ordinary one.
    const fs::path slow = folder_ / "slow";
    fs::copy(fs::path(KAVRIN_SANE_CONFIG), slow, kFreshCopy);
    std::ofstream(slow / "test.conf", std::ios::app)
        << "read-delay true\nread-delay-duration 200000\nread-limit true\nread-limit-size 1\n";
    for (const int signal_number : {SIGKILL, SIGSTOP}) {
        SCOPED_TRACE(signal_number);
        const std::string text = in_child([signal_number, &slow] {
            SaneLayerOptions options;
            options.stall_limit = std::chrono::milliseconds(1000);
            options.sane_config_dir = slow.string();
            // The scan's helper is the only child of this process that runs
            // kavrin-helper: signalled once it has been sending for a while.
            std::thread killer([signal_number] {
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                while (std::chrono::steady_clock::now() < until) {
                    for (const auto& entry : fs::directory_iterator("/proc")) {
                        std::ifstream stat(entry.path() / "stat");
                        std::string pid, name, state, parent;
                        if (!(stat >> pid >> name >> state >> parent)) continue;
                        if (parent != std::to_string(::getpid()) || name != "(kavrin-helper)") continue;
                        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                        ::kill(std::stoi(pid), signal_number);
                        return;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
            });
            std::string out = scan_text({ScanSource::Platen, 100, false, true}, local_devices(options));
            killer.join();
            return out + " then " + scan_text({ScanSource::Platen, 100, false, false});
        });
        EXPECT_EQ(text.rfind("error=", 0), 0u) << text;
        EXPECT_NE(text.find("(0x8021000a)"), std::string::npos) << text;
        EXPECT_NE(text.find(" then pages=1 sizes=826x1169,"), std::string::npos) << text;
    }
}

extern "C" void ignore_signal(int) {}

// SANE backends may reset signal handlers for their reader tasks; the
// program's own (the quit signals, an ignored SIGPIPE) must survive a scan.
TEST_F(SaneTestDevice, KeepsTheProgramsSignalHandlers) {
    const std::string text = in_child([] {
        struct sigaction handler {};
        handler.sa_handler = ignore_signal;
        for (int number : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(number, &handler, nullptr);
        std::signal(SIGPIPE, SIG_IGN);
        std::string out = scan_text({ScanSource::Feeder, 100, false, true});
        for (int number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
            struct sigaction now {};
            ::sigaction(number, nullptr, &now);
            const bool kept = number == SIGPIPE ? now.sa_handler == SIG_IGN : now.sa_handler == ignore_signal;
            out += kept ? " kept" : " lost";
        }
        return out;
    });
    EXPECT_EQ(text, "pages=10 sizes=" + repeated("826x1169", 10) + " kept kept kept kept");
}


}  // namespace
}  // namespace kavrin::scanner::wia

// The local-scanner layer on real SANE with its virtual test device. SANE is
// initialised once per process and reads its configuration then, so every
// case runs in a child process of its own, with SANE_CONFIG_DIR at a copy of
// tests/sane-config (whose dll.conf names only the test backend) and its own
// additions to test.conf. Each child has a deadline and is killed past it.

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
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
#include <vector>

#include "common/image_codec.hpp"
#include "fake_wia.hpp"
#include "scanner/one_page_scan.hpp"
#include "scanner/wia/wia_client.hpp"
#include "scanner/wia/wia_discovery.hpp"
#include "test_files.hpp"
#include "wia/sane_api.hpp"

namespace kavrin::scanner::wia {
namespace {

namespace fs = std::filesystem;

constexpr std::chrono::seconds kChildDeadline{30};
// SANE's test backend cancels its reader thread asynchronously. A cancel that
// lands while that thread is inside the allocator leaves its heap locked, and
// sane_cancel then waits for the thread for ever (about one child in twenty
// under a loaded machine). The race is the backend's own, so a child that hung
// is run again before the case fails.
constexpr int kRunsOfAHungChild = 3;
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
    std::string in_child(const std::function<std::string()>& body) {
        std::string out;
        for (int run = 0; run < kRunsOfAHungChild; ++run) {
            out = in_one_child(body);
            if (out != kChildTimedOut) break;
        }
        return out;
    }

    std::string in_one_child(const std::function<std::string()>& body) {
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
        const auto deadline = std::chrono::steady_clock::now() + kChildDeadline;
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

std::string repeated(const std::string& size, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += size + ",";
    return text;
}

TEST_F(SaneTestDevice, ListsTheLocalTestDevices) {
    const std::string listed = in_child([] {
        std::string text;
        for (const ScannerInfo& scanner : wia_devices()) text += scanner_to_json(scanner) + "\n";
        return text;
    });
    EXPECT_EQ(listed,
              R"({"id":"wia:test:0","name":"Noname frontend-tester","host":"Windows","port":0,"root":"test:0",)"
              R"("has_adf":true,"duplex":false,"feeder_capacity":null,"resolutions":[200,300],"serial":null,)"
              R"("backend":"wia"})"
              "\n"
              R"({"id":"wia:test:1","name":"Noname frontend-tester","host":"Windows","port":0,"root":"test:1",)"
              R"("has_adf":true,"duplex":false,"feeder_capacity":null,"resolutions":[200,300],"serial":null,)"
              R"("backend":"wia"})"
              "\n");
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
                         local_devices(SaneLayerOptions{std::chrono::milliseconds(50)}));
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

TEST(SaneLibrary, AMissingLibraryIsAClearTurkishFailure) {
    auto loaded = load_sane("libsane-yok.so.1");
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.failure().code, E_MOD_NOT_FOUND);
    EXPECT_EQ(loaded.failure().description.rfind("Yerel tarayıcılar için SANE kitaplığı (libsane-yok.so.1) "
                                                  "yüklenemedi: ",
                                                  0),
              0u);
    EXPECT_NE(loaded.failure().description.find("'libsane1' paketi kurulu olmalı."), std::string::npos);
}

}  // namespace
}  // namespace kavrin::scanner::wia

// A scanner that takes the connection and then never answers (asleep, hung,
// or hostile): the user's cancel ends the wait at once, not when the job's
// own time limit (a minute and more) runs out.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <future>

#include "scanner/protocol.hpp"
#include "scanner/scanner_texts.hpp"

namespace kavrin::scanner {
namespace {

// What a cancel may take here: far less than any time limit of a job's
// requests, far more than the program needs.
constexpr std::chrono::seconds kCancelBound{1};
// Long enough for the scan to be waiting on the scanner.
constexpr std::chrono::milliseconds kWaitBeforeCancel{300};

// Listens and lets the kernel take every connection, but reads and answers nothing.
class SilentScanner {
public:
    explicit SilentScanner(const char* address) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in where{};
        where.sin_family = AF_INET;
        ::inet_pton(AF_INET, address, &where.sin_addr);
        socklen_t size = sizeof where;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&where), size) != 0 || ::listen(fd_, 16) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&where), &size) != 0)
            return;
        port_ = ntohs(where.sin_port);
    }
    ~SilentScanner() { ::close(fd_); }
    SilentScanner(const SilentScanner&) = delete;
    SilentScanner& operator=(const SilentScanner&) = delete;
    std::uint16_t port() const { return port_; }

private:
    int fd_;
    std::uint16_t port_ = 0;
};

TEST(SilentScanner, ACancelEndsTheWaitAtOnce) {
    struct Case {
        std::string what;
        Backend backend;
        std::string root;
        ScanSource source;
    };
    const std::vector<Case> cases = {
        {"eSCL, waiting for the feeder's state", Backend::Escl, "eSCL", ScanSource::Feeder},
        {"eSCL, waiting for the job", Backend::Escl, "eSCL", ScanSource::Platen},
        {"WS-Scan, waiting for the job", Backend::Wsd, "WDP/SCAN", ScanSource::Feeder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SilentScanner silent("127.0.0.45");
        ASSERT_NE(silent.port(), 0);
        ScannerInfo scanner;
        scanner.id = "sessiz";
        scanner.name = "Sessiz";
        scanner.host = "127.0.0.45";
        scanner.port = silent.port();
        scanner.root = c.root;
        scanner.backend = c.backend;
        scanner.has_adf = true;
        scanner.resolutions = {300};
        std::atomic<bool> cancel{false};
        const PageSink sink = [](std::uint32_t, std::vector<std::uint8_t>) { return ok_status(); };
        const ScanOptions options{c.source, 300, false, true};

        std::future<Result<std::uint32_t>> scan = std::async(std::launch::async, [&] {
            return scan_pages(scanner, options, cancel, sink, JobControl{});
        });
        ASSERT_EQ(scan.wait_for(kWaitBeforeCancel), std::future_status::timeout) << "the scan did not wait";
        cancel.store(true);
        ASSERT_EQ(scan.wait_for(kCancelBound), std::future_status::ready) << "the cancel did not end the wait";
        const Result<std::uint32_t> result = scan.get();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message(), kCancelledMessage);
    }
}

}  // namespace
}  // namespace kavrin::scanner

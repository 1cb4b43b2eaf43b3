#include "sessions/scan_worker.hpp"

#include <atomic>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "scanner/protocol.hpp"
#include "sessions/finish_session.hpp"

namespace kavrin::sessions {

namespace {

// The session ended on a failure that no client reports (memory ran out, a
// library failed unexpectedly): "Tarama durdu: {cause}".
constexpr std::string_view kScanStopped = "Tarama durdu: ";

std::string_view as_text(const std::vector<std::uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The pages the client counted are not used: the session's count is the
// handler's, which counts the pages stored. A page that could not be stored
// ends the scan with its error through the sink.
std::optional<Error> acquire(const ScanDevice& device, const std::atomic<bool>& cancel, const PageContext& context,
                             scanner::Clock& clock, scanner::wia::WiaConnect local_devices) {
    auto outcome = scanner::scan_pages(device.scanner, device.options, cancel, session_page_sink(context),
                                       scanner::JobControl{clock, std::nullopt, std::move(local_devices)});
    if (!outcome) return std::move(outcome).error();
    return std::nullopt;
}

}  // namespace

scanner::PageSink session_page_sink(const PageContext& context) {
    return [&context](std::uint32_t number, std::vector<std::uint8_t> bytes) {
        return context.handle_page(number, as_text(bytes));
    };
}

void scan_worker(ScanSession session, ScanDevice device, scanner::Clock& clock,
                 scanner::wia::WiaConnect local_devices) {
    SessionMessages messages;  // a scan session ends with both lists empty
    std::optional<Error> error;
    std::atomic<std::uint32_t> page_count{0};
    {
        const PageContext context{session.app,         session.forms, session.job_id, session.job_folder,
                                  session.state->jobs, page_count,    session.form,   session.page_offset};
        try {
            error = acquire(device, *session.cancel, context, clock, std::move(local_devices));
        } catch (const std::exception& failure) {
            error = Error(std::string(kScanStopped) + failure.what());
        } catch (...) {
            error = Error(std::string(kScanStopped) + "bilinmeyen hata");
        }
    }
    finish_session(std::move(session), page_count.load(), error, messages);
}

}  // namespace kavrin::sessions

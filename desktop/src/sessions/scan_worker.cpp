#include "sessions/scan_worker.hpp"

#include <atomic>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "scanner/escl.hpp"
#include "scanner/wia/wia_client.hpp"
#include "scanner/ws_scan_job.hpp"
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
// handler's, which also counts a page whose image could not be written.
std::optional<Error> acquire(const ScanDevice& device, const std::atomic<bool>& cancel, const PageContext& context,
                             scanner::Clock& clock) {
    Result<std::uint32_t> outcome = std::uint32_t{0};
    switch (choose_acquisition(device.scanner.backend)) {
        case Acquisition::Wia:
            outcome = scanner::wia::wia_scan(device.scanner, device.options, cancel, wia_page_sink(context));
            break;
        case Acquisition::Wsd:
            outcome = scanner::wsd_scan(device.scanner, device.options, cancel, wsd_page_sink(context),
                                        scanner::WsdJobControl{clock, std::nullopt});
            break;
        case Acquisition::Escl: {
            const scanner::PageSink sink = [&context](std::uint32_t number, std::vector<std::uint8_t> bytes) {
                context.handle_page(number, as_text(bytes));
                return ok_status();
            };
            outcome = scanner::escl_scan(device.scanner, device.options, cancel, sink,
                                         scanner::EsclJobControl{clock, std::nullopt});
            break;
        }
    }
    if (!outcome) return std::move(outcome).error();
    return std::nullopt;
}

}  // namespace

Acquisition choose_acquisition(std::string_view backend) {
    if (backend == "wia") return Acquisition::Wia;
    if (backend == "wsd") return Acquisition::Wsd;
    return Acquisition::Escl;
}

scanner::PageSink wsd_page_sink(const PageContext& context) {
    return [&context](std::uint32_t number, std::vector<std::uint8_t> bytes) {
        context.handle_page(number, as_text(bytes));
        return ok_status();
    };
}

scanner::PageSink wia_page_sink(const PageContext& context) { return wsd_page_sink(context); }

void scan_worker(ScanSession session, ScanDevice device, scanner::Clock& clock) {
    SessionMessages messages;  // a scan session ends with both lists empty
    std::optional<Error> error;
    std::atomic<std::uint32_t> page_count{0};
    {
        const PageContext context{session.app,         session.forms, session.job_id, session.job_folder,
                                  session.state->jobs, page_count,    session.form,   session.page_offset};
        try {
            error = acquire(device, *session.cancel, context, clock);
        } catch (const std::exception& failure) {
            error = Error(std::string(kScanStopped) + failure.what());
        } catch (...) {
            error = Error(std::string(kScanStopped) + "bilinmeyen hata");
        }
    }
    finish_session(std::move(session), page_count.load(), error, messages);
}

}  // namespace kavrin::sessions

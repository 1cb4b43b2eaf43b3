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
// pipeline's, which counts the pages stored. A page that could not be stored
// ends the scan with its error through the sink; one whose storing failed
// after the last page came ends it at the end.
std::optional<Error> acquire(const ScanDevice& device, const std::atomic<bool>& cancel, PagePipeline& pipeline,
                             scanner::Clock& clock, scanner::wia::WiaConnect local_devices, DeliveryWatch watch,
                             SessionMessages& messages) {
    const scanner::JobControl control{clock, std::nullopt, std::move(local_devices),
                                      [&messages](std::string note) { messages.add_note(std::move(note)); }};
    auto outcome = scanner::scan_pages(device.scanner, device.options, cancel,
                                       session_page_sink(pipeline, std::move(watch)), control);
    Status stored = pipeline.finish();
    if (!outcome) return std::move(outcome).error();
    if (!stored) return std::move(stored).error();
    return std::nullopt;
}

}  // namespace

scanner::PageSink session_page_sink(PagePipeline& pipeline, DeliveryWatch watch) {
    return [&pipeline, watch = std::move(watch)](std::uint32_t number, std::vector<std::uint8_t> bytes) {
        Status handed = pipeline.add(number, std::string(as_text(bytes)));
        if (watch) watch(number);
        return handed;
    };
}

void scan_worker(ScanSession session, ScanDevice device, scanner::Clock& clock,
                 scanner::wia::WiaConnect local_devices, DeliveryWatch watch) {
    // A scan session's one note: the settings the device was asked for when
    // they differ from the user's choice.
    SessionMessages messages;
    std::optional<Error> error;
    std::uint32_t pages = 0;
    std::optional<PagePipeline> pipeline;
    try {
        // No cancel flag: every sheet the scanner delivered is kept.
        pipeline.emplace(page_target(session), session.services.page_workers, nullptr, session.services.start_thread);
    } catch (const std::exception& failure) {
        error = session_not_started(failure);
    }
    if (pipeline) {
        try {
            error = acquire(device, *session.services.cancel, *pipeline, clock, std::move(local_devices), std::move(watch),
                            messages);
        } catch (const std::exception& failure) {
            error = Error(std::string(kScanStopped) + failure.what());
        } catch (...) {
            error = Error(std::string(kScanStopped) + "bilinmeyen hata");
        }
        (void)pipeline->finish();
        pages = pipeline->stored();
        pipeline.reset();
    }
    finish_session(std::move(session), pages, error, messages);
}

}  // namespace kavrin::sessions

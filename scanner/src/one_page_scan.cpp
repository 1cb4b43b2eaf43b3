/*
 * Takes a single page from a scanner with fixed settings. It first asks for the device status and
 * picks the feeder only when the status reports it loaded, otherwise the platen. It then runs
 * scan_pages with a sink that keeps just the first page delivered. The job cannot be cancelled and
 * is bounded only by kUncancellableJobDeadline.
 */
#include "scanner/one_page_scan.hpp"

#include <atomic>
#include <utility>

#include "scanner/protocol.hpp"

namespace kavrin::scanner {

namespace {

constexpr std::uint32_t kOnePageDpi = 300;
constexpr std::string_view kFeederLoaded = "ScannerAdfLoaded";

}  // namespace

ScanOptions one_page_options(const std::optional<ScannerStatusInfo>& status) {
    ScanOptions options;
    options.source = status && status->adf_state == kFeederLoaded ? ScanSource::Feeder : ScanSource::Platen;
    options.dpi = kOnePageDpi;
    options.duplex = false;
    options.color = true;
    return options;
}

// Later pages are dropped, and ok_status is still returned for each of them.
Status keep_first_page(std::optional<std::vector<std::uint8_t>>& holder, std::uint32_t,
                       std::vector<std::uint8_t> bytes) {
    if (!holder) holder = std::move(bytes);
    return ok_status();
}

Result<std::vector<std::uint8_t>> acquire_one_page(const ScannerInfo& scanner, const OnePageClients& clients) {
    std::optional<ScannerStatusInfo> status;
    if (auto fetched = fetch_status(scanner)) status = std::move(fetched).value();  // a failed query means the platen
    const ScanOptions options = one_page_options(status);
    std::optional<std::vector<std::uint8_t>> holder;
    // Never set, so only the deadline can end the job early.
    const std::atomic<bool> never_cancelled{false};
    const PageSink sink = [&holder](std::uint32_t number, std::vector<std::uint8_t> bytes) {
        return keep_first_page(holder, number, std::move(bytes));
    };
    const JobControl control{clients.clock, kUncancellableJobDeadline, clients.wia};  // nobody keeps its notes
    const auto outcome = scan_pages(scanner, options, never_cancelled, sink, control);
    if (!outcome) return std::move(outcome).error();
    // A scan that succeeds without delivering any page still fails, with kNoPageReceived.
    if (!holder) return Error(kNoPageReceived);
    return std::move(*holder);
}

std::string one_page_failure_text(const Error& error) { return "Tarama başarısız: " + error.full(); }

}  // namespace kavrin::scanner

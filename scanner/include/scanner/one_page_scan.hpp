#pragma once
// One page from a scanner outside a scan session (a blank form for the
// template tool, a sheet for a form request): fixed settings, the feeder only
// when the scanner says it holds paper, the first page kept and the rest of
// the stack scanned and dropped, no job touched. Nobody can cancel it, so
// every acquisition runs under an overall deadline of its own.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "scanner/http_client.hpp"
#include "scanner/records.hpp"
#include "scanner/wia/sane_wia.hpp"

namespace kavrin::scanner {

// "Tarayıcıdan görüntü gelmedi": the scan ended normally without a page.
inline constexpr std::string_view kNoPageReceived = "Tarayıcıdan görüntü gelmedi";

// The clients a one-page scan reaches; the real ones in the program.
struct OnePageClients {
    wia::WiaConnect wia = wia::local_devices();
    Clock& clock = real_clock();
};

// The options of a one-page scan: 300 dpi, colour, simplex, from the feeder
// only when its state is exactly "ScannerAdfLoaded". The client asks the
// device for what it offers nearest to them: a device without a platen scans
// from its feeder, or says "Besleyiciye (ADF) bir sayfa koyun." when it is empty.
ScanOptions one_page_options(const std::optional<ScannerStatusInfo>& status);

// The sink of a one-page scan: the first page moves into `holder`, later ones are dropped.
Status keep_first_page(std::optional<std::vector<std::uint8_t>>& holder, std::uint32_t page_number,
                       std::vector<std::uint8_t> bytes);

// The blocking part: the JPEG bytes of the first page, or the acquisition's
// error (the first page then dropped), or kNoPageReceived.
Result<std::vector<std::uint8_t>> acquire_one_page(const ScannerInfo& scanner, const OnePageClients& clients = {});

// What the caller shows for a failed one-page scan: "Tarama başarısız: "
// followed by the whole chain of the error, each cause behind ": ".
std::string one_page_failure_text(const Error& error);

}  // namespace kavrin::scanner

#pragma once
// The one-page scan as the commands that need a single sheet call it: the
// scan runs on the blocking pool, and the command's continuation receives
// the first page's JPEG bytes or the scan's error with its whole chain. The
// continuation is the command boundary: it answers a failure with
// answer_scan_failure.

#include <cstdint>
#include <functional>
#include <vector>

#include "app/call.hpp"
#include "scanner/one_page_scan.hpp"

namespace kavrin::app {

using OnePageDone = std::function<void(Call&, Result<std::vector<std::uint8_t>>)>;

void scan_one_page(Call&& call, scanner::ScannerInfo scanner, OnePageDone then,
                   scanner::OnePageClients clients = {});

// Answers a failed scan, whatever the command's own rule: "Tarama başarısız: "
// and the failure's whole chain.
void answer_scan_failure(const Call& call, const Error& failure);

}  // namespace kavrin::app

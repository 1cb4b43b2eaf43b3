/*
 * Hands the one-page acquisition to call.blocking, moving the scanner and clients into the task
 * and turning a failure into its display text before then receives the result.
 */
#include "tool/one_page_scan.hpp"

#include <utility>

namespace kavrin::tool {

void scan_one_page(app::Call&& call, scanner::ScannerInfo scanner, OnePageDone then,
                   scanner::OnePageClients clients) {
    std::move(call).blocking<std::vector<std::uint8_t>>(
        [scanner = std::move(scanner), clients = std::move(clients)]() -> Result<std::vector<std::uint8_t>> {
            auto page = scanner::acquire_one_page(scanner, clients);
            if (!page) return Error(scanner::one_page_failure_text(page.error()));
            return page;
        },
        std::move(then));
}

}  // namespace kavrin::tool

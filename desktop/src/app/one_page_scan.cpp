/*
 * Runs a one-page scan as a command's blocking step and answers scan failures.
 */
#include "app/one_page_scan.hpp"

#include <utility>

namespace kavrin::app {

void scan_one_page(Call&& call, scanner::ScannerInfo scanner, OnePageDone then,
                   scanner::OnePageClients clients) {
    // The scanner and clients move into the job, so they outlive this call.
    std::move(call).blocking<std::vector<std::uint8_t>>(
        [scanner = std::move(scanner), clients = std::move(clients)] { return scanner::acquire_one_page(scanner, clients); },
        std::move(then));
}

void answer_scan_failure(const Call& call, const Error& failure) {
    call.fail(scanner::one_page_failure_text(failure));
}

}  // namespace kavrin::app

#include "scanner/escl.hpp"
#include "scanner/escl_decode.hpp"
#include "scanner/escl_url.hpp"

namespace kavrin::scanner {

Result<ScannerInfo> escl_capabilities(std::string_view host, std::uint16_t port, std::string_view root) {
    auto url = escl_capabilities_url(host, port, root);
    if (!url) return url.error();
    HttpRequest request;
    request.url = *url;
    request.timeout = kEsclQueryTimeout;
    return capabilities_from_reply(*url, http_request(request), host, port, root);
}

namespace {

Result<ScannerStatusInfo> read_status(const ScannerInfo& scanner, const std::atomic<bool>* cancel) {
    auto url = escl_status_url(scanner);
    if (!url) return url.error();
    HttpRequest request;
    request.url = *url;
    request.timeout = kEsclQueryTimeout;
    request.cancel = cancel;
    return status_from_reply(http_request(request));
}

}  // namespace

Result<ScannerStatusInfo> escl_status(const ScannerInfo& scanner) { return read_status(scanner, nullptr); }

Result<ScannerStatusInfo> escl_status(const ScannerInfo& scanner, const std::atomic<bool>& cancel) {
    return read_status(scanner, &cancel);
}

}  // namespace kavrin::scanner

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

Result<ScannerStatusInfo> escl_status(const ScannerInfo& scanner) {
    auto url = escl_status_url(scanner);
    if (!url) return url.error();
    HttpRequest request;
    request.url = *url;
    request.timeout = kEsclQueryTimeout;
    return status_from_reply(http_request(request));
}

}  // namespace kavrin::scanner

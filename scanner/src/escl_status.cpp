/*
 * Reads a scanner's eSCL capabilities and status documents with one-off HTTP requests, and picks
 * the settings of a job. Each reader builds its address with the escl_url functions, gives the
 * request the query timeout, and hands the reply to a decoder. A cancel flag is attached only when
 * the caller passes one. escl_job_settings falls back to the options as asked, with a resolution
 * picked from the stored record, when the offer could not be read.
 */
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

// Shared by both escl_status overloads; the overload without a cancel flag passes null here.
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

Result<EsclOffer> escl_offer(const ScannerInfo& scanner, const std::atomic<bool>& cancel) {
    auto url = escl_capabilities_url(scanner.host, scanner.port, scanner.root);
    if (!url) return url.error();
    HttpRequest request;
    request.url = *url;
    request.timeout = kEsclQueryTimeout;
    request.cancel = &cancel;
    // Only the document is taken from the reply, not the full ScannerInfo that escl_capabilities
    // decodes; decode_offer then reads what the device offers from it.
    auto document = capabilities_document(*url, http_request(request));
    if (!document) return std::move(document).error();
    return decode_offer(*document);
}

Result<EsclJobSettings> escl_job_settings(const ScannerInfo& scanner, const ScanOptions& options,
                                          const Result<EsclOffer>& offer) {
    // A failed offer is not passed on as an error: its error is dropped, and the settings come
    // from the options and the record instead.
    if (offer) return choose_job_settings(options, *offer);
    EsclJobSettings settings = settings_as_asked(options);
    settings.dpi = choose_record_resolution(options.dpi, scanner.resolutions);
    return settings;
}

Result<ScannerStatusInfo> escl_status(const ScannerInfo& scanner, const std::atomic<bool>& cancel) {
    return read_status(scanner, &cancel);
}

}  // namespace kavrin::scanner

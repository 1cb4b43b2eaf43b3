#include "scanner/escl_decode.hpp"

#include <algorithm>
#include <utility>

#include "scanner/decimal.hpp"
#include "scanner/escl_text.hpp"
#include "scanner/escl_url.hpp"

namespace kavrin::scanner {

namespace {


constexpr std::string_view kFeederLoaded = "ScannerAdfLoaded";

std::vector<std::uint32_t> resolutions_in(std::string_view section) {
    std::vector<std::uint32_t> resolutions;
    for (const auto& text : xml_texts(section, "scan:XResolution"))
        if (auto dpi = parse_u32_decimal(text)) resolutions.push_back(*dpi);
    std::sort(resolutions.begin(), resolutions.end());
    resolutions.erase(std::unique(resolutions.begin(), resolutions.end()), resolutions.end());
    return resolutions;
}

}  // namespace

ScannerInfo decode_capabilities(std::string_view document, std::string_view host, std::uint16_t port,
                                std::string_view root) {
    const auto feeder = xml_text(document, "scan:Adf");
    ScannerInfo info;
    info.id = xml_text(document, "scan:UUID").value_or(std::string(host));
    info.name = xml_text(document, "pwg:MakeAndModel").value_or(std::string(kEsclDefaultName));
    info.host = std::string(host);
    info.port = port;
    info.root = strip_root(root);
    info.has_adf = feeder.has_value();
    info.duplex = feeder && feeder->find("AdfDuplexInputCaps") != std::string::npos;
    if (feeder) {
        if (auto capacity = xml_text(*feeder, "scan:FeederCapacity")) info.feeder_capacity = parse_u32_decimal(*capacity);
    }
    info.resolutions = resolutions_in(feeder ? std::string_view(*feeder) : document);
    info.serial = xml_text(document, "pwg:SerialNumber");
    info.backend = default_backend();
    return info;
}

Result<ScannerInfo> capabilities_from_reply(std::string_view url, const Result<HttpResponse>& reply,
                                            std::string_view host, std::uint16_t port, std::string_view root) {
    if (!reply) return reply.error().context(url);
    if (reply->status != kHttpOk) return Error(http_status_error(url, reply->status));
    auto text = reply->text();
    if (!text) return text.error();
    if (text->find("ScannerCapabilities") == std::string::npos) return Error(std::string(url) + ": eSCL yanıtı değil");
    return decode_capabilities(*text, host, port, root);
}

ScannerStatusInfo decode_status(std::string_view document) {
    ScannerStatusInfo status;
    status.state = xml_text(document, "pwg:State").value_or("Unknown");
    status.adf_state = xml_text(document, "scan:AdfState");
    return status;
}

Result<ScannerStatusInfo> status_from_reply(const Result<HttpResponse>& reply) {
    if (!reply) return reply.error();
    auto text = reply->text();
    if (!text) return text.error();
    return decode_status(*text);
}

Status check_feeder(const ScannerStatusInfo& status) {
    if (status.adf_state != kFeederLoaded) return Error(kFeederEmptyMessage);
    return ok_status();
}

Result<std::string> job_from_reply(const ScannerInfo& scanner, const Result<HttpResponse>& reply) {
    if (!reply) return reply.error();
    if (reply->status == kHttpServiceUnavailable) return Error(kScannerBusyMessage);
    if (reply->status != kHttpCreated)
        return Error(job_not_created_message(reply->status));
    const std::string* location = reply->header("Location");
    if (location == nullptr) return Error(kNoJobAddressMessage);
    auto job = escl_job_address(scanner, *location);
    if (!job) return Error(kNoJobAddressMessage);
    return std::move(*job);
}

std::chrono::milliseconds page_request_wait(std::uint32_t pages_received) {
    return pages_received == 0 ? kFirstPageWait : kNextPageWait;
}

Result<PageReply> decide_page_reply(Result<HttpResponse> reply) {
    if (!reply) return std::move(reply).error();
    const int status = reply->status;
    if (status == kHttpOk) {
        auto page = reply->take_bytes();
        if (!page) return std::move(page).error();
        return PageReply{PageReply::Kind::Page, std::move(page).value()};
    }
    if (status == kHttpServiceUnavailable) return PageReply{PageReply::Kind::Busy, {}};
    if (status == kHttpNotFound || status == kHttpConflict) return PageReply{PageReply::Kind::NoDocument, {}};
    return Error(unexpected_reply_message(status));
}

Result<NoDocumentStep> decide_no_document(const Result<ScannerStatusInfo>& status, std::uint32_t rechecks,
                                          std::uint32_t pages_received) {
    if (!status) return NoDocumentStep::End;
    const auto& feeder = status->adf_state;
    if (feeder == kFeederLoaded && rechecks < kMaxRechecks) return NoDocumentStep::Recheck;
    if (feeder && feeder->find("Jam") != std::string::npos)
        return Error("Kağıt sıkıştı (" + std::to_string(pages_received) + " sayfa alındı).");
    return NoDocumentStep::End;
}

}  // namespace kavrin::scanner

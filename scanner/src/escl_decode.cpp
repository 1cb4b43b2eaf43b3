/*
 * Turns eSCL replies into records and decisions: a ScannerCapabilities document into a ScannerInfo
 * and a per-source EsclOffer, a status document into a state and feeder state, and the HTTP
 * replies of job creation and page fetches into the next step of a job. Each reply handler checks
 * the transport failure first, then the HTTP status, then the body error, and parses only after
 * those. The decide_ functions hold no state: the caller passes its recheck count and gets Recheck
 * back only while that count is below kMaxRechecks.
 */
#include "scanner/escl_decode.hpp"

#include <algorithm>
#include <utility>

#include "scanner/decimal.hpp"
#include "scanner/escl_url.hpp"

namespace kavrin::scanner {

namespace {

constexpr std::string_view kFeederLoaded = "ScannerAdfLoaded";
constexpr std::string_view kIdle = "Idle";

void sort_unique(std::vector<std::uint32_t>& values) {
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
}

std::vector<std::uint32_t> resolutions_in(const XmlElement& section) {
    std::vector<std::uint32_t> resolutions;
    // Entries that are not plain decimals are skipped; the result is sorted with duplicates
    // removed.
    for (const XmlElement* entry : section.find_all("XResolution"))
        if (auto dpi = parse_u32_decimal(entry->text)) resolutions.push_back(*dpi);
    sort_unique(resolutions);
    return resolutions;
}

std::vector<std::string> texts_of(const XmlElement& section, std::string_view name) {
    std::vector<std::string> texts;
    // Keeps each distinct non-empty text once, in the order the elements are found.
    for (const XmlElement* entry : section.find_all(name))
        if (!entry->text.empty() && std::find(texts.begin(), texts.end(), entry->text) == texts.end())
            texts.push_back(entry->text);
    return texts;
}

// The resolutions both axes share: a discrete entry whose vertical resolution
// differs is not one the program can ask for. A section listing no discrete
// entries gives its bare XResolution elements.
std::vector<std::uint32_t> square_resolutions(const XmlElement& caps) {
    const auto entries = caps.find_all("DiscreteResolution");
    if (entries.empty()) return resolutions_in(caps);
    std::vector<std::uint32_t> resolutions;
    for (const XmlElement* entry : entries) {
        auto x = entry->child_text("XResolution");
        if (!x) continue;
        auto dpi = parse_u32_decimal(*x);
        if (!dpi) continue;
        // A missing YResolution counts as matching; one that differs or is not a decimal drops the
        // entry.
        if (auto y = entry->child_text("YResolution"); y && parse_u32_decimal(*y) != dpi) continue;
        resolutions.push_back(*dpi);
    }
    sort_unique(resolutions);
    return resolutions;
}

std::vector<ResolutionRange> ranges_in(const XmlElement& caps) {
    std::vector<ResolutionRange> ranges;
    for (const XmlElement* range : caps.find_all("XResolutionRange")) {
        auto min = range->child_text("Min");
        auto max = range->child_text("Max");
        if (!min || !max) continue;
        auto low = parse_u32_decimal(*min);
        auto high = parse_u32_decimal(*max);
        // Ranges with a missing, unreadable or inverted bound are dropped.
        if (!low || !high || *low > *high) continue;
        std::uint32_t step = 1;
        // A missing or unreadable step becomes 1, and a zero step is raised to 1 on the next line.
        if (auto text = range->child_text("Step")) step = parse_u32_decimal(*text).value_or(1);
        ranges.push_back({*low, *high, std::max<std::uint32_t>(step, 1)});
    }
    return ranges;
}

SourceOffer source_offer(const XmlElement& caps) {
    SourceOffer offer;
    offer.resolutions = square_resolutions(caps);
    offer.ranges = ranges_in(caps);
    offer.color_modes = texts_of(caps, "ColorMode");
    offer.formats = texts_of(caps, "DocumentFormat");
    // Extended formats are appended after the plain ones, skipping any already listed.
    for (std::string& format : texts_of(caps, "DocumentFormatExt"))
        if (std::find(offer.formats.begin(), offer.formats.end(), format) == offer.formats.end())
            offer.formats.push_back(std::move(format));
    return offer;
}

}  // namespace

ScannerInfo decode_capabilities(const XmlElement& document, std::string_view host, std::uint16_t port,
                                std::string_view root) {
    const XmlElement* feeder = document.find("Adf");
    ScannerInfo info;
    // The id falls back to the host and the name to kEsclDefaultName.
    info.id = document.find_text("UUID").value_or(std::string(host));
    info.name = document.find_text("MakeAndModel").value_or(std::string(kEsclDefaultName));
    info.host = std::string(host);
    info.port = port;
    info.root = strip_root(root);
    info.has_adf = feeder != nullptr;
    info.duplex = feeder != nullptr && feeder->find("AdfDuplexInputCaps") != nullptr;
    if (feeder != nullptr) {
        // A capacity that is not a decimal leaves feeder_capacity empty.
        if (auto capacity = feeder->find_text("FeederCapacity")) info.feeder_capacity = parse_u32_decimal(*capacity);
    }
    // Resolutions come only from the feeder section when there is one, else from the whole
    // document.
    info.resolutions = resolutions_in(feeder != nullptr ? *feeder : document);
    info.serial = document.find_text("SerialNumber");
    info.backend = default_backend();
    return info;
}

ScannerInfo decode_capabilities(std::string_view document, std::string_view host, std::uint16_t port,
                                std::string_view root) {
    auto parsed = parse_xml_document(document);
    // Text that does not parse is decoded as an empty element.
    return decode_capabilities(parsed ? *parsed : XmlElement{}, host, port, root);
}

EsclOffer decode_offer(const XmlElement& document) {
    EsclOffer offer;
    if (const XmlElement* platen = document.find("Platen")) {
        const XmlElement* caps = platen->find("PlatenInputCaps");
        // Uses PlatenInputCaps when present, else the Platen element itself; the feeder below does
        // the same with AdfSimplexInputCaps.
        offer.platen = source_offer(caps != nullptr ? *caps : *platen);
    }
    if (const XmlElement* feeder = document.find("Adf")) {
        const XmlElement* caps = feeder->find("AdfSimplexInputCaps");
        offer.feeder = source_offer(caps != nullptr ? *caps : *feeder);
        offer.duplex = feeder->find("AdfDuplexInputCaps") != nullptr;
    }
    return offer;
}

Result<XmlElement> capabilities_document(std::string_view url, const Result<HttpResponse>& reply) {
    // A transport failure is reported with the URL added as its context.
    if (!reply) return reply.error().context(url);
    if (reply->status != kHttpOk) return Error(http_status_error(url, reply->status));
    if (reply->body_error) return *reply->body_error;
    auto document = parse_xml_document(reply->body);
    // Well-formed XML with another root element is also rejected as not eSCL.
    if (!document || document->name != "ScannerCapabilities") return Error(std::string(url) + ": eSCL yanıtı değil");
    return document;
}

Result<ScannerInfo> capabilities_from_reply(std::string_view url, const Result<HttpResponse>& reply,
                                            std::string_view host, std::uint16_t port, std::string_view root) {
    auto document = capabilities_document(url, reply);
    if (!document) return std::move(document).error();
    return decode_capabilities(*document, host, port, root);
}

namespace {

ScannerStatusInfo status_of(const Result<XmlElement>& document) {
    ScannerStatusInfo status;
    status.state = "Unknown";
    if (!document) return status;
    // The device's own state is a child of the root; a job's is further down.
    auto state = document->child_text("State");
    if (!state) state = document->find_text("State");
    status.state = state.value_or("Unknown");
    auto feeder = document->child_text("AdfState");
    if (!feeder) feeder = document->find_text("AdfState");
    // adf_state stays none when no AdfState appears anywhere in the document.
    status.adf_state = std::move(feeder);
    return status;
}

}  // namespace

ScannerStatusInfo decode_status(std::string_view document) { return status_of(parse_xml_document(document)); }

Result<ScannerStatusInfo> status_from_reply(const Result<HttpResponse>& reply) {
    if (!reply) return reply.error();
    if (reply->body_error) return *reply->body_error;
    return status_of(parse_xml_document(reply->body));
}

Result<FeederStep> decide_feeder_check(const ScannerStatusInfo& status, std::uint32_t rechecks,
                                       bool feeder_for_platen) {
    // A loaded feeder starts the job; with no AdfState at all, an idle device starts, a busy one
    // is rechecked until kMaxRechecks and then reported busy.
    if (status.adf_state == kFeederLoaded) return FeederStep::Start;
    if (!status.adf_state) {
        if (status.state == kIdle) return FeederStep::Start;
        if (rechecks < kMaxRechecks) return FeederStep::Recheck;
        return Error(kScannerBusyMessage);
    }
    // Any other feeder state means no paper; the message asks for a page in the feeder when the
    // platen was asked for but the feeder is used.
    return Error(feeder_for_platen ? kPutPageInFeederMessage : kFeederEmptyMessage);
}

Result<std::string> job_from_reply(const ScannerInfo& scanner, const Result<HttpResponse>& reply) {
    if (!reply) return reply.error();
    // 503 means busy; every other status except 201 fails with that status.
    if (reply->status == kHttpServiceUnavailable) return Error(kScannerBusyMessage);
    if (reply->status != kHttpCreated)
        return Error(job_not_created_message(reply->status));
    const std::string* location = reply->header("Location");
    if (location == nullptr) return Error(kNoJobAddressMessage);
    auto job = escl_job_address(scanner, *location);
    // A Location that escl_job_address cannot turn into a job address counts as no job address.
    if (!job) return Error(kNoJobAddressMessage);
    return std::move(*job);
}

std::chrono::milliseconds page_request_wait(std::uint32_t pages_received) {
    // The first page gets its own wait, kFirstPageWait; later pages use kNextPageWait.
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
    // 404 and 409 both mean the device has no more document for this job.
    if (status == kHttpNotFound || status == kHttpConflict) return PageReply{PageReply::Kind::NoDocument, {}};
    return Error(unexpected_reply_message(status));
}

Result<NoDocumentStep> decide_no_document(const Result<ScannerStatusInfo>& status, std::uint32_t rechecks,
                                          std::uint32_t pages_received) {
    // A status that cannot be read ends the job instead of failing it.
    if (!status) return NoDocumentStep::End;
    const auto& feeder = status->adf_state;
    // A still-loaded feeder is rechecked while the count is below kMaxRechecks; after that the job
    // ends.
    if (feeder == kFeederLoaded && rechecks < kMaxRechecks) return NoDocumentStep::Recheck;
    // Any feeder state containing "Jam" fails with the page count, e.g. "Kağıt sıkıştı (3 sayfa
    // alındı)." after three pages.
    if (feeder && feeder->find("Jam") != std::string::npos)
        return Error("Kağıt sıkıştı (" + std::to_string(pages_received) + " sayfa alındı).");
    return NoDocumentStep::End;
}

}  // namespace kavrin::scanner

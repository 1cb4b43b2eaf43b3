/*
 * Turns WS-Scan SOAP replies into user messages and next steps. decode_create_reply yields the
 * job's id and token, and decode_retrieve_reply yields a page, a source-empty step or an error.
 * is_busy_reply and busy_wait_goes_on let the caller retry a busy device until kBusyWaitLimit.
 * Fault codes are matched by substring, so prefixed codes match too, and fault_message supplies
 * the shared wording.
 */
#include "scanner/ws_scan_decide.hpp"

#include "scanner/soap_xml.hpp"
#include "scanner/ws_scan_image.hpp"

namespace kavrin::scanner {

namespace {

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// What the user of the one device family that refuses jobs until its panel
// asks for them has to do first.
constexpr std::string_view kPanelHint =
    "Kyocera'da bilgisayardan tarama için önce cihaz panelinde Gönder (Send) → WSD Tarama (WSD Scan) → "
    "Bilgisayardan (From Computer) → OK seçin, sonra 90 saniye içinde taramayı başlatın.";

// Empty for 0 pages, so messages for a failed start carry no count.
std::string page_suffix(std::uint32_t pages) {
    if (pages == 0) return {};
    return " (" + std::to_string(pages) + " sayfa alındı)";
}

std::vector<std::uint8_t> to_bytes(std::string_view bytes) {
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace

std::string fault_message(std::string_view code, std::string_view reason, std::uint32_t pages) {
    // Checks run in this order. A code matching none falls through to a generic message with code,
    // reason and page count, trimmed so empty parts leave no outer spaces.
    if (contains(code, "NotAcceptingJobs")) {
        return "Tarayıcı iş kabul etmiyor. " + std::string(kPanelHint) +
               " Cihaz uykudaysa önce panelde bir tuşa basın.";
    }
    if (contains(code, "Busy") || contains(code, "AlreadyInUse")) {
        return std::string(kScannerBusyMessage);
    }
    if (contains(code, "NoImagesAvailable")) return std::string(kFeederEmptyMessage);
    // A jam is recognised from the code or from jam in the lowercased reason; for example, reason
    // Paper JAM with 2 pages gives the jam message with a count of 2.
    if (contains(code, "MediaJam") || contains(ascii_lower(reason), "jam")) {
        return "Kağıt sıkıştı" + page_suffix(pages) + ".";
    }
    const std::string message =
        "Tarayıcı hata verdi: " + std::string(code) + " " + std::string(reason) + page_suffix(pages);
    return std::string(trim_ascii(message));
}

bool is_busy_reply(const SoapReply& reply) {
    const auto fault = soap_fault(reply.body);
    // Unlike fault_message, this does not count AlreadyInUse as busy.
    return fault && (contains(fault->code, "NotAcceptingJobs") || contains(fault->code, "Busy"));
}

// The comparison is strict, so at exactly kBusyWaitLimit the wait ends.
bool busy_wait_goes_on(std::chrono::nanoseconds elapsed) { return elapsed < kBusyWaitLimit; }

Result<WsdJob> decode_create_reply(const SoapReply& reply) {
    // A fault is checked before the HTTP status, so a fault sent with an error status keeps its
    // own message.
    if (const auto fault = soap_fault(reply.body)) return Error(fault_message(fault->code, fault->reason, 0));
    if (reply.status != kHttpOk) {
        return Error(job_not_created_message(reply.status));
    }
    const std::string text = utf8_lossy(bytes_view(reply.body));
    // Values that are not plain text would change the shape of our later
    // requests: they count as missing.
    const auto raw_id = xml_first(text, "JobId");
    const auto id = raw_id ? xml_text_value(*raw_id) : std::nullopt;
    if (!id) return Error("iş kimliği (JobId) yok");
    const auto raw_token = xml_first(text, "JobToken");
    const auto token = raw_token ? xml_text_value(*raw_token) : std::nullopt;
    if (!token) return Error("iş anahtarı (JobToken) yok");
    return WsdJob{*id, *token};
}

RetrieveStep decide_retrieve_fault(const SoapFault& fault, std::uint32_t pages) {
    // A jam is an error even after pages have arrived. Any other fault after at least one page
    // means the source ran out; for example, NoImagesAvailable after 3 pages gives SourceEmpty.
    if (contains(fault.code, "Jam") || contains(ascii_lower(fault.reason), "jam")) {
        return Error(fault_message(fault.code, fault.reason, pages));
    }
    if (pages > 0) return SourceEmpty{};
    // With no pages yet, these codes mean an empty feeder.
    if (contains(fault.code, "NoImagesAvailable") || contains(fault.code, "OperationFailed") ||
        contains(fault.code, "JobId")) {
        return Error(kFeederEmptyMessage);
    }
    return Error(fault_message(fault.code, fault.reason, 0));
}

RetrieveStep decode_retrieve_reply(const SoapReply& reply, std::uint32_t pages) {
    const std::string_view body = bytes_view(reply.body);
    // A multipart body is taken as MTOM before any fault check. Other bodies are checked for a
    // fault, then the HTTP status, then searched for raw JPEG data.
    if (ascii_lower(reply.content_type).starts_with("multipart/")) {
        const auto image = extract_mtom_image(reply.content_type, body);
        if (!image) return Error("MTOM yanıtında görüntü yok");
        return RetrievedPage{to_bytes(*image)};
    }
    if (const auto fault = soap_fault(reply.body)) return decide_retrieve_fault(*fault, pages);
    if (reply.status != kHttpOk) {
        return Error(unexpected_reply_message(reply.status));
    }
    const auto image = find_jpeg_data(body);
    if (!image) return Error("Tarayıcı görüntü yerine beklenmeyen yanıt verdi.");
    return RetrievedPage{to_bytes(*image)};
}

}  // namespace kavrin::scanner

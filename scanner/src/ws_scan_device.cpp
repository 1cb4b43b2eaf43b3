// Decoders of WS-Scan device information: metadata, configuration and status
// replies into scanner records. Pure functions of the reply texts.

#include <algorithm>

#include "scanner/soap_xml.hpp"
#include "scanner/decimal.hpp"
#include "scanner/scanner_texts.hpp"
#include "scanner/ws_scan_device.hpp"
#include "scanner/ws_scan_url.hpp"

namespace kavrin::scanner {

namespace {

// Resolutions assumed when the configuration lists none (dpi).
const std::vector<std::uint32_t> kDefaultResolutions = {200, 300};
// Name of a device whose metadata names nothing.
constexpr std::string_view kUnnamedDevice = "WSD tarayıcı";

// A case-sensitive substring test; an empty part is found in any text.
bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Gives false for an empty list.
bool any_contains(const std::vector<std::string_view>& texts, std::string_view part) {
    return std::any_of(texts.begin(), texts.end(), [&](std::string_view t) { return contains(t, part); });
}

}  // namespace

// The caller passes a bare name, and the "sca:" prefix is added here: "ScannerStatus" becomes
// <sca:Name>sca:ScannerStatus</sca:Name>. The name is escaped first.
std::string scanner_elements_request(std::string_view element) {
    std::string body = "<sca:GetScannerElementsRequest><sca:RequestedElements><sca:Name>sca:";
    body += xml_escape(element);
    body += "</sca:Name></sca:RequestedElements></sca:GetScannerElementsRequest>";
    return body;
}

// The fault check runs before the status check, so a reply whose body holds a SOAP fault reports
// its code and reason even when the HTTP status is not OK. A reply is accepted only if
// "ScannerElements" appears somewhere in its text. The whole text is then returned, not just that
// element.
Result<std::string> decode_scanner_elements(const SoapReply& reply, std::string_view service_url) {
    if (const auto fault = soap_fault(reply.body)) {
        return Error("GetScannerElements: " + fault->code + " " + fault->reason);
    }
    if (reply.status != kHttpOk) return Error(http_status_error(service_url, reply.status));
    std::string text = utf8_lossy(bytes_view(reply.body));
    if (!contains(text, "ScannerElements")) return Error(std::string(service_url) + ": WSD yanıtı değil");
    return text;
}

ScannerStatusInfo parse_scanner_status(std::string_view text) {
    // When no ScannerStatus element is found, the whole text is searched, so a text that holds
    // only the status's inner elements still parses.
    const std::string_view part = xml_first(text, "ScannerStatus").value_or(text);
    ScannerStatusInfo status;
    // A missing ScannerState reads as "Unknown".
    status.state = std::string(xml_first(part, "ScannerState").value_or("Unknown"));
    std::vector<std::string_view> conditions;
    // Conditions without a Name are skipped.
    for (const std::string_view condition : xml_elements(part, "DeviceCondition")) {
        if (const auto name = xml_first(condition, "Name")) conditions.push_back(*name);
    }
    const std::vector<std::string_view> reasons = xml_elements(part, "ScannerStateReason");
    // A jam takes precedence over an empty tray. If both MediaJam and InputTrayEmpty appear,
    // adf_state is ScannerAdfJam. Matching is by substring, so any text containing MediaJam
    // counts. When neither appears, adf_state keeps the value ScannerStatusInfo gives it.
    if (any_contains(conditions, "MediaJam") || any_contains(reasons, "MediaJam")) {
        status.adf_state = "ScannerAdfJam";
    } else if (any_contains(conditions, "InputTrayEmpty") || any_contains(reasons, "InputTrayEmpty")) {
        status.adf_state = "ScannerAdfEmpty";
    }
    return status;
}

// Naming is tried in this order: manufacturer with model, model alone, ThisDevice's FriendlyName,
// then the fixed name. A manufacturer without a model is ignored. With manufacturer "Maker" and
// model "S10" the name is "Maker S10". With model "Maker S10" the model is used as is, so the
// manufacturer is not doubled.
std::string wsd_device_name(std::string_view metadata) {
    std::optional<std::string_view> manufacturer;
    std::optional<std::string_view> model;
    if (const auto this_model = xml_first(metadata, "ThisModel")) {
        manufacturer = xml_first(*this_model, "Manufacturer");
        model = xml_first(*this_model, "ModelName");
    }
    if (manufacturer && model) {
        if (model->starts_with(*manufacturer)) return std::string(*model);
        return std::string(*manufacturer) + " " + std::string(*model);
    }
    if (model) return std::string(*model);
    if (const auto this_device = xml_first(metadata, "ThisDevice")) {
        if (const auto friendly = xml_first(*this_device, "FriendlyName")) {
            std::string name(*friendly);
            // Each ':' becomes a space, so "a:b" reads "a b".
            std::replace(name.begin(), name.end(), ':', ' ');
            return name;
        }
    }
    return std::string(kUnnamedDevice);
}

// An EPR without "uuid:" anywhere gives an id made from the host alone. Otherwise, only leading
// "urn:" prefixes are removed, as often as they repeat, so "urn:uuid:1234" gives "wsd:uuid:1234".
std::string wsd_scanner_id(std::string_view epr, std::string_view host) {
    if (!contains(epr, "uuid:")) return "wsd:" + std::string(host);
    while (epr.starts_with("urn:")) epr.remove_prefix(4);
    return "wsd:" + std::string(epr);
}

Result<std::string> wsd_scan_service_address(std::string_view metadata, std::string_view host) {
    std::optional<std::string_view> service;
    // Takes the first Hosted entry whose Types text mentions ScannerServiceType; later matches are
    // ignored.
    for (const std::string_view hosted : xml_elements(metadata, "Hosted")) {
        const auto types = xml_first(hosted, "Types");
        if (types && contains(*types, "ScannerServiceType")) {
            service = hosted;
            break;
        }
    }
    if (!service) return Error("cihaz WSD tarayıcı servisi sunmuyor");
    const auto raw_address = xml_first(*service, "Address");
    // An address that is no usable text counts as no address at all.
    const auto address = raw_address ? xml_text_value(*raw_address) : std::nullopt;
    if (!address) return Error("tarayıcı servis adresi yok");
    const auto pieces = split_ascii_space(*address);
    for (const std::string_view piece : pieces) {
        if (contains(piece, host)) return std::string(piece);
    }
    for (const std::string_view piece : pieces) {
        if (piece.starts_with("http://")) return std::string(piece);
    }
    // When no piece qualifies, the whole trimmed text is returned, even if it holds several
    // addresses; parse_service_url then judges it.
    return std::string(trim_ascii(*address));
}

Result<ScannerInfo> decode_device_metadata(const SoapReply& reply, std::string_view host, std::string_view xaddr,
                                           std::string_view epr) {
    // Only the HTTP status is checked here; the metadata body is not searched for a SOAP fault.
    if (reply.status != kHttpOk) return Error(http_status_error(xaddr, reply.status));
    const std::string metadata = utf8_lossy(bytes_view(reply.body));
    auto url = wsd_scan_service_address(metadata, host);
    if (!url) return std::move(url).error();
    auto address = parse_service_url(*url);
    if (!address) return std::move(address).error();

    ScannerInfo info;
    info.id = wsd_scanner_id(epr, host);
    info.name = wsd_device_name(metadata);
    info.host = std::move(address->host);
    info.port = address->port;
    info.root = std::move(address->root);
    // Neutral capabilities until apply_scanner_configuration replaces them: no feeder, no duplex,
    // unknown capacity, and 200 and 300 dpi.
    info.has_adf = false;
    info.duplex = false;
    info.feeder_capacity = std::nullopt;
    info.resolutions = kDefaultResolutions;
    if (const auto this_device = xml_first(metadata, "ThisDevice")) {
        if (const auto serial = xml_first(*this_device, "SerialNumber")) info.serial = std::string(*serial);
    }
    info.backend = Backend::Wsd;
    return info;
}

// has_adf follows only whether an ADF element is present. Duplex needs the exact text "true", so
// "True" or a missing element gives false.
void apply_scanner_configuration(ScannerInfo& info, std::string_view configuration) {
    const auto adf = xml_first(configuration, "ADF");
    info.has_adf = adf.has_value();
    info.duplex = false;
    if (adf) info.duplex = xml_first(*adf, "ADFSupportsDuplex") == std::optional<std::string_view>("true");

    // Resolutions are read from ADFFront when present, else from Platen, else from anywhere in the
    // configuration. Only Widths are read; Heights are ignored.
    std::string_view source = configuration;
    const auto adf_front = adf ? xml_first(*adf, "ADFFront") : std::nullopt;
    if (adf_front) {
        source = *adf_front;
    } else if (const auto platen = xml_first(configuration, "Platen")) {
        source = *platen;
    }
    std::vector<std::uint32_t> resolutions;
    if (const auto widths = xml_first(source, "Widths")) {
        for (const std::string_view width : xml_elements(*widths, "Width")) {
            if (const auto value = parse_u32_decimal(width)) resolutions.push_back(*value);
        }
    }
    // When no width parses, the record keeps its earlier resolutions instead of being left empty.
    if (resolutions.empty()) return;
    // Sorted and deduplicated, so widths 600, 300, 300 become 300, 600.
    std::sort(resolutions.begin(), resolutions.end());
    resolutions.erase(std::unique(resolutions.begin(), resolutions.end()), resolutions.end());
    info.resolutions = std::move(resolutions);
}

}  // namespace kavrin::scanner

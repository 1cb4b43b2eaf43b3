/*
 * Builds the SOAP body texts of a WS-Scan job: the CreateScanJob ticket, each RetrieveImage
 * request and the CancelJob request. It also reads the device configuration to decide whether its
 * maximum size lies landscape. Each text is appended piece by piece into one string through the
 * element helper. The result of rotated_maximum becomes the rotated flag of scan_ticket, which
 * swaps the A4 width and height that the ticket sends.
 */
#include "scanner/ws_scan_request.hpp"

#include "scanner/decimal.hpp"
#include "scanner/soap_xml.hpp"
#include "scanner/ws_scan_url.hpp"

namespace kavrin::scanner {

namespace {

// Name under which the jobs appear on the device's panel and log.
constexpr std::string_view kJobName = "Kavrin";
// JPEG quality asked of the device: enough for reading marks, small enough to move fast.
constexpr int kCompressionQuality = 90;

// The value is appended exactly as given, with no escaping; only job_identity escapes its values
// before passing them in.
void element(std::string& out, std::string_view name, std::string_view value) {
    out += "<sca:";
    out += name;
    out += '>';
    out += value;
    out += "</sca:";
    out += name;
    out += '>';
}

// Writes one side of the ticket: a scan region starting at offset 0,0 with the given size in mils,
// RGB24 for colour or Grayscale8 otherwise, and the same dpi for both axes.
void media_side(std::string& out, std::string_view side, const ScanOptions& options, std::uint32_t width,
                std::uint32_t height) {
    out += "<sca:";
    out += side;
    out += "><sca:ScanRegion>";
    element(out, "ScanRegionXOffset", "0");
    element(out, "ScanRegionYOffset", "0");
    element(out, "ScanRegionWidth", std::to_string(width));
    element(out, "ScanRegionHeight", std::to_string(height));
    out += "</sca:ScanRegion>";
    element(out, "ColorProcessing", options.color ? "RGB24" : "Grayscale8");
    out += "<sca:Resolution>";
    element(out, "Width", std::to_string(options.dpi));
    element(out, "Height", std::to_string(options.dpi));
    out += "</sca:Resolution></sca:";
    out += side;
    out += '>';
}

void job_identity(std::string& out, const WsdJob& job) {
    element(out, "JobId", xml_escape(job.id));
    element(out, "JobToken", xml_escape(job.token));
}

}  // namespace

// Prefers the maximum size of the chosen source and falls back to the other source's. The result
// is true only when the width reaches at least the A4 height and the height stays below it, so the
// device's maximum lies landscape. A square maximum is false even when each side is at least the
// A4 height. A missing element or unparsable text also gives false. Any source other than Platen
// looks at ADFMaximumSize first.
bool rotated_maximum(std::string_view configuration, ScanSource source) {
    const bool platen = source == ScanSource::Platen;
    const std::string_view first = platen ? "PlatenMaximumSize" : "ADFMaximumSize";
    const std::string_view second = platen ? "ADFMaximumSize" : "PlatenMaximumSize";
    auto maximum = xml_first(configuration, first);
    if (!maximum) maximum = xml_first(configuration, second);
    if (!maximum) return false;
    const auto width_text = xml_first(*maximum, "Width");
    const auto height_text = xml_first(*maximum, "Height");
    if (!width_text || !height_text) return false;
    const auto width = parse_u32_decimal(*width_text);
    const auto height = parse_u32_decimal(*height_text);
    return width && height && *width >= kA4HeightMils && *height < kA4HeightMils;
}

// A rotated ticket swaps the A4 sides, so width becomes the A4 height. Duplex counts only with the
// feeder: duplex with Platen still sends InputSource Platen and only a MediaFront.
std::string scan_ticket(const ScanOptions& options, bool rotated) {
    const std::uint32_t width = rotated ? kA4HeightMils : kA4WidthMils;
    const std::uint32_t height = rotated ? kA4WidthMils : kA4HeightMils;
    const bool feeder = options.source == ScanSource::Feeder;
    const bool both_sides = feeder && options.duplex;

    std::string out = "<sca:CreateScanJobRequest><sca:ScanTicket><sca:JobDescription>";
    element(out, "JobName", kJobName);
    element(out, "JobOriginatingUserName", kJobName);
    out += "</sca:JobDescription><sca:DocumentParameters>";
    element(out, "Format", "jfif");
    element(out, "CompressionQualityFactor", std::to_string(kCompressionQuality));
    element(out, "ImagesToTransfer", "0");
    element(out, "InputSource", !feeder ? "Platen" : both_sides ? "ADFDuplex" : "ADF");
    out += "<sca:InputSize><sca:InputMediaSize>";
    element(out, "Width", std::to_string(width));
    element(out, "Height", std::to_string(height));
    out += "</sca:InputMediaSize></sca:InputSize><sca:MediaSides>";
    media_side(out, "MediaFront", options, width, height);
    // The back side repeats the front's region, colour and resolution.
    if (both_sides) media_side(out, "MediaBack", options, width, height);
    out += "</sca:MediaSides></sca:DocumentParameters></sca:ScanTicket></sca:CreateScanJobRequest>";
    return out;
}

// The job driver passes pages + 1, so numbering starts at 1; page 3 is sent as DocumentName
// "sayfa-3".
std::string retrieve_image_request(const WsdJob& job, std::uint32_t page_number) {
    std::string out = "<sca:RetrieveImageRequest>";
    job_identity(out, job);
    out += "<sca:DocumentDescription>";
    element(out, "DocumentName", "sayfa-" + std::to_string(page_number));
    out += "</sca:DocumentDescription></sca:RetrieveImageRequest>";
    return out;
}

// A cancel carries only the job's id and token, escaped by job_identity.
std::string cancel_job_request(const WsdJob& job) {
    std::string out = "<sca:CancelJobRequest>";
    job_identity(out, job);
    out += "</sca:CancelJobRequest>";
    return out;
}

}  // namespace kavrin::scanner

// Page images of WS-Scan replies. Devices answer RetrieveImage either with an
// MTOM multipart body (the SOAP XML in one part, the image in another) or with
// the JPEG bytes inside a plain body; the extraction below copes with both and
// never decodes base64, which no device we know uses for images.

#include "scanner/ws_scan_image.hpp"

#include <algorithm>
#include <span>
#include <vector>

#include "common/image_codec.hpp"
#include "scanner/soap_xml.hpp"

namespace kavrin::scanner {

namespace {

constexpr std::string_view kJpegStart = "\xFF\xD8\xFF";
constexpr std::string_view kJpegEnd = "\xFF\xD9";
constexpr std::string_view kJpegSoi = "\xFF\xD8";
constexpr std::string_view kHeaderEnd = "\r\n\r\n";
constexpr std::string_view kCrLf = "\r\n";

// A4 in thousandths of an inch, the unit of WS-Scan.
constexpr std::uint64_t kA4WidthMils = 8266;
constexpr std::uint64_t kA4HeightMils = 11690;
// Mils per inch, with half of it for rounding to the nearest pixel.
constexpr std::uint64_t kMilsPerInch = 1000;
constexpr std::uint64_t kRoundHalf = 500;
// The allowance is 2 % of A4: 1000 / 0.02 mils per pixel-inch.
constexpr std::uint64_t kAllowanceDivisor = 50000;
// JPEG quality of a re-encoded page: the size of a device's own output.
constexpr int kFitJpegQuality = 75;

std::uint32_t saturate_u32(std::uint64_t value) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(value, 0xFFFF'FFFFull));
}

}  // namespace

std::optional<std::string_view> find_jpeg_data(std::string_view body) {
    const std::size_t start = body.find(kJpegStart);
    if (start == std::string_view::npos) return std::nullopt;
    // The end marker must lie wholly after the start marker.
    const std::size_t end = body.rfind(kJpegEnd);
    if (end == std::string_view::npos || end < start + kJpegStart.size()) return std::nullopt;
    return body.substr(start, end + kJpegEnd.size() - start);
}

std::optional<std::string> multipart_boundary(std::string_view content_type) {
    std::size_t pos = 0;
    while (pos <= content_type.size()) {
        const std::size_t semi = content_type.find(';', pos);
        const std::size_t stop = semi == std::string_view::npos ? content_type.size() : semi;
        const std::string_view parameter = trim_ascii(content_type.substr(pos, stop - pos));
        if (parameter.size() >= 9 && (parameter.starts_with("boundary") || parameter.starts_with("Boundary")) &&
            parameter[8] == '=') {
            std::string_view value = parameter.substr(9);
            while (!value.empty() && value.front() == '"') value.remove_prefix(1);
            while (!value.empty() && value.back() == '"') value.remove_suffix(1);
            return std::string(value);
        }
        if (semi == std::string_view::npos) break;
        pos = semi + 1;
    }
    return std::nullopt;
}

std::optional<std::string_view> extract_mtom_image(std::string_view content_type, std::string_view body) {
    const auto boundary = multipart_boundary(content_type);
    if (!boundary) return std::nullopt;
    const std::string delimiter = "--" + *boundary;

    std::vector<std::size_t> cuts;
    for (std::size_t at = body.find(delimiter); at != std::string_view::npos;
         at = body.find(delimiter, at + delimiter.size())) {
        cuts.push_back(at);
    }
    for (std::size_t i = 0; i < cuts.size(); ++i) {
        const std::size_t begin = cuts[i] + delimiter.size();
        const std::size_t end = i + 1 < cuts.size() ? cuts[i + 1] : body.size();
        const std::string_view piece = body.substr(begin, end - begin);
        const std::size_t header_end = piece.find(kHeaderEnd);
        if (header_end == std::string_view::npos) continue;
        const std::string headers = ascii_lower(utf8_lossy(piece.substr(0, header_end)));
        std::string_view content = piece.substr(header_end + kHeaderEnd.size());
        if (content.ends_with(kCrLf)) content.remove_suffix(kCrLf.size());
        if (headers.find("base64") != std::string::npos) continue;
        if (headers.find("image/") != std::string::npos) return content;
        if (content.starts_with(kJpegSoi)) return content;
    }
    return find_jpeg_data(body);
}

A4Limits a4_limits(std::uint32_t dpi) {
    const std::uint64_t d = dpi;
    A4Limits limits;
    limits.width = saturate_u32((d * kA4WidthMils + kRoundHalf) / kMilsPerInch);
    limits.height = saturate_u32((d * kA4HeightMils + kRoundHalf) / kMilsPerInch);
    limits.width_allowance = saturate_u32((d * kA4WidthMils + kRoundHalf) / kAllowanceDivisor);
    limits.height_allowance = saturate_u32((d * kA4HeightMils + kRoundHalf) / kAllowanceDivisor);
    return limits;
}

std::vector<std::uint8_t> fit_a4(std::vector<std::uint8_t> bytes, std::uint32_t dpi) {
    const auto decoded = decode_image(bytes);
    if (!decoded) return bytes;
    const RgbImage& page = *decoded;
    const A4Limits a4 = a4_limits(dpi);
    const std::uint64_t width_limit = std::uint64_t{a4.width} + a4.width_allowance;
    const std::uint64_t height_limit = std::uint64_t{a4.height} + a4.height_allowance;
    if (page.width <= width_limit && page.height <= height_limit) return bytes;

    const std::uint32_t width = std::min(page.width, a4.width);
    const std::uint32_t height = std::min(page.height, a4.height);
    if (width == 0 || height == 0) return bytes;
    RgbImage cropped(width, height);
    const std::size_t row_bytes = std::size_t{3} * width;
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* from = page.view().at(0, y);
        std::copy(from, from + row_bytes, cropped.at(0, y));
    }
    auto encoded = encode_jpeg(cropped.view(), kFitJpegQuality);
    if (!encoded) return bytes;
    return std::vector<std::uint8_t>(encoded->begin(), encoded->end());
}

}  // namespace kavrin::scanner

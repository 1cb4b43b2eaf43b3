/*
 * Checks the frame sizes a SANE backend declares and turns one received frame into a BMP file held
 * in memory. frame_layout checks format, depth, width, line count and bytes per line against fixed
 * caps and gives a FrameLayout. frame_byte_limit turns that layout into the most frame bytes worth
 * keeping. frame_to_bmp then writes a top-down 8-bit gray BMP with a palette, or a 24-bit colour
 * BMP, from at most that many bytes, scaling each sample to 8 bits. The last two rely on what
 * frame_layout checked: a nonzero width and a line at least as long as its packed samples.
 */
#include "scanner/wia/sane_frame.hpp"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/image_codec.hpp"

namespace kavrin::scanner::wia {

namespace {

// SANE's frame format codes for gray and single-pass RGB; frame_layout refuses every other format,
// such as the separate red, green and blue frames of three-pass scans.
constexpr int kFrameGray = 0;
constexpr int kFrameRgb = 1;

// Sizes of the BMP file header and the 40-byte info header; the pixel offset and file size below
// are built from them.
constexpr std::uint32_t kBmpFileHeaderBytes = 14;
// Gray output is 8 bits per pixel with 256 palette entries of 4 bytes each.
constexpr std::uint32_t kBmpInfoHeaderBytes = 40;
constexpr std::uint32_t kGrayPaletteBytes = 256 * 4;
// Converts dpi into the pixels per metre a BMP header holds: 300 dpi gives 300 * 39.37 + 0.5 =
// 11811.
constexpr double kInchesPerMetre = 39.3700787;

// Every size refusal is E_INVALIDARG, with the offending value appended to the text.
HrFailure refused(std::string what) { return {E_INVALIDARG, "tarayıcı geçersiz görüntü boyutu bildirdi: " + what}; }

// Low byte first, the byte order BMP fields use; only the low 16 bits of value are written.
void put_u16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// Low half first, so 0x00012345 is written as 45 23 01 00.
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    put_u16(out, value & 0xFFFF);
    put_u16(out, value >> 16);
}

// One sample of line `line` at sample index `index`, scaled to 8 bits. A
// 1-bit sample set is black, as SANE defines line art.
std::uint8_t sample(const FrameLayout& layout, const std::uint8_t* line, std::size_t index) {
    switch (layout.depth) {
        case 1:
            // Samples are packed from the most significant bit: index 10 reads byte 1, bit 5. A
            // set bit gives 0 and a clear bit gives 255.
            return (line[index / 8] >> (7 - index % 8)) & 1 ? 0 : 255;
        case 16: {
            std::uint16_t value;  // host byte order, as SANE sends it
            std::memcpy(&value, line + 2 * index, sizeof value);
            // Only the high byte is kept, so 0xABCD becomes 0xAB.
            return static_cast<std::uint8_t>(value >> 8);
        }
        default:
            // Depth 8: the byte is used as it is.
            return line[index];
    }
}

}  // namespace

HrResult<FrameLayout> frame_layout(const FrameParameters& p) {
    // Only one-pass gray and RGB are accepted; anything else is E_NOTIMPL rather than a size
    // refusal.
    if (p.format != kFrameGray && p.format != kFrameRgb)
        return HrFailure{E_NOTIMPL, "üç geçişli renkli tarama desteklenmiyor"};
    FrameLayout layout;
    layout.channels = p.format == kFrameRgb ? 3 : 1;
    // Depth 8 or 16 in any format, and depth 1 only for gray.
    if (p.depth != 8 && p.depth != 16 && !(p.depth == 1 && layout.channels == 1))
        return HrFailure{E_NOTIMPL, "desteklenmeyen örnek derinliği: " + std::to_string(p.depth)};
    layout.depth = static_cast<std::uint32_t>(p.depth);
    // The width must be 1 to kMaxFrameSide; the check happens before the cast, so negative widths
    // are refused.
    if (p.pixels_per_line < 1 || static_cast<std::uint32_t>(p.pixels_per_line) > kMaxFrameSide)
        return refused("satır başına " + std::to_string(p.pixels_per_line) + " piksel");
    layout.width = static_cast<std::uint32_t>(p.pixels_per_line);
    // A line count of -1 is SANE's unknown length; layout.lines then stays empty and
    // frame_byte_limit picks a cap instead.
    if (p.lines != -1) {
        if (p.lines < 1 || static_cast<std::uint32_t>(p.lines) > kMaxFrameSide)
            return refused(std::to_string(p.lines) + " satır");
        layout.lines = static_cast<std::uint32_t>(p.lines);
        // Multiplied in 64 bits, so two sides near kMaxFrameSide cannot wrap before being compared
        // with the pixel cap.
        if (std::uint64_t{layout.width} * *layout.lines > kMaxDecodedPixels)
            return refused(std::to_string(layout.width) + "x" + std::to_string(*layout.lines) + " piksel");
    }
    // Packed bytes per line, with the bits rounded up: 1001 gray pixels at depth 1 give (1001 + 7)
    // / 8 = 126; 100 RGB pixels at depth 16 give 600.
    const std::uint64_t needed = (std::uint64_t{layout.width} * layout.channels * layout.depth + 7) / 8;
    // The declared line may carry padding of up to kMaxLinePadding bytes beyond the packed
    // samples, but no less than them; a negative value is refused before the cast.
    if (p.bytes_per_line < 0 || static_cast<std::uint64_t>(p.bytes_per_line) < needed ||
        static_cast<std::uint64_t>(p.bytes_per_line) > needed + kMaxLinePadding)
        return refused("satır başına " + std::to_string(p.bytes_per_line) + " bayt");
    layout.bytes_per_line = static_cast<std::uint32_t>(p.bytes_per_line);
    return layout;
}

// A known length keeps lines * bytes_per_line. An unknown one keeps as many lines as both
// kMaxFrameSide and kMaxDecodedPixels allow at this width. Width is never zero here once
// frame_layout has passed it.
std::size_t frame_byte_limit(const FrameLayout& layout) {
    const std::uint64_t lines =
        layout.lines ? *layout.lines : std::min<std::uint64_t>(kMaxFrameSide, kMaxDecodedPixels / layout.width);
    return static_cast<std::size_t>(lines * layout.bytes_per_line);
}

HrResult<std::vector<std::uint8_t>> frame_to_bmp(const FrameLayout& layout, std::span<const std::uint8_t> data,
                                                 std::uint32_t dpi) {
    // Bytes past the limit are ignored, and the integer division on the next line drops a partial
    // last line: 1500 bytes at 600 per line give 2 lines.
    const std::size_t limit = std::min(data.size(), frame_byte_limit(layout));
    const auto lines = static_cast<std::uint32_t>(limit / layout.bytes_per_line);
    // Less than one whole line of data gives no image at all.
    if (lines == 0) return HrFailure{WIA_ERROR_GENERAL_ERROR, "tarayıcı boş bir görüntü gönderdi"};
    const bool gray = layout.channels == 1;
    // Output bytes per row depend only on channels: 1 per pixel for gray, 3 for colour, whatever
    // the input depth.
    const std::uint32_t row_bytes = gray ? layout.width : 3 * layout.width;
    // BMP rows are padded to a multiple of 4 bytes: 101 colour pixels give 303 bytes, padded to
    // 304.
    const std::uint32_t stride = (row_bytes + 3) / 4 * 4;
    // Pixel data starts at 54 for colour and at 1078 for gray, which carries its palette first.
    const std::uint32_t offset = kBmpFileHeaderBytes + kBmpInfoHeaderBytes + (gray ? kGrayPaletteBytes : 0);
    // Computed in 64 bits; the header field below stores it truncated to 32 bits.
    const std::uint64_t file_bytes = offset + std::uint64_t{stride} * lines;
    const auto pixels_per_metre = static_cast<std::uint32_t>(dpi * kInchesPerMetre + 0.5);

    std::vector<std::uint8_t> bmp;
    // Reserving the whole file first keeps the pushes below from reallocating.
    bmp.reserve(static_cast<std::size_t>(file_bytes));
    bmp.push_back('B');
    bmp.push_back('M');
    put_u32(bmp, static_cast<std::uint32_t>(file_bytes));
    // The two 16-bit reserved fields, both zero.
    put_u32(bmp, 0);
    put_u32(bmp, offset);
    put_u32(bmp, kBmpInfoHeaderBytes);
    put_u32(bmp, layout.width);
    // A negative height marks a top-down bitmap, so SANE's first line can be written first without
    // reordering rows.
    put_u32(bmp, static_cast<std::uint32_t>(-static_cast<std::int32_t>(lines)));  // rows from the top
    put_u16(bmp, 1);
    put_u16(bmp, gray ? 8 : 24);
    put_u32(bmp, 0);  // no compression
    // Size of the pixel data, padding included.
    put_u32(bmp, stride * lines);
    put_u32(bmp, pixels_per_metre);
    put_u32(bmp, pixels_per_metre);
    // Number of palette colours used: 256 for gray, none for colour.
    put_u32(bmp, gray ? 256 : 0);
    put_u32(bmp, 0);
    if (gray)
        for (std::uint32_t level = 0; level < 256; ++level) {
            const auto v = static_cast<std::uint8_t>(level);
            bmp.insert(bmp.end(), {v, v, v, 0});
        }
    for (std::uint32_t y = 0; y < lines; ++y) {
        // Input lines are stepped by the declared bytes_per_line, so any backend padding at a
        // line's end is skipped.
        const std::uint8_t* line = data.data() + std::size_t{y} * layout.bytes_per_line;
        for (std::uint32_t x = 0; x < layout.width; ++x) {
            if (gray) {
                bmp.push_back(sample(layout, line, x));
            } else {
                // RGB samples are interleaved, so pixel x starts at sample 3x.
                const std::size_t first = std::size_t{3} * x;
                bmp.push_back(sample(layout, line, first + 2));  // BMP stores blue, green, red
                bmp.push_back(sample(layout, line, first + 1));
                bmp.push_back(sample(layout, line, first));
            }
        }
        // Zero bytes pad the row up to stride.
        bmp.resize(bmp.size() + (stride - row_bytes), 0);
    }
    return bmp;
}

}  // namespace kavrin::scanner::wia

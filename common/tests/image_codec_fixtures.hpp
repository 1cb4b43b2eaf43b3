#pragma once
// Image files made in code for the codec tests: PNG and JPEG written with
// libpng and libjpeg themselves, BMP assembled byte by byte.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/image.hpp"

namespace kavrin::fixtures {

std::span<const std::uint8_t> bytes_of(const std::string& file);
std::span<const std::uint8_t> bytes_of(const std::vector<std::uint8_t>& file);

// A decoded image's pixels as a plain vector, to compare with expected bytes.
inline std::vector<std::uint8_t> plain(const PixelBytes& pixels) { return {pixels.begin(), pixels.end()}; }

// Largest single operator-new request since the watch was made, in bytes. The
// decoders allocate their pixel buffers through operator new, so this shows
// whether a refused image got a buffer before it was refused.
class AllocationWatch {
public:
    AllocationWatch();
    std::size_t largest() const;
};

struct PngFixture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bit_depth = 8;
    int color_type = 0;  // PNG_COLOR_TYPE_*
    bool interlaced = false;
    // Samples row by row, channels interleaved, each at most 2^bit_depth - 1.
    std::vector<std::uint16_t> samples;
    std::vector<std::array<std::uint8_t, 3>> palette;  // RGB
    std::vector<std::uint8_t> palette_alpha;           // tRNS of a palette image
    std::optional<std::array<std::uint16_t, 3>> transparent;  // tRNS of gray (first value) or RGB
};
std::string make_png(const PngFixture& fixture);

enum class JpegKind { Gray, Rgb, CmykAdobe, CmykPlain, Ycck };
struct JpegFixture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    JpegKind kind = JpegKind::Rgb;
    bool progressive = false;
    int quality = 90;
    std::vector<std::uint8_t> samples;  // 1, 3 or 4 per pixel by kind
    int luma_sampling = 2;  // brightness blocks per colour block across and down (the library's default)
    bool fast_dct = false;  // the library's fast integer transform, not its exact one
};
std::string make_jpeg(const JpegFixture& fixture);

struct BmpFixture {
    std::uint32_t header_size = 40;
    std::int64_t width = 0;   // written as 16 bits in a 12-byte header
    std::int64_t height = 0;  // negative: rows stored from the top
    std::uint16_t bit_count = 24;
    std::uint32_t compression = 0;
    std::uint32_t colors_used = 0;                    // written when the header has the field
    std::vector<std::array<std::uint8_t, 3>> palette;  // RGB
    std::vector<std::uint32_t> masks;  // inside a header of 52 bytes or more, else behind it
    std::vector<std::uint8_t> pixels;  // the stored pixel data
    std::optional<std::uint32_t> pixel_offset;  // default: right after the palette
};
std::vector<std::uint8_t> make_bmp(const BmpFixture& fixture);

// Packs values of `bits` bits (1, 2, 4, 8 or 16) into one row as PNG and BMP
// store them: leftmost in the highest bits, 16-bit values big-endian.
std::vector<std::uint8_t> pack_row(const std::vector<std::uint16_t>& values, unsigned bits);

// One JPEG marker segment: its marker byte and the payload after the length.
struct JpegSegment {
    std::uint8_t marker = 0;
    std::vector<std::uint8_t> payload;
};
// The marker segments of a JPEG file up to and including its first SOS.
std::vector<JpegSegment> jpeg_segments(const std::string& file);

}  // namespace kavrin::fixtures

#pragma once
// The parts of the BMP decoder shared by its header reader, its row decoder
// and its run-length decoder. Internal to the image codecs.

#include <array>
#include <cstdint>
#include <span>

#include "common/error.hpp"
#include "common/image.hpp"

namespace kavrin::detail::bmp {

enum class Encoding { Rows, Rle8, Rle4 };

// Palette colours as red, green, blue. Entries the file does not define stay black.
using Palette = std::array<std::array<std::uint8_t, 3>, 256>;

// One colour channel of a 16- or 32-bit pixel: the bits under `mask`, shifted
// down by `shift`, run from 0 to `max` (a run of ones). A zero mask reads 0.
struct Channel {
    std::uint32_t mask = 0;
    unsigned shift = 0;
    std::uint32_t max = 0;
};

// What the headers of a BMP file say about its pixels, checked against the
// file's length for everything before the pixel data.
struct Layout {
    std::uint64_t width = 0;   // at least 1
    std::uint64_t height = 0;  // at least 1
    bool top_down = false;     // rows stored from the top (negative height in the file)
    unsigned bit_count = 0;    // 1, 4, 8, 16, 24 or 32
    Encoding encoding = Encoding::Rows;
    Palette palette{};                 // used for 1, 4 and 8 bits
    std::array<Channel, 3> channels{};  // red, green, blue; used for 16 and 32 bits
    std::uint64_t pixel_offset = 0;    // start of the pixel data, at most the file's length
};

// Reads the file header, any of the info header versions, the bit fields and
// the palette. Errors name what is wrong or unsupported.
Result<Layout> read_layout(std::span<const std::uint8_t> file);

// The 8-bit value of `channel` in `pixel`, rounded to nearest.
inline std::uint8_t channel_value(const Channel& channel, std::uint32_t pixel) {
    if (channel.max == 0) return 0;
    const std::uint64_t value = (pixel & channel.mask) >> channel.shift;
    return static_cast<std::uint8_t>((value * 255 + channel.max / 2) / channel.max);
}

// Ok when the file holds every uncompressed row, each padded to 4 bytes.
Status check_rows_present(std::span<const std::uint8_t> file, const Layout& layout);

// Decodes uncompressed rows into `image` (already width x height), after
// check_rows_present has passed.
Status decode_rows(std::span<const std::uint8_t> file, const Layout& layout, RgbImage& image);

// Decodes RLE8 or RLE4 data into `image` (already width x height). Pixels that
// the data skips keep palette entry 0, which this function paints first.
Status decode_rle(std::span<const std::uint8_t> file, const Layout& layout, RgbImage& image);

// Image row of the n-th stored row.
inline std::uint32_t image_row(const Layout& layout, std::uint64_t stored_row) {
    return static_cast<std::uint32_t>(layout.top_down ? stored_row : layout.height - 1 - stored_row);
}

}  // namespace kavrin::detail::bmp

// Uncompressed BMP rows: palette indexes of 1, 4 or 8 bits, packed 16- and
// 32-bit pixels read through their channel masks, and 24-bit blue-green-red.
// Every stored row is padded to a multiple of 4 bytes.

#include "image_codec_bmp.hpp"

namespace kavrin::detail::bmp {

namespace {

// Rows are padded to a whole number of 32-bit words.
constexpr std::uint64_t kRowAlignBits = 32;

std::uint64_t row_stride(const Layout& layout) {
    return (layout.width * layout.bit_count + kRowAlignBits - 1) / kRowAlignBits * (kRowAlignBits / 8);
}

void decode_indexed_row(const std::uint8_t* row, const Layout& layout, std::uint8_t* out) {
    const unsigned bits = layout.bit_count;
    const unsigned index_mask = (1u << bits) - 1;
    for (std::uint64_t x = 0; x < layout.width; ++x, out += 3) {
        // The leftmost pixel sits in the highest bits of its byte.
        const std::uint64_t bit = x * bits;
        const unsigned shift = 8 - bits - static_cast<unsigned>(bit % 8);
        const unsigned index = (row[bit / 8] >> shift) & index_mask;
        const auto& colour = layout.palette[index];
        out[0] = colour[0];
        out[1] = colour[1];
        out[2] = colour[2];
    }
}

void decode_bgr_row(const std::uint8_t* row, const Layout& layout, std::uint8_t* out) {
    for (std::uint64_t x = 0; x < layout.width; ++x, row += 3, out += 3) {
        out[0] = row[2];
        out[1] = row[1];
        out[2] = row[0];
    }
}

void decode_packed_row(const std::uint8_t* row, const Layout& layout, std::uint8_t* out) {
    const unsigned bytes = layout.bit_count / 8;
    for (std::uint64_t x = 0; x < layout.width; ++x, row += bytes, out += 3) {
        std::uint32_t pixel = 0;
        for (unsigned i = 0; i < bytes; ++i) pixel |= std::uint32_t{row[i]} << (8 * i);
        out[0] = channel_value(layout.channels[0], pixel);
        out[1] = channel_value(layout.channels[1], pixel);
        out[2] = channel_value(layout.channels[2], pixel);
    }
}

}  // namespace

Status check_rows_present(std::span<const std::uint8_t> file, const Layout& layout) {
    // Sides are within the pixel cap here, so the product cannot overflow.
    const std::uint64_t needed = row_stride(layout) * layout.height;
    if (layout.pixel_offset > file.size() || needed > file.size() - layout.pixel_offset) {
        return Error("truncated BMP pixel data");
    }
    return ok_status();
}

Status decode_rows(std::span<const std::uint8_t> file, const Layout& layout, RgbImage& image) {
    Status complete = check_rows_present(file, layout);
    if (!complete) return complete;
    const std::uint64_t stride = row_stride(layout);
    for (std::uint64_t stored = 0; stored < layout.height; ++stored) {
        const std::uint8_t* row = file.data() + layout.pixel_offset + stored * stride;
        std::uint8_t* out = image.at(0, image_row(layout, stored));
        if (layout.bit_count <= 8) {
            decode_indexed_row(row, layout, out);
        } else if (layout.bit_count == 24) {
            decode_bgr_row(row, layout, out);
        } else {
            decode_packed_row(row, layout, out);
        }
    }
    return ok_status();
}

}  // namespace kavrin::detail::bmp

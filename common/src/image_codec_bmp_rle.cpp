// Run-length coded BMP pixels (BI_RLE8 and BI_RLE4).
//
// The data is a series of two-byte codes read from the stored first row:
// a count n > 0 and a value paint n pixels (RLE4 alternates the value's high
// and low nibble); a zero byte followed by 0 ends the row, by 1 ends the
// bitmap, by 2 moves right and up by the next two bytes, and by n >= 3 starts
// n literal pixels padded to an even number of bytes.
//
// Writes outside the image are dropped, never wrapped. Pixels the codes never
// reach keep palette entry 0. The data must end with the end-of-bitmap code:
// running out of bytes before it is an error, as for any truncated file.

#include "image_codec_bmp.hpp"

namespace kavrin::detail::bmp {

namespace {

constexpr std::uint8_t kEscape = 0;
constexpr std::uint8_t kEndOfLine = 0;
constexpr std::uint8_t kEndOfBitmap = 1;
constexpr std::uint8_t kDelta = 2;

class RlePainter {
public:
    RlePainter(const Layout& layout, RgbImage& image) : layout_(layout), image_(image) {}

    void paint(std::uint8_t index) {
        if (x_ < layout_.width && row_ < layout_.height) {
            const auto& colour = layout_.palette[index];
            std::uint8_t* out = image_.at(static_cast<std::uint32_t>(x_), image_row(layout_, row_));
            out[0] = colour[0];
            out[1] = colour[1];
            out[2] = colour[2];
        }
        ++x_;
    }
    void end_line() {
        x_ = 0;
        ++row_;
    }
    // x and row grow by at most 255 per two bytes of data, so they cannot overflow.
    void move(std::uint8_t right, std::uint8_t up) {
        x_ += right;
        row_ += up;
    }

private:
    const Layout& layout_;
    RgbImage& image_;
    std::uint64_t x_ = 0;
    std::uint64_t row_ = 0;  // stored row, counted from the first one in the file
};

}  // namespace

Status decode_rle(std::span<const std::uint8_t> file, const Layout& layout, RgbImage& image) {
    const auto& background = layout.palette[0];
    for (std::size_t i = 0; i < image.pixels.size(); i += 3) {
        image.pixels[i] = background[0];
        image.pixels[i + 1] = background[1];
        image.pixels[i + 2] = background[2];
    }

    const bool four_bit = layout.encoding == Encoding::Rle4;
    const auto nibble_or_byte = [four_bit](std::uint8_t value, std::size_t i) -> std::uint8_t {
        if (!four_bit) return value;
        return static_cast<std::uint8_t>(i % 2 == 0 ? value >> 4 : value & 0x0F);
    };
    const std::span<const std::uint8_t> data = file.subspan(static_cast<std::size_t>(layout.pixel_offset));
    const Error truncated("truncated BMP pixel data");
    RlePainter painter(layout, image);
    std::size_t at = 0;
    while (true) {
        if (data.size() - at < 2) return truncated;
        const std::uint8_t count = data[at];
        const std::uint8_t value = data[at + 1];
        at += 2;
        if (count != kEscape) {
            for (std::size_t i = 0; i < count; ++i) painter.paint(nibble_or_byte(value, i));
            continue;
        }
        if (value == kEndOfBitmap) return ok_status();
        if (value == kEndOfLine) {
            painter.end_line();
        } else if (value == kDelta) {
            if (data.size() - at < 2) return truncated;
            painter.move(data[at], data[at + 1]);
            at += 2;
        } else {
            // Literal run of `value` pixels, padded to a 16-bit boundary.
            const std::size_t length = four_bit ? (std::size_t{value} + 1) / 2 : value;
            const std::size_t padded = length + length % 2;
            if (data.size() - at < padded) return truncated;
            for (std::size_t i = 0; i < value; ++i) {
                painter.paint(nibble_or_byte(data[at + (four_bit ? i / 2 : i)], i));
            }
            at += padded;
        }
    }
}

}  // namespace kavrin::detail::bmp

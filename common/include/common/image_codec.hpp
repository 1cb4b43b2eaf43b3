#pragma once
// Image files in and out of memory: JPEG, PNG and BMP decoding into 8-bit RGB
// pages, baseline JPEG encoding of RGB pages, and the 180-degree turn.
//
// The decoder is chosen by the bytes themselves (their magic numbers), never
// by a file name: imported pages keep their original bytes under a `.jpg`
// name whatever they hold. Every decoder checks the declared size against
// kMaxDecodedPixels before it allocates the pixel buffer, takes the buffer's
// share of the program's pixel budget first (waiting for room, see
// pixel_budget.hpp), and reports corrupt, truncated or hostile input as an
// Error, never by crashing or exiting.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/error.hpp"
#include "common/image.hpp"

namespace kavrin {

// Largest decoded image accepted, in pixels: the largest real scan of an
// answer sheet, A4 at 600 dpi, is 35 Mpx (with a scanner's margins a little
// more); one decoded RGB page then stays under 120 MB. A larger image is no
// sheet, and a few of them read at once would take the machine's memory.
constexpr std::uint64_t kMaxDecodedPixels = 40'000'000;

enum class ImageFormat { Jpeg, Png, Bmp };

// The format named by the first bytes of a file, or none when they name no
// format that decode_image reads.
std::optional<ImageFormat> sniff_image_format(std::span<const std::uint8_t> bytes);

// The refusals a user reads, in Turkish; what a decoder found wrong (libjpeg's
// and libpng's own English messages among them) only follows in parentheses.
inline constexpr std::string_view kNotAnImage = "JPEG, PNG ya da BMP görüntüsü değil";
inline constexpr std::string_view kImageTooLarge = "görüntü çok büyük (en çok 40 milyon piksel)";
static_assert(kMaxDecodedPixels == 40'000'000, "kImageTooLarge states the cap");
inline constexpr std::string_view kImageOutOfMemory = "görüntüyü açmaya bellek yetmedi";

// A decoder's refusal of a file of `format` as the user reads it: the two
// refusals above as they are, anything else "{format} görüntüsü bozuk ya da
// eksik ({decoder text})".
std::string image_failure_text(ImageFormat format, std::string_view decoder_text);

// Decodes a JPEG, PNG or BMP file, chosen by content, into 8-bit RGB: alpha is
// dropped, gray and palette images expanded, 16-bit samples rounded to 8 bits,
// CMYK and YCCK JPEG converted to RGB. A file cut short anywhere is an error.
// Errors carry one short Turkish text: kNotAnImage, or image_failure_text of
// what the decoder found wrong.
Result<RgbImage> decode_image(std::span<const std::uint8_t> bytes);

// Resolution of the two colour components of an encoded JPEG.
enum class JpegChroma {
    // Every component at full resolution: one-pixel coloured marks keep their
    // colour. Pages and images that others read again are written this way.
    Full,
    // Colour at half resolution in both directions (4:2:0), brightness at full
    // resolution: about 40 % less encoding time for pictures that only people
    // look at, whose coloured lines are several pixels wide.
    Halved,
};

// The forward transform of an encoded JPEG.
enum class JpegDct {
    // Exact integer arithmetic: for images that others read again.
    Exact,
    // Faster, with an error that stays well below what a quality under 90
    // takes away: for pictures that only people look at.
    Fast,
};

// Encodes a baseline JFIF JPEG (density 1:1 without unit), YCbCr with the
// colour resolution `chroma`, the standard quantization tables scaled for
// `quality` (1..100; values outside are clamped), the transform `dct` and the
// standard Huffman tables. Width and height must be 1 to 65535 pixels.
Result<std::string> encode_jpeg(RgbView image, int quality, JpegChroma chroma = JpegChroma::Full,
                                JpegDct dct = JpegDct::Exact);

// The image turned by 180 degrees: pixel (x, y) of the result is pixel
// (width - 1 - x, height - 1 - y) of `image`.
RgbImage rotate_180(RgbView image);

}  // namespace kavrin

// The entry points of the image codecs: recognising a file by its first
// bytes, handing it to the decoder of its format, and the 180-degree turn.
// The decoders and the encoder live in their own files, one per format.

#include "common/image_codec.hpp"

#include <algorithm>
#include <array>
#include <new>
#include <stdexcept>
#include <system_error>

#include "common/pixel_budget.hpp"
#include "image_codec_internal.hpp"

namespace kavrin {

namespace {

// Start of interchange, then the first byte of the next marker.
constexpr std::array<std::uint8_t, 3> kJpegMagic = {0xFF, 0xD8, 0xFF};
// The PNG signature, which also catches files mangled by text-mode transfers.
constexpr std::array<std::uint8_t, 8> kPngMagic = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// The BMP file header's type field; a bare DIB without it is not a BMP file.
constexpr std::array<std::uint8_t, 2> kBmpMagic = {'B', 'M'};

template <std::size_t N>
bool starts_with(std::span<const std::uint8_t> bytes, const std::array<std::uint8_t, N>& magic) {
    return bytes.size() >= N && std::equal(magic.begin(), magic.end(), bytes.begin());
}

}  // namespace

namespace detail {

bool fits_pixel_cap(std::uint64_t width, std::uint64_t height) {
    if (width == 0 || height == 0) return true;
    // Division instead of multiplication keeps the test free of overflow.
    return width <= kMaxDecodedPixels && height <= kMaxDecodedPixels / width;
}

bool allocate_image(RgbImage& image, std::uint32_t width, std::uint32_t height) noexcept {
    try {
        // The room first, then the memory: a page waits here while others are read.
        std::shared_ptr<const void> share = decoded_pixel_budget().take(std::uint64_t{width} * height);
        image = RgbImage::unfilled(width, height);
        image.budget_share = std::move(share);
        return true;
    } catch (const std::bad_alloc&) {
        image = RgbImage();
        return false;
    } catch (const std::length_error&) {
        image = RgbImage();
        return false;
    } catch (const std::system_error&) {  // the budget's lock
        image = RgbImage();
        return false;
    }
}

}  // namespace detail

std::optional<ImageFormat> sniff_image_format(std::span<const std::uint8_t> bytes) {
    if (starts_with(bytes, kJpegMagic)) return ImageFormat::Jpeg;
    if (starts_with(bytes, kPngMagic)) return ImageFormat::Png;
    if (starts_with(bytes, kBmpMagic)) return ImageFormat::Bmp;
    return std::nullopt;
}

std::string image_failure_text(ImageFormat format, std::string_view decoder_text) {
    if (decoder_text == kImageTooLarge || decoder_text == kImageOutOfMemory) return std::string(decoder_text);
    const std::string_view name = format == ImageFormat::Jpeg ? "JPEG" : format == ImageFormat::Png ? "PNG" : "BMP";
    return std::string(name) + " görüntüsü bozuk ya da eksik (" + std::string(decoder_text) + ")";
}

Result<RgbImage> decode_image(std::span<const std::uint8_t> bytes) {
    const std::optional<ImageFormat> format = sniff_image_format(bytes);
    if (!format) return Error(kNotAnImage);
    Result<RgbImage> image = Error(kNotAnImage);
    switch (*format) {
        case ImageFormat::Jpeg:
            image = detail::decode_jpeg(bytes);
            break;
        case ImageFormat::Png:
            image = detail::decode_png(bytes);
            break;
        case ImageFormat::Bmp:
            image = detail::decode_bmp(bytes);
            break;
    }
    if (!image) return Error(image_failure_text(*format, image.error().message()));
    return image;
}

RgbImage rotate_180(RgbView image) {
    RgbImage turned = RgbImage::unfilled(image.width, image.height);
    const std::size_t count = std::size_t{image.width} * image.height;
    // Turning by 180 degrees reverses the order of the pixels in memory.
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* from = image.pixels + 3 * (count - 1 - i);
        std::uint8_t* to = turned.pixels.data() + 3 * i;
        to[0] = from[0];
        to[1] = from[1];
        to[2] = from[2];
    }
    return turned;
}

}  // namespace kavrin

#pragma once
// Pieces shared by the image decoders behind decode_image. Not part of the
// public interface: callers go through common/image_codec.hpp.

#include <cstdint>
#include <span>

#include "common/error.hpp"
#include "common/image.hpp"
#include "common/image_codec.hpp"

namespace kavrin::detail {

// The text of every decoder's refusal of an image above kMaxDecodedPixels.
inline constexpr const char* kImageTooLarge = kavrin::kImageTooLarge.data();
// The text when the pixel buffer of an accepted size cannot be allocated.
inline constexpr const char* kOutOfMemory = kavrin::kImageOutOfMemory.data();

// True when a width x height image has at most kMaxDecodedPixels pixels. Free
// of overflow for any two sides up to 2^64 - 1. Empty images are the decoders'
// own concern.
bool fits_pixel_cap(std::uint64_t width, std::uint64_t height);

// Replaces `image` with a width x height image whose pixels are not set: the
// decoder writes every one of them (a decoder that may leave some out fills
// the image first). Returns false, leaving
// `image` empty, when the memory cannot be had. Never throws, so that it may be
// called between setjmp and a library call that can longjmp.
bool allocate_image(RgbImage& image, std::uint32_t width, std::uint32_t height) noexcept;

Result<RgbImage> decode_jpeg(std::span<const std::uint8_t> bytes);
Result<RgbImage> decode_png(std::span<const std::uint8_t> bytes);
Result<RgbImage> decode_bmp(std::span<const std::uint8_t> bytes);

}  // namespace kavrin::detail

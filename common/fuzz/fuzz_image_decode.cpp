// Feeds arbitrary bytes to the image decoders: any input must give an image or
// an error, without crashes, leaks, undefined behaviour or unbounded memory.

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/image_codec.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const kavrin::Result<kavrin::RgbImage> image = kavrin::decode_image(std::span<const std::uint8_t>(data, size));
    if (image) {
        // A decoded image always has its full pixel buffer.
        if (image->pixels.size() != std::size_t{3} * image->width * image->height) __builtin_trap();
    }
    return 0;
}

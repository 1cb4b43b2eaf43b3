// Feeds arbitrary frame parameters and data, as a SANE backend could send
// them, to the local layer's frame checks and BMP conversion: a frame is
// either refused or becomes a BMP that the project's decoder reads back at
// the frame's width with one row per complete line, without crashes or
// allocations beyond the data given.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "common/image_codec.hpp"
#include "scanner/wia/sane_frame.hpp"

namespace {

constexpr std::size_t kHeaderBytes = 14;  // format, depth, then three 32-bit sizes

std::int32_t read_i32(const std::uint8_t* bytes) {
    std::int32_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kavrin::scanner::wia;
    if (size < kHeaderBytes) return 0;
    constexpr std::int32_t kDepths[] = {1, 8, 16, 0, 2, 32};
    FrameParameters parameters;
    parameters.format = data[0] % 5;
    parameters.depth = kDepths[data[1] % 6];
    parameters.bytes_per_line = read_i32(data + 2);
    parameters.pixels_per_line = read_i32(data + 6);
    parameters.lines = read_i32(data + 10);
    auto layout = frame_layout(parameters);
    if (!layout) return 0;
    const std::span<const std::uint8_t> frame(data + kHeaderBytes, size - kHeaderBytes);
    auto bmp = frame_to_bmp(*layout, frame, 300);
    const std::size_t lines = std::min(frame.size(), frame_byte_limit(*layout)) / layout->bytes_per_line;
    if (!bmp) {
        if (lines != 0) __builtin_trap();  // only a frame without one complete line is refused here
        return 0;
    }
    auto image = kavrin::decode_image(*bmp);
    if (!image || image->width != layout->width || image->height != lines) __builtin_trap();
    return 0;
}

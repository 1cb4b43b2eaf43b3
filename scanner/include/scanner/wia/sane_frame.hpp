#pragma once
// One SANE frame as the local layer receives it, checked and turned into the
// BMP file that the WIA transfer hands on. The sizes a backend declares are
// checked before anything is allocated: a frame wider or taller than a JPEG
// can be, larger than a decoded page may be, or with lines shorter than its
// pixels is refused; a frame of unknown height (hand scanners) is read up to
// the same pixel limit.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "helper/hresult.hpp"

namespace kavrin::scanner::wia {

// SANE_Parameters as the backend gave them.
struct FrameParameters {
    int format = 0;  // SANE_FRAME_GRAY 0, SANE_FRAME_RGB 1, single colours 2 to 4
    bool last_frame = true;
    std::int32_t bytes_per_line = 0;
    std::int32_t pixels_per_line = 0;
    std::int32_t lines = 0;  // -1 when unknown
    std::int32_t depth = 0;
};

struct FrameLayout {
    std::uint32_t width = 0;
    std::optional<std::uint32_t> lines;  // none: read until the frame ends
    std::uint32_t bytes_per_line = 0;
    std::uint32_t channels = 1;  // 1 grey, 3 RGB
    std::uint32_t depth = 8;     // bits per sample: 1 (grey only), 8 or 16
    bool operator==(const FrameLayout&) const = default;
};

// A page side may have at most this many pixels: the JPEG limit.
inline constexpr std::uint32_t kMaxFrameSide = 65535;
// Bytes a backend may add after the pixels of a line (alignment, lost pixels).
inline constexpr std::uint32_t kMaxLinePadding = 65536;

// The layout, or E_INVALIDARG / E_NOTIMPL with a Turkish description.
HrResult<FrameLayout> frame_layout(const FrameParameters& parameters);

// The most bytes of this frame that are read: the declared size, or as many
// lines as the pixel limit allows when the height is unknown.
std::size_t frame_byte_limit(const FrameLayout& layout);

// The BMP file (8-bit grey with a grey palette, or 24-bit colour) of the
// complete lines of `data`, with the resolution `dpi`. Fails when not one line
// is complete.
HrResult<std::vector<std::uint8_t>> frame_to_bmp(const FrameLayout& layout, std::span<const std::uint8_t> data,
                                                 std::uint32_t dpi);

}  // namespace kavrin::scanner::wia

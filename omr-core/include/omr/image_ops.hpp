#pragma once
// Pixel-level operations of the mark reader: gray conversion, a mean filter,
// dark connected components in a band of columns, the mean ink of a small
// disc, and the ring of pixels that traces a printed bubble outline with the
// search for the offset where that ring collects the most ink.
//
// Every function is pure and never fails. Positions outside the page are not
// an error: windows are clipped, outside pixels are skipped. Arithmetic on
// fractional positions is single precision; the results are exact to the bit
// and must stay so (the reading decisions depend on them).

#include <cstdint>
#include <span>
#include <vector>

#include "common/f32.hpp"
#include "common/image.hpp"

namespace kavrin::omr {

// The upper median (element floor(n/2) of the ascending order) is one of the
// primitives of the reader; it lives with the other f32 helpers.
using kavrin::upper_median;

// A fractional position on the page, in page pixels.
struct PointF {
    float x = 0.0f;
    float y = 0.0f;

    bool operator==(const PointF&) const = default;
};

// Bounding box of one connected component, inclusive pixel bounds, with the
// number of pixels of the component.
struct MarkBox {
    std::uint32_t x0 = 0;
    std::uint32_t y0 = 0;
    std::uint32_t x1 = 0;
    std::uint32_t y1 = 0;
    std::uint32_t area = 0;

    std::uint32_t width() const { return x1 - x0 + 1; }
    std::uint32_t height() const { return y1 - y0 + 1; }
    // Whether the page's left edge cut the mark: its box begins on the page's first column.
    bool cut_by_left_edge() const { return x0 == 0; }
    // The position every consumer uses for a mark: the sums are taken in
    // integers and only then halved in f32.
    PointF centre() const {
        return {static_cast<float>(x0 + x1) * 0.5f, static_cast<float>(y0 + y1) * 0.5f};
    }

    bool operator==(const MarkBox&) const = default;
};

// An integer displacement (dx, dy) in page pixels.
struct PixelOffset {
    std::int32_t dx = 0;
    std::int32_t dy = 0;

    bool operator==(const PixelOffset&) const = default;
};

// Gray value of one pixel: (299 R + 587 G + 114 B) / 1000, truncated.
constexpr std::uint8_t gray_of(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return static_cast<std::uint8_t>((299u * red + 587u * green + 114u * blue) / 1000u);
}

// The ink of one pixel (255 less its red); a place off the page reads as
// paper, so that samples around a bubble at the page's edge find no stroke
// there.
inline int ink_at_or_paper(RgbView page, std::int64_t x, std::int64_t y) {
    constexpr int kWhite = 255;
    if (x < 0 || y < 0 || x >= std::int64_t{page.width} || y >= std::int64_t{page.height}) return 0;
    return kWhite - page.at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y))[0];
}

// The gray map of a page, one byte per pixel in the page's order.
ByteMap to_gray(RgbView page);

// Mean of every pixel's (2n + 1) x (2n + 1) neighbourhood, clipped to the map
// (only pixels inside count), truncated. Cost per pixel does not depend on n.
ByteMap box_blur(const ByteMap& gray, std::uint32_t n);

// The 4-connected components of pixels whose value is exactly 1, looking only
// at the columns [start, end): components are cut at the band's edges. Listed
// in the raster order of their first pixel. An `end` beyond the map's width is
// taken as the width.
std::vector<MarkBox> find_components(const ByteMap& mask, std::uint32_t start, std::uint32_t end);

// Mean ink (255 - red) of the pixels of the page within distance r of the
// pixel (x, y) truncated toward zero; 0 when no such pixel lies on the page.
float disc_ink(RgbView page, float x, float y, float r);

// The rows of a disc of radius r as disc_ink finds them, found once for the
// many discs of a sheet measured with one radius: per row (dy from -reach to
// reach) the half-width of its run, or -1 where the row holds none. Left
// empty for a disc wider than any ring a reading builds: disc_ink then finds
// its rows as it goes.
struct DiscRows {
    float radius = 0.0f;
    std::int64_t reach = -1;
    std::vector<std::int64_t> half;
};
DiscRows disc_rows(float r);
// Exactly disc_ink(page, x, y, rows.radius).
float disc_ink(RgbView page, float x, float y, const DiscRows& rows);

// The largest ring radius (page pixels) that ring_offsets builds: the largest
// bubble radius a package may declare (400 reference pixels) at the largest
// scale alignment accepts (8), which reading and alignment check when they are
// compiled. Building a ring costs the square of its radius, searching with it
// its radius per position: a larger one traces no bubble.
inline constexpr float kMaxRingRadius = 3200.0f;

// The offsets whose distance from the centre lies in [R - 2, R + 1.5]: an
// annulus that straddles a printed outline of radius R. Rows from the top,
// each row from the left. No offsets for a radius beyond kMaxRingRadius (or
// NaN): such a ring traces no bubble.
std::vector<PixelOffset> ring_offsets(float radius);

// The offsets within distance r of the centre (a disc's pixels), rows from
// the top, each row from the left.
std::vector<PixelOffset> disc_offsets(float radius);

// The rectangle of offsets that a ring covers, bounds inclusive; all 0 for an
// empty ring. A centre whose rectangle lies on the map has its whole ring on it.
struct RingReach {
    std::int64_t dx_min = 0;
    std::int64_t dx_max = 0;
    std::int64_t dy_min = 0;
    std::int64_t dy_max = 0;

    bool operator==(const RingReach&) const = default;
};
RingReach ring_reach(std::span<const PixelOffset> ring);

// Sum of the ink under the ring centred on (cx, cy); offsets that fall outside
// the map add nothing.
std::uint32_t ring_sum(std::span<const PixelOffset> ring, const ByteMap& ink, std::int32_t cx, std::int32_t cy);

// The offset from the rounded point (x, y) at which the ring collects the most
// ink: a coarse search over the square of half-width n, then one refining pass
// over the 3 x 3 square around the best position. Ties keep the first position
// visited; (0, 0) when nothing collects ink. Allocates nothing.
PixelOffset ring_search(std::span<const PixelOffset> ring, const ByteMap& ink, float x, float y, std::int32_t n);

}  // namespace kavrin::omr

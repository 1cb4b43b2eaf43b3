#pragma once
// Whether a ring laid over a page shows ink on both of its sides. A printed
// ring puts its stroke under the ring's left half and under its right half;
// a straight line the ring only touches with one side (a frame's line beside
// a column whose rings are gone) makes the whole ring peak as sharply
// across, but leaves the other half on bare paper, as light as inside it.

#include <cstdint>
#include <span>
#include <vector>

#include "omr/image_ops.hpp"
#include "omr/ring_window.hpp"

namespace kavrin::omr {

// How much darker than the disc inside the ring each half of it, left and
// right of its centre, lies: mean ink per pixel of the half less that of
// the disc.
struct SideInk {
    float left = 0.0f;
    float right = 0.0f;
};

// Whether both halves lie darker than the disc inside, the lighter by at
// least a third of the darker: a frame's line beside a printed ring adds to
// one side, as much as the stroke there at most; a line the ring only
// touches leaves the other side as light as the paper inside.
bool ink_on_both_sides(const SideInk& sides);

// The halves of a ring's pixel offsets, and the disc inside it, summed over an ink map.
class RingSides {
public:
    RingSides(std::span<const PixelOffset> ring, std::span<const PixelOffset> disc);
    SideInk ink(const ByteMap& ink, std::int32_t x, std::int32_t y) const;

private:
    std::vector<PixelOffset> left_offsets_;
    std::vector<PixelOffset> right_offsets_;
    std::vector<PixelOffset> disc_offsets_;
    RingWindow left_;
    RingWindow right_;
    RingWindow disc_;
};

}  // namespace kavrin::omr

#pragma once
// The shape of the ink in a bubble: a filled disc, as a student fills a
// bubble, or a piece of one (a half disc, a tick, a smudge, a dot, a mark
// half erased) that the user could not judge either.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/image.hpp"

namespace kavrin::omr {

struct MarkShape {
    float cover = 0.0f;         // share of the disc around the ink's own centre that is inked
    float least_sector = 0.0f;  // the same share in the emptiest of its sectors
    // Ink leaves the bubble past its ring on two opposite sides, as the
    // strokes of a cross or a line drawn through the bubble do and a fill does
    // not; looked for on a filled disc alone.
    bool struck_through = false;
};

// Judges the marks of bubbles of one page radius. A pixel is inked when it
// lies nearer the mark's own darkness (read in the middle of the bubble) than
// the paper's (read around it, past the printed ring), so that light and dark
// pencil, grey and white paper are judged alike. The judged disc lies inside
// a full mark and clear of the printed ring. Where it sees no filled disc at
// the placement it follows the ink to the ink's own centre, never farther
// than a radius from the placement: a placement off a ring that the print
// lost still judges the mark, not its surroundings. Past the ring it looks
// for strokes that cross the bubble: ink on two opposite sides of a circle
// around the placement, where a fill inside its ring leaves only paper.
// The disc is sampled on a grid of a fixed number of points across, so a
// judgement costs the same at every resolution.
class MarkJudge {
public:
    explicit MarkJudge(float radius);

    // The shape of the ink of the bubble placed at (x, y); no ink (all 0)
    // where nothing stands out of the paper.
    MarkShape shape(RgbView page, float x, float y) const;

    static constexpr std::size_t kSectors = 8;

private:
    struct Sample {
        std::int32_t dx;
        std::int32_t dy;
        std::uint8_t sector;
        bool middle;  // within the disc the mark's darkness is read from
    };
    MarkShape shares(const std::array<std::uint32_t, kSectors>& inked) const;
    // Whether ink of at least `cut` lies on opposite sides of a circle past the ring around (x0, y0).
    bool struck_through(RgbView page, std::int64_t x0, std::int64_t y0, int cut) const;

    std::vector<Sample> disc_;
    std::array<std::uint32_t, kSectors> sector_samples_{};
    std::vector<Sample> paper_;
    std::vector<Sample> beyond_;  // circles past the printed ring, each in turn order
    std::size_t middle_count_ = 0;
    std::int32_t reach_ = 0;  // farthest the judged disc follows the ink, page pixels
};

// Whether the shape is a mark a person reads as an answer: a filled disc
// that is not struck through.
bool answer_mark(const MarkShape& shape);

// Whether ink of this shape is a filled disc. A full mark covers the judged
// disc nearly whole and evenly; half a disc covers at most about four fifths
// of it, a tick or a smudge far less, and each leaves some sector nearly bare.
bool filled_disc(const MarkShape& shape);

}  // namespace kavrin::omr

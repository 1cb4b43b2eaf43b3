#pragma once
// The shape of the ink in a bubble: a filled disc, as a student fills a
// bubble, or a piece of one (a half disc, a tick, a smudge, a dot, a mark
// half erased) that the user could not judge either.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/image.hpp"
#include "omr/image_ops.hpp"

namespace kavrin::omr {

struct MarkShape {
    float cover = 0.0f;         // share of the disc around the ink's own centre that is inked
    float least_sector = 0.0f;  // the same share in the emptiest of its sectors
    // Narrow strokes of ink run out of the fill past its ring on two sides,
    // as the strokes of a cross or a line drawn through the bubble do and a
    // fill does not; looked for on a filled disc alone.
    bool struck_through = false;
    // Judged at the placement on a filled disc alone: the mean ink (above the
    // paper) of the disc's lighter half as a share of its darker half's, over
    // the halves cut along the sectors' edges (1 elsewhere), and the share of
    // the disc whose ink lies well between the paper's and the fill's, as an
    // eraser's grey shadow does, and the share as clear as the paper (0
    // elsewhere).
    float halves_balance = 1.0f;
    float shadow = 0.0f;
    float clear = 0.0f;
    // Judged at the placement on a filled disc whose halves are uneven:
    // whether its ink ends along a straight edge, as an eraser's, rather than
    // a round one, as a fill's put off its ring.
    bool straight_edge = false;
    // Judged on a filled disc that is neither struck through nor half rubbed
    // out: whether a straight line across the disc holds ink that stands
    // above the ink beside it (at the same distance from the middle) along
    // nearly all of it, on both sides of the middle. A stroke drawn across a
    // fill in a darker hand is such a line; a fill, even or grained, has
    // none, and a letter printed under a light fill is too short for one.
    bool stroke_across = false;
    // Judged where no stroke_across is seen: whether two straight lines
    // across the disc at about a right angle each stand above the ink beside
    // them along nearly all of their length, by less than one alone must. A
    // cross as dark as the fill under it leaves such a seam along each of its
    // strokes; a fill's grain raises one line by chance, two crossing ones
    // together far more rarely.
    bool strokes_crossing = false;
};

// The rays and steps along each that follow strokes out of a fill.
inline constexpr std::size_t kArmRays = 48;
inline constexpr std::size_t kArmSteps = 19;

// Judges the marks of bubbles of one page radius. A pixel is inked when it
// lies nearer the mark's own darkness (read in the middle of the bubble) than
// the paper's (read around it, past the printed ring), so that light and dark
// pencil, grey and white paper are judged alike. The judged disc lies inside
// a full mark and clear of the printed ring. Where it sees no filled disc at
// the placement it follows the ink to the ink's own centre, never farther
// than a radius from the placement: a placement off a ring that the print
// lost still judges the mark, not its surroundings. On a filled disc it
// follows the ink along rays from the middle outwards: a fill and its ring
// end at about the same distance on every ray, while the strokes of a cross
// drawn over it run on, past the ring, along a few narrow bundles of rays.
// The disc is sampled on a grid of a fixed number of points across, so a
// judgement costs the same at every resolution.
class MarkJudge {
public:
    explicit MarkJudge(float radius);
    // The same judge, with the byte offsets of its ray and line samples made
    // once for pages `page_width` pixels wide: the judgements on such a page
    // then read each sample at its offset rather than computing its address.
    // The judgements are the same on every page.
    MarkJudge(float radius, std::uint32_t page_width);

    // The shape of the ink of the bubble placed at (x, y); no ink (all 0)
    // where nothing stands out of the paper. `others` are the page positions
    // of the bubbles printed around it: their rings and marks are no strokes
    // leaving this bubble, so rays stop where they reach them.
    MarkShape shape(RgbView page, float x, float y, std::span<const PointF> others = {}) const;

    static constexpr std::size_t kSectors = 8;

private:
    struct Sample {
        std::int32_t dx;
        std::int32_t dy;
        std::uint8_t sector;
        bool middle;  // within the disc the mark's darkness is read from
    };
    MarkShape shares(const std::array<std::uint32_t, kSectors>& inked) const;
    // A straight line of the page's own that runs through the bubble and on
    // far past it on both sides: its direction (radians) and a point of it,
    // page pixels from the bubble's middle.
    struct PageLine {
        float angle;
        float x;
        float y;
    };
    // The ink along each ray outwards (kWhite where a bubble around stopped
    // it), and the step at which a bubble around stopped each ray (0: none did).
    struct RayInks {
        std::array<std::array<std::uint8_t, kArmSteps>, kArmRays> inks{};
        std::array<std::size_t, kArmRays> stopped{};
    };
    // Whether ink runs out from (x0, y0) past the ring along two strokes, the
    // rays stopping short of the rings of `others`: ink nearer the mark's
    // (`mark`) than the paper's (`paper`), or a fainter arm standing above
    // the ink beside it. A line of the page's own through the bubble is
    // taken off first (set in `lines`).
    // Sets `ends_on_ring`: the rays along which a stroke's end reaches the ring (see ends_at_ring).
    bool struck_through(RgbView page, std::int64_t x0, std::int64_t y0, int paper, int mark,
                        std::span<const PointF> others, std::vector<bool>& ends_on_ring,
                        std::vector<PageLine>& lines) const;
    // The same judged on the inks along the rays; sets `leaving`: the rays
    // whose ink or arm runs out past the ring, and `cornered_arms` where two
    // arms past the ring at about a right angle, one of them at full
    // darkness, crossed it out: a shade taken off later does not undo that.
    bool crossed_on_rays(const RayInks& rays, int paper, int mark, std::vector<bool>& ends_on_ring,
                         std::array<bool, kArmRays>& leaving, bool& cornered_arms) const;
    // The lines of the page's own through the bubble at (x0, y0) that leave
    // it along one of the rays `from`: each stands above the ink beside it
    // along most of its length on both sides, far past where a hand's
    // stroke across the bubble ends, as a copier's streak or a ruled line
    // does. A mark of `contrast` with the paper of ink `paper`.
    std::vector<PageLine> page_lines(RgbView page, std::int64_t x0, std::int64_t y0, int paper, int contrast,
                                     const std::array<bool, kArmRays>& from) const;
    // The ink beside the lines at the sample (dx, dy) from (x0, y0), the
    // lighter side's, where the sample lies on one of them; none elsewhere.
    std::optional<int> ink_beside_lines(RgbView page, std::int64_t x0, std::int64_t y0, std::int32_t dx,
                                        std::int32_t dy, std::span<const PageLine> lines) const;

    // Whether the stubs that strokes leave between the fill and the ring,
    // darker on the ring than its print, lie as a cross's (see
    // stubs_crossing), from the ink along the rays and the runs of the fill
    // (as struck_through reads them), the typical edge of the fill, and the
    // paper's and the mark's ink.
    bool stubbed_cross(const std::array<std::array<std::uint8_t, kArmSteps>, kArmRays>& inks,
                       std::span<const std::size_t> runs, std::span<const std::size_t> unbroken,
                       std::span<const std::size_t> stopped, std::size_t edge, int paper, int mark) const;
    // Sets the halves' balance, the grey shadow and the clear paper of `shape` from the
    // judged disc at the placement (x0, y0) on paper of ink `paper`.
    void judge_halves(RgbView page, std::int64_t x0, std::int64_t y0, int paper, MarkShape& shape) const;
    // Sets the straight edge of `shape` from the judged disc at the placement
    // (x0, y0) on paper of ink `paper`.
    void judge_erased_edge(RgbView page, std::int64_t x0, std::int64_t y0, int paper, MarkShape& shape) const;
    std::vector<Sample> disc_;
    std::array<std::uint32_t, kSectors> sector_samples_{};
    std::vector<Sample> paper_;
    std::vector<Sample> rays_;  // steps outwards along each ray, the rays in turn order
    // The ray samples as the test for a bubble around reads them, made once
    // rather than at every step of every bubble: the offsets as floats and
    // the squared distance from the centre.
    struct RayPoint {
        float x;
        float y;
        float own;
    };
    std::vector<RayPoint> ray_points_;  // parallel to rays_
    // Where made (page_width_ > 0), for a page that wide: each ray sample's
    // byte offset from its ray's first sample, and each line sample's from
    // the bubble's middle.
    std::uint32_t page_width_ = 0;
    std::vector<std::ptrdiff_t> ray_offsets_;    // parallel to rays_
    std::vector<std::ptrdiff_t> polar_offsets_;  // parallel to polar_
    // Whether a straight stroke crosses the disc, from the polar samples
    // around (x0, y0), of a mark of `contrast` with the paper; sets
    // `stroke_across`, or where none is seen `strokes_crossing`.
    // A line whose two ends lie among `ends_on_ring` needs to rise less.
    // Lines along one of the page's own `lines` are no strokes.
    void judge_lines(RgbView page, std::int64_t x0, std::int64_t y0, int contrast, const std::vector<bool>& ends_on_ring,
                     std::span<const PageLine> lines, MarkShape& shape) const;
    // Samples on circles around the middle, the circles in turn for each
    // angle, the angles in turn order; and the samples of the lines across
    // the disc, one line per offset from the middle, each line's samples on
    // either side in turn.
    struct LineStep {
        std::uint32_t at;  // the sample's circle (laid out twice round) plus its turn from the line's direction
        bool far;          // on the far side of the middle
    };
    std::vector<Sample> polar_;
    std::int32_t polar_reach_ = 0;  // farthest a polar sample lies from the middle along x or y
    std::vector<std::uint16_t> beside_;  // per circle: the turn (in angles) to the samples beside
    std::vector<LineStep> line_steps_;
    // Per side of a line (near, far): the least and the most turn (polar
    // angles) from its direction of its samples on the circles tried first.
    std::array<std::array<std::int32_t, 2>, 2> tried_turns_{};
    std::size_t middle_count_ = 0;
    std::int32_t reach_ = 0;  // farthest the judged disc follows the ink, page pixels
    float radius_ = 0.0f;
};

// The steps (of 1 / steps_per_radius of the radius, counted from where the
// rays start) that a stroke's end runs along a ray at the least: past the
// ring as printed, well past `edge` (the steps that the fill and its printed
// ring reach on most rays) and past `ring_outer` (where three rays in four
// that pass the ring find its last ink; 0 where none was found).
float stroke_end_least(std::size_t edge, std::size_t ring_outer, float steps_per_radius);

// Whether the runs of ink along rays from a bubble's middle (in steps of
// 1 / steps_per_radius of the radius, the rays in turn order) hold two
// strokes leaving the fill: narrow bundles of rays, apart from each other,
// whose ink runs as far as stroke_end_least asks.
bool crossing_strokes(std::span<const std::size_t> runs, std::size_t edge, float steps_per_radius,
                      std::size_t ring_outer = 0);

// Whether the runs of ink along rays (as for crossing_strokes) hold the two
// ends of a stroke drawn through the bubble: narrow bundles of rays on
// opposite sides of it (give or take the slant of a stroke that misses the
// middle), each of whose rays runs `least` steps at least. A fill's edge is
// no line: where it bulges towards its ring, the bulge lies on one side.
bool line_through(std::span<const std::size_t> runs, std::size_t least);

// How many strokes drawn through the bubble the runs of ink along rays (as
// for line_through) hold, each by its two ends on opposite sides: strokes
// whose directions lie a few rays apart are one.
std::size_t lines_through(std::span<const std::size_t> runs, std::size_t least);

// How many lines (as lines_through counts them) run from an end whose
// `reach` reaches `least` to the other side of the bubble, where the ray
// either reaches `least` too or ends `hidden` (a stub on the ring whose ray a
// bubble around stopped).
std::size_t lines_to_hidden_ends(std::span<const std::size_t> reach, const std::vector<bool>& hidden, std::size_t least);

// How many strokes' ends the runs of ink along rays (as for line_through) hold.
std::size_t stroke_end_count(std::span<const std::size_t> runs, std::size_t least);

// Whether the rays (in turn order) that end a stroke past the ring (`past`)
// or on it (`on_ring`) hold two narrow bundles about a quarter turn apart,
// one of them past the ring: one end of each of a cross's strokes. Ends on
// the ring alone are not enough: where a fill and its ring lie a pixel
// apart, the pixels' grid bridges that gap in every eighth of the turn.
bool ends_at_right_angle(const std::vector<bool>& past, const std::vector<bool>& on_ring);

// Whether the directions of lines across a bubble (over half a turn, in turn
// order), each given by the fewest of its `per_side` samples per side that
// stay low as a crossing stroke's on the weaker side, hold one line that
// rises nearly everywhere and another at about a right angle to it that
// rises along most of its length: a cross whose second stroke is the fainter.
bool steady_line_crossed(std::span<const std::uint8_t> fewest_low, std::size_t per_side);

// Whether the rays (in turn order) that end a stub of a stroke on the ring
// hold a cross's: two narrow bundles on opposite sides of the bubble (a
// stroke's two stubs) and a third about a quarter turn from them (the other
// stroke's, whose other stub a fill's bulge may hide).
bool stubs_crossing(const std::vector<bool>& ends);

// Which of the rays (as for crossing_strokes) end a stroke on the ring: its
// run without a break (`unbroken`: the runs up to their first gap) reaches
// `least` steps, and stands well above the runs some way round on either side.
std::vector<bool> ends_at_ring(std::span<const std::size_t> runs, std::span<const std::size_t> unbroken,
                               std::size_t least);

// Whether the directions of lines across a bubble (over half a turn, in turn
// order: a line's direction repeats after it) hold two that are set, at
// about a right angle to each other, as the strokes of an X or a + lie.
bool lines_at_right_angle(std::span<const bool> directions);

// Rays round on either side whose ink a stroke's arm stands above: from
// some 0.26 to 0.52 radii at the ring, clear of a pen stroke's half width, and
// wide enough that a grey ring whose pixels fall unevenly on the rays shows
// a dark patch among them.
inline constexpr std::size_t kArmBesideFrom = 2;
inline constexpr std::size_t kArmBesideTo = 4;

// How far (steps) each ray runs along a stroke's arm: from its step `from`
// (where the fill ends) outwards, the ink of `inks` (per ray, per step)
// stands at least `least` above the ink of the rays kArmBeside round on
// either side, bridging a gap of a step; never past the ray's `stopped` step
// (0: not stopped). A fill's edge, its ring and a shade run alike round the
// bubble and stand above nothing; a narrow stroke stands above the paper.
std::array<std::size_t, kArmRays> arm_ends(const std::array<std::array<std::uint8_t, kArmSteps>, kArmRays>& inks,
                                           std::span<const std::size_t> from, std::span<const std::size_t> stopped,
                                           int least);

// Past `from` (where the fill and its ring end on most rays), cuts each run
// of ink along a ray (`runs`, and `unbroken` likewise) back to its last step
// whose ink of `inks` stands at least `least` above the ring's own ink at the
// same distance, the median over the rays not `stopped` before it, bridging
// a gap of a step. A pencil's grey halo darkens the ring all round a little
// past the cut; a stroke's end stands out on a few rays only.
void trim_runs_to_ring_ink(const std::array<std::array<std::uint8_t, kArmSteps>, kArmRays>& inks,
                           const std::array<std::size_t, kArmRays>& stopped, std::size_t from, int least,
                           std::array<std::size_t, kArmRays>& runs, std::array<std::size_t, kArmRays>& unbroken);

// The mean ink of the lighter half of a disc as a share of the darker half's,
// over the halves of consecutive sectors (of an even number, in turn order),
// from the ink summed per sector and the samples per sector; 1 where the
// disc holds no ink.
float halves_balance(std::span<const std::uint64_t> sector_ink, std::span<const std::uint32_t> sector_samples);
// Whether the shape is a mark a person reads as an answer: a filled disc
// that is not struck through and not half rubbed out.
bool answer_mark(const MarkShape& shape);
// Whether a straight stroke darker than the fill crosses a filled disc from
// the middle to the ring on both sides, or two fainter ones cross it at
// about a right angle: a fill crossed out with strokes that end on its ring
// or short of it.
bool stroked_across(const MarkShape& shape);
// Whether a filled disc keeps one half far lighter than the other, and a
// grey shadow over part of it or a straight edge across it, or halves nearly
// even with both a plain grey shadow and paper rubbed clear: what an eraser
// leaves of a fill it took in part.
bool half_erased(const MarkShape& shape);

// Whether ink of this shape is a filled disc. A full mark covers the judged
// disc nearly whole and evenly; half a disc covers at most about four fifths
// of it, a tick or a smudge far less, and each leaves some sector nearly bare.
bool filled_disc(const MarkShape& shape);

}  // namespace kavrin::omr

#pragma once
// Alignment of a scanned page to a template: the page's timing marks are
// paired with the template's marks, which gives the scales between reference
// pixels and page pixels and the relative tilt of the two mark columns. Any
// template point is then carried to the page through that pairing, and the
// fit of the template's printed bubble outlines on the page can be measured.
//
// Every function is pure. Arithmetic is single precision in a fixed order; the
// results are exact to the bit and must stay so (the reading decisions and the
// form identification depend on them).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "common/error.hpp"
#include "common/image.hpp"
#include "omr/form_package.hpp"
#include "omr/image_ops.hpp"
#include "omr/ring_window.hpp"
#include "omr/timing_marks.hpp"

namespace kavrin::omr {

// The page input of alignment and reading.
// `rgb` is a view: the decoded page must outlive the PreparedScan built from it.
struct PreparedScan {
    ByteMap ink;          // 255 - gray of every pixel; dark print has high ink
    TimingColumn timing;  // the timing marks found on the page
    RgbView rgb;          // the page itself (not owned); its size is the page size
};

// One template mark matched with one mark of the page.
struct MarkPair {
    float template_y = 0.0f;  // template mark y * g
    float scan_y = 0.0f;      // y of the centre of the matched page mark
    float x_offset = 0.0f;    // x of that centre - s * template mark x
    float template_x = 0.0f;  // s * template mark x
    // The page mark is a faint one found beyond the column's end, too faint
    // for detection: it is no mark of the page's column, its place is the
    // pitch's continuation of the column.
    bool faint = false;

    bool operator==(const MarkPair&) const = default;
};

// The correspondence between a template's marks and a page's marks. A map
// returned by match_marks or align_marks holds at least five pairs, ascending
// in template_y.
struct MarkMap {
    std::vector<MarkPair> pairs;  // in the order of the template's marks
    float rel_slope = 0.0f;       // page column slope - template column slope (x per unit of y)
    float g = 0.0f;               // page width / template ref_width
    float s = 0.0f;               // reference pixels to page pixels: g * vertical ratio
    bool fallback = false;        // the map came from the fallback hypothesis of align_marks

    bool operator==(const MarkMap&) const = default;
};

// Which end of the two mark columns is taken as lined up.
enum class Anchor { First, Last };

// Detects the page's timing marks and builds its ink map. Fails with the
// error of detect_timing_marks, unchanged. `page` must outlive the result.
Result<PreparedScan> prepare_scan(RgbView page);

// Bounds of a map's width ratio g and scale s (page pixels per reference
// pixel). A 300 dpi reference page scanned at anything from 37.5 to 2400 dpi
// stays within them, well beyond the 75 to 1200 dpi that scanners offer. A
// hypothesis outside them pairs marks that only look alike (a template whose
// marks lie a fraction of a pixel apart stretches onto any column), and the
// rings and searches it would ask of reading grow without bound.
inline constexpr float kMinMapScale = 1.0f / 8.0f;
inline constexpr float kMaxMapScale = 8.0f;

// Whether g and s both lie within [kMinMapScale, kMaxMapScale]; NaN does not.
bool sane_map_scale(float g, float s);

// One alignment hypothesis: pairs the template's marks with the page's marks
// under the given anchor and vertical ratio (none: the ratio of the two mark
// spans). Fails with "taramada yeterli zamanlama işareti yok" (fewer than five
// page marks) or "zamanlama işaretleri şablonla eşleşmedi" (a width ratio or
// scale that is not sane_map_scale, or four pairs or fewer). The map's
// fallback flag is false.
Result<MarkMap> match_marks(const Template& tmpl, const TimingColumn& timing, std::uint32_t page_width,
                            Anchor anchor, std::optional<float> ratio);

// Chooses among the hypotheses that the page's marks allow (marks faded to
// faint bars at the column's ends, marks cut off at the bottom or the top of
// the page) and returns the best map, whose g and s
// are therefore sane. When that map's pairing is not certain and the page's
// column holds a few marks more than the template's, the column without some
// of its end marks is tried: a span pairing of both columns whole, one to
// one, is taken instead. Fails with "zamanlama işaretleri şablonla eşleşmedi"
// when no hypothesis gave a map.
Result<MarkMap> align_marks(const PreparedScan& scan, const Template& tmpl);

// Whether a map pairs the page's marks certainly: it is no fallback map, no
// page mark serves two template marks, and every page mark between the first
// and the last paired one is paired (faint pairs, which lie beyond the page's
// column, aside). A page read on an uncertain pairing is
// flagged, and a form aligned so scores as a fallback map does.
bool certain_pairing(const MarkMap& map, const TimingColumn& timing);

// Position on the page of the template point (x, y), reference pixels. The
// map must hold at least two pairs.
PointF map_point(const MarkMap& map, float x, float y);

// What bubble_alignment_score needs besides the bubble. Built once for many
// bubbles of one page, template and map (the ring offsets are the costly part);
// it refers to the scan and the map, which must outlive it. Its search keeps
// scratch room that every bubble reuses, so one context serves one thread at
// a time.
struct AlignmentContext {
    const PreparedScan& scan;
    const MarkMap& map;
    std::vector<PixelOffset> ring;  // ring_offsets of the template radius * s
    std::int32_t half_width = 0;    // ring search half-width: round(4 * s)
    std::int32_t diagonal = 0;      // distance of the four blank-paper probes: round(1.25 * radius * s)
    RingWindow search;              // the ring search with this ring and half-width
};

AlignmentContext make_alignment_context(const PreparedScan& scan, const Template& tmpl, const MarkMap& map);

// How clearly a printed bubble outline lies where the map puts the bubble:
// mean ring ink on the best nearby outline position minus the mean ring ink
// of four diagonal neighbours (-255 to 255; high on a printed outline).
float bubble_alignment_score(const AlignmentContext& context, const Bubble& bubble);

// The alignment value of the template's bubbles at flat positions 0, step,
// 2 step, ... over all fields in order (a step of 0 acts as 1), in visiting order.
std::vector<float> alignment_quality(const PreparedScan& scan, const Template& tmpl, const MarkMap& map,
                                     std::uint32_t step);

// How many values alignment_quality gives for this step.
std::size_t alignment_value_count(const Template& tmpl, std::uint32_t step);

// The values of alignment_quality from its `first` one on, in its order, handed
// one by one to `take` until it returns false.
void visit_alignment_values(const PreparedScan& scan, const Template& tmpl, const MarkMap& map, std::uint32_t step,
                            std::size_t first, const std::function<bool(float)>& take);

// The steps of align_marks, each a pure decision that can be checked alone.

// The choice among the hypotheses alone, without the retry of align_marks.
Result<MarkMap> align_on_hypotheses(const PreparedScan& scan, const Template& tmpl);

// The template's mark spacing against the page's, and how many marks the page's
// column lacks, in pitches: the template's mark span at the page's pitch minus
// the span found.
struct MissingMarks {
    float ratio = 0.0f;    // page pitch / upper median of the template's gaps (page pixels)
    float missing = 0.0f;  // estimated number of marks not found, in pitches
};

// None when the estimate does not apply (a template of fewer than two marks, a
// page without marks, or template gaps whose upper median is not positive).
std::optional<MissingMarks> estimate_missing_marks(const Template& tmpl, const TimingColumn& timing,
                                                   std::uint32_t page_width);

// The number of marks taken as cut off: round(missing), at least 1.
std::uint32_t missing_count(float missing);

// Whether `count` marks continuing the column past its last (bottom) or first
// (top) mark would all lie inside the page yet at a height where a mark of the
// median width would reach the page's left border, so detection missed them.
// The page's column must hold at least one mark.
bool cut_off_at_bottom(const TimingColumn& timing, std::uint32_t page_height, std::uint32_t count);
bool cut_off_at_top(const TimingColumn& timing, std::uint32_t page_height, std::uint32_t count);

// Whether the mark continuing the column past its last (bottom) or first
// (top) mark, at the page's pitch, has its centre past the page's edge: a
// sheet lying low or high on the scanner's glass puts its end mark there,
// where detection cannot find it, and every further mark farther off. The
// page's column must hold at least one mark.
bool lost_past_bottom_edge(const TimingColumn& timing, std::uint32_t page_height);
bool lost_past_top_edge(const TimingColumn& timing);

// Whether the marks a column lacks were lost surely at the one end that the
// page's left border or the band's end cut (`cut_at_top`, `cut_at_bottom`):
// where the other end's next mark lies past the page's edge
// (`edge_took_top`, `edge_took_bottom`), that edge may have taken it
// instead, and lining the column up by either end could read every field a
// row off. With both ends cut, or neither, the choice lies elsewhere.
bool one_end_lost_surely(bool cut_at_top, bool cut_at_bottom, bool edge_took_top, bool edge_took_bottom);

// Whether `count` marks continuing the column past its last (bottom) or first
// (top) mark would all lie inside the page yet so far right that detection's
// reach (timing_reach_end) keeps too little of them to pass as a mark's
// shape: the left edges of the column's marks, which the reach does not cut,
// put them there. The page's column must hold at least one mark.
bool cut_by_band_at_bottom(const TimingColumn& timing, std::uint32_t page_width, std::uint32_t page_height,
                           std::uint32_t count);
bool cut_by_band_at_top(const TimingColumn& timing, std::uint32_t page_width, std::uint32_t page_height,
                        std::uint32_t count);

// Ink (gray levels) by which the core of a faded end mark stands above the
// blank paper between the column's marks: a light copy's bars stand 60 to 120
// levels above it, and a mark faded to a third of that still some 20; paper
// grain and JPEG averaged over a bar's core stay within a few levels.
constexpr float kFaintMarkContrast = 10.0f;

// Whether the ink one pitch beyond a column's end stands out from the paper
// between its marks by kFaintMarkContrast: a mark lies there too faint to be detected.
bool faint_mark_shows(float beyond_ink, float gap_ink);

// Whether a faint mark shows one pitch above the page's first mark (or below
// its last), on the column's line, compared with the paper between the two
// marks at that end; false when the place lies off the page.
bool faint_mark_beyond(const PreparedScan& scan, bool above_first);

// Whether the ink at a place on the column's line is a bar as a faded mark
// leaves it: it stands out by kFaintMarkContrast from the paper half a pitch
// nearer the column and from the paper half a pitch farther out (ink that
// runs on, a header's print or a frame line, does not). `farther` is none
// where that place lies off the page.
bool faint_bar_shows(float bar_ink, float nearer_ink, std::optional<float> farther_ink);

// How many marks a column lacks at each end, shown there as faint bars.
struct FaintEnds {
    std::uint32_t top = 0;
    std::uint32_t bottom = 0;

    bool operator==(const FaintEnds&) const = default;
};

// The faint bars (faint_bar_shows) that continue the column at its pitch
// above its first and below its last mark, each end's counted outwards until
// one place shows none. None when no end shows one, when together they are
// more than `missing`: which of the bars are the column's is then not shown.
std::optional<FaintEnds> faint_ends(const PreparedScan& scan, const TimingColumn& timing, std::uint32_t missing);

// The column with a mark of its median size added at each faint end place,
// on its line at its pitch; its line and pitch are kept.
TimingColumn with_faint_ends(const TimingColumn& timing, FaintEnds ends);

}  // namespace kavrin::omr

// A timing column's signature (its marks, pitch and first mark) and the test
// that a page's column is whole at both ends, so that its count of marks can
// be trusted.
//
// The installed forms of other makers share one pitch to within 0.6 %, and
// their columns differ in count (61, 60, 54, 65 and 54 marks) and in where
// they begin (the two of 54 marks a seventh of the width apart). A count
// tells only when no mark was lost at an end and no bar of other print was
// taken for one; a lost mark makes a column of 61 one of 60 that begins a
// pitch lower, which the column of 60 marks does within 0.4 % of the width.
// So the count counts only when both ends show it whole.
//
// Their pages are not A4's shape: a school prints them fit to the page,
// often a little smaller, centred or from a corner. The page's pitch against
// the form's tells the share it was printed at, and the first mark lies
// where that print puts it, anywhere from the corner to the centred place.

#include "omr/column_signature.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ink_map.hpp"
#include "omr/image_ops.hpp"

namespace kavrin::omr {

namespace {

// A page's pitch is its template's to this share: scanners hold their scale
// along the feed to a percent or so (as the column's fit allows).
constexpr float kPitchTolerance = 0.02f;

// The largest share of the form's size at which a sheet is printed on the
// page: a copier set a little large enlarges a copy by 2 %, its feed
// stretches it along the column by up to 1.5 % more, and the scanner's scale
// along its feed adds half a percent. Installed columns whose counts are
// alike share their pitch, so the pitch tells nothing between them that a
// larger print could blur.
constexpr float kMostPrintShare = 1.04f;

// Where a sheet's first mark may lie against its template's, as a share of
// the width: a sheet laid or fed some millimetres off (15 pixels at 150 dpi
// are 1.2 %), turned by a degree about the page's middle (0.8 % at the
// column's top) and scaled 1.2 % unequally about the middle (0.9 %), 3 % in
// all. The installed columns of one count begin 14.5 % apart. The page's
// turn, as its column's slope shows it, is undone before (page_column_signature);
// its share stays for a drawing turned on its sheet by a copy, and a keystone
// the slope takes for a turn.
constexpr float kTopTolerance = 0.04f;

// The same across: the column lies a few percent of the width from the edge,
// so scales move it little; a sheet's place and turn do: a print up to 3 mm
// off the paper's centre (1.5 %), the sheet laid or fed some millimetres off
// (1.2 %), turned a degree (1 % at the column's top) and a slight keystone
// (0.4 %), 4.1 % in all.
constexpr float kLeftTolerance = 0.045f;

// The least share of the form's width at which a sheet is printed on the
// page: fit to A4 (98.6 % for a page 1.4 % taller than A4 against its
// width), shrunk by a printer's margins to 94 % of that, that print copied
// with the copier's "fit to page" to 94 % again, and scanned up to 1.8 %
// short along the feed, 85.5 %. Installed columns whose counts are alike do
// not come within this of each other in pitch and place; where they do
// (the two forms of 54 marks, printed small), the page's column matches
// both and tells neither.
constexpr float kLeastPrintShare = 0.85f;

// An end mark is a mark of the column when its width and height lie within
// this share of the column's median ones: marks blur alike, while bars of
// other print (a rule, a word in bold) differ in size.
constexpr float kEndMarkSizeShare = 0.3f;

// A box's side, measured in whole pixels, may differ from the column's by
// one where its edges fall between pixels: at 150 dpi a mark 3 pixels high
// measures 3 or 4, a third more. A side is the column's to within this many
// pixels whatever its share.
constexpr float kBoxRoundingPixels = 1.0f;

// Ink one pitch beyond an end, above the paper between the marks, that shows
// a mark there faded below detection: a quarter of a mark's own.
constexpr float kLostMarkTraceShare = 0.25f;

// An end is whole only where the paper one pitch beyond it is blank: its ink
// lies less than this share of a mark's above the paper near it. A copier's
// drum fades an end mark to any share of its ink, a fifth as readily as a
// half: one faded to 0.24 of its ink, under the trace a faded mark must show
// to count as one (kLostMarkTraceShare), left a column of 61 marks looking
// whole at 60, and the page was given the form of 60 marks confidently. Ink
// between the two shares leaves the end unjudged. Blank paper beyond a
// column's end lies within two hundredths of the paper near it (360 ends on
// surveyed pages of other makers' sheets).
constexpr float kBlankBeyondEndShare = 0.1f;

// A trace is judged against the paper between the column's marks nearest
// it, the upper median of this many gaps: a copy's or a scanner's uneven
// light shades the paper along the column (on a faded copy of three
// generations from 5 near one end to 30 near the other, while a trace
// shows a quarter of a mark's contrast, 12), so the paper of the whole
// column would take the shade at a dark end for a faded mark. Three gaps
// outvote a smudge in one of them. Only gaps of one pitch count: the middle
// of a gap a worn mark left is where that mark's trace lies.
constexpr std::size_t kLocalPaperGaps = 3;

// A column turned against the page's side edge carries the place one pitch
// beyond an end off the page sideways, more than half of it beyond the edge
// while its end mark lies whole on the page. A mark printed there still
// leaves the part of it the page holds, solid ink as any mark's, so that
// part tells whether the end is whole once it is this many pixels wide (or,
// at the page's top or bottom, high): the two at the page's edge that a
// scanner's border shadow darkens as a mark would (such a shadow then leaves
// the end unproven, never proven), and two more.
constexpr float kLeastVisibleBeyondEnd = 4.0f;

// A gap between a column's consecutive marks spans a whole number of pitches
// to within this share of one when marks wore away inside it: the marks
// around a worn one keep their places, while a bar of other print beside the
// column falls anywhere.
constexpr float kWornGapTolerance = 0.25f;

// A page narrower for its height than an A4 sheet by more than this share
// had its side cut off: a scan's scales along and across the feed differ by
// a percent or so, and a maker's own paper is 1.4 % narrower than A4.
constexpr float kCutPageShare = 0.02f;

// The narrowest sheet's width over its height: A4's, 1 : sqrt 2.
constexpr float kNarrowestSheetShape = 0.70710678f;

float share(float length, std::uint32_t width) { return length / static_cast<float>(width); }
float share(float length, float width) { return length / width; }

bool within(float value, float reference, float tolerance) { return std::fabs(value - reference) <= tolerance; }

// Mean ink of the part on the page of the box of half-sizes (hw, hh) about
// (cx, cy), its edges rounded to whole pixels; none when less than half its
// width or height lies on the page (a mark there could hide beyond the
// page's edge), unless at least `least_visible` pixels of that side do.
std::optional<float> mean_ink_about(const ByteMap& ink, float cx, float cy, float hw, float hh,
                                    float least_visible = 0.0f) {
    const float left = std::round(cx - hw), right = std::round(cx + hw);
    const float top = std::round(cy - hh), bottom = std::round(cy + hh);
    const float first_column = std::max(left, 0.0f);
    const float last_column = std::min(right, static_cast<float>(ink.width) - 1.0f);
    const float first_row = std::max(top, 0.0f);
    const float last_row = std::min(bottom, static_cast<float>(ink.height) - 1.0f);
    const auto judged = [&](float first, float last, float whole) {
        const float seen = last - first + 1.0f;
        return 2.0f * seen >= whole || (least_visible > 0.0f && seen >= least_visible);
    };
    if (!(judged(first_column, last_column, right - left + 1.0f) && judged(first_row, last_row, bottom - top + 1.0f)))
        return std::nullopt;
    return mean_ink(ink, left, top, right + 1.0f, bottom + 1.0f);
}

// How far `value` lies outside the range between `a` and `b` (0 within).
float outside(float value, float a, float b) {
    const float low = std::min(a, b), high = std::max(a, b);
    return value < low ? low - value : value > high ? value - high : 0.0f;
}

// The share at which the page shows the template's column (the ratio of
// their pitches) when printing and scanning allow it, with each bound
// widened by the scan scale's tolerance `times` - 1 times more.
std::optional<float> print_share(const ColumnSignature& page, const ColumnSignature& tmpl, float times) {
    if (!(page.pitch > 0.0f) || !(tmpl.pitch > 0.0f)) return std::nullopt;
    const float share = page.pitch / tmpl.pitch;
    const float widening = (times - 1.0f) * kPitchTolerance;
    if (share < kLeastPrintShare - widening || share > kMostPrintShare + widening) return std::nullopt;
    return share;
}

// How far the page's first mark lies, down and across, outside the places
// where the template's mark `above` marks below its first lies when the
// sheet is printed at `share` and placed anywhere from the page's top left
// corner to its centre, each as a share of its tolerance widened `times`. A
// signature without a height is placed at the top.
struct PlacementExcess {
    float down = 0.0f;
    float across = 0.0f;
};

PlacementExcess placement_excess(const ColumnSignature& page, const ColumnSignature& tmpl, float share, float times,
                                 std::size_t above) {
    const float top = (tmpl.top + static_cast<float>(above) * tmpl.pitch) * share;
    const float centred_down =
        page.height > 0.0f && tmpl.height > 0.0f ? (page.height - tmpl.height * share) / 2.0f : 0.0f;
    const float left = tmpl.left * share;
    const float centred_across = (1.0f - share) / 2.0f;
    return {outside(page.top, top, top + centred_down) / (times * kTopTolerance),
            outside(page.left, left, left + centred_across) / (times * kLeftTolerance)};
}

// Whether the page's first mark lies where the template's mark `above` marks
// below its first lies (placement_excess), to within each tolerance alone.
bool placed_as_printed(const ColumnSignature& page, const ColumnSignature& tmpl, float share, float times,
                       std::size_t above = 0) {
    const PlacementExcess excess = placement_excess(page, tmpl, share, times, above);
    return excess.down <= 1.0f && excess.across <= 1.0f;
}

// How far the page's first mark lies from where the template's mark `above`
// marks below its first lies (placement_excess), with the tolerances taken
// together: the radius, in tolerances, of the ellipse whose half-axes they
// are that passes through it (1 on its edge). Each tolerance adds up the
// worst of every cause along its axis; the print's place off centre and the
// sheet's place in the scanner, its largest share, move the sheet by one
// distance in any direction, so a sheet off by both whole tolerances at once
// lies further off than any of them takes it.
float placement_distance(const ColumnSignature& page, const ColumnSignature& tmpl, float share, std::size_t above) {
    const PlacementExcess excess = placement_excess(page, tmpl, share, 1.0f, above);
    return std::hypot(excess.down, excess.across);
}

// Whether a page shaped like `page` could show `tmpl` printed with its first
// mark where `page` has it, to within the tolerances widened `times`.
bool shows_printed(const ColumnSignature& page, const ColumnSignature& tmpl, float times) {
    const std::optional<float> share = print_share(page, tmpl, times);
    return share && placed_as_printed(page, tmpl, *share, times);
}

// How far a mark's side may lie from the column's `side` and still be its.
float side_tolerance(float side) { return std::max(kEndMarkSizeShare * side, kBoxRoundingPixels); }

bool sized_like(const MarkBox& mark, float width, float height) {
    return within(static_cast<float>(mark.width()), width, side_tolerance(width)) &&
           within(static_cast<float>(mark.height()), height, side_tolerance(height));
}

bool no_larger_than(const MarkBox& mark, float width, float height) {
    return static_cast<float>(mark.width()) <= width + side_tolerance(width) &&
           static_cast<float>(mark.height()) <= height + side_tolerance(height);
}

}  // namespace

float sheet_width(std::uint32_t page_width, std::uint32_t page_height) {
    const auto width = static_cast<float>(page_width);
    const float narrowest = kNarrowestSheetShape * static_cast<float>(page_height);
    return width < (1.0f - kCutPageShare) * narrowest ? narrowest : width;
}

float template_mark_pitch(const Template& tmpl) {
    std::vector<float> gaps;
    for (std::size_t i = 0; i + 1 < tmpl.marks.size(); ++i) gaps.push_back(tmpl.marks[i + 1].y - tmpl.marks[i].y);
    return gaps.empty() ? 0.0f : upper_median(gaps);
}

std::optional<ColumnSignature> template_column_signature(const Template& tmpl) {
    if (tmpl.marks.size() < 2 || tmpl.ref_width == 0) return std::nullopt;
    const float pitch = template_mark_pitch(tmpl);
    if (!(pitch > 0.0f)) return std::nullopt;
    return ColumnSignature{tmpl.marks.size(), share(pitch, tmpl.ref_width), share(tmpl.marks.front().y, tmpl.ref_width),
                           share(tmpl.marks.front().x, tmpl.ref_width),
                           share(static_cast<float>(tmpl.ref_height), tmpl.ref_width)};
}

PointF turned_upright(PointF point, float slope, PointF centre) {
    // The column runs along (slope, 1); the turn that sets it upright.
    const float length = std::hypot(slope, 1.0f);
    const float sine = slope / length, cosine = 1.0f / length;
    const float dx = point.x - centre.x, dy = point.y - centre.y;
    return {centre.x + dx * cosine - dy * sine, centre.y + dx * sine + dy * cosine};
}

std::optional<ColumnSignature> page_column_signature(const TimingColumn& timing, float page_width,
                                                     std::uint32_t page_height) {
    if (timing.marks.size() < 2 || !(page_width > 0.0f) || !(timing.pitch > 0.0f)) return std::nullopt;
    const PointF centre{page_width / 2.0f, static_cast<float>(page_height) / 2.0f};
    const PointF first = turned_upright(timing.marks.front().centre(), timing.slope, centre);
    return ColumnSignature{timing.marks.size(), share(timing.pitch, page_width), share(first.y, page_width),
                           share(first.x, page_width), share(static_cast<float>(page_height), page_width)};
}

namespace {

// How far, in tolerances (placement_distance), the page's first mark lies
// from where the template prints it; none when the page's column does not
// match the template's (signature_matches).
std::optional<float> matching_distance(const ColumnSignature& page, const ColumnSignature& tmpl) {
    if (page.marks != tmpl.marks) return std::nullopt;
    const std::optional<float> share = print_share(page, tmpl, 1.0f);
    if (!share) return std::nullopt;
    const float distance = placement_distance(page, tmpl, *share, 0);
    if (!(distance <= 1.0f)) return std::nullopt;
    return distance;
}

}  // namespace

bool signature_matches(const ColumnSignature& page, const ColumnSignature& tmpl) {
    return matching_distance(page, tmpl).has_value();
}

bool signatures_alike(const ColumnSignature& a, const ColumnSignature& b) {
    // Two forms' sheets lie on pages of no one shape: each is taken at the top.
    ColumnSignature one = a, other = b;
    one.height = other.height = 0.0f;
    return a.marks == b.marks && (shows_printed(one, other, 2.0f) || shows_printed(other, one, 2.0f));
}

namespace {

// The paper between two consecutive marks of a column: its mean ink, and
// where it lies along the column.
struct PaperGap {
    float y = 0.0f;
    float ink = 0.0f;
};

// The ink of a page's column: its marks' half sizes (upper medians), the
// mean ink of the paper between them (each gap's, and their upper median)
// and of the marks above it.
struct ColumnInk {
    float half_width = 0.0f, half_height = 0.0f;
    float paper = 0.0f, contrast = 0.0f;
    std::vector<PaperGap> gaps;  // those of one pitch
};

// The paper about `y` along the column: the upper median of the ink of the
// kLocalPaperGaps gaps of one pitch nearest it (the whole column's paper
// where it has none).
float paper_near(const ColumnInk& column, float y) {
    if (column.gaps.empty()) return column.paper;
    std::vector<PaperGap> nearest = column.gaps;
    const std::size_t count = std::min(kLocalPaperGaps, nearest.size());
    std::partial_sort(nearest.begin(), nearest.begin() + static_cast<std::ptrdiff_t>(count), nearest.end(),
                      [&](const PaperGap& a, const PaperGap& b) { return std::fabs(a.y - y) < std::fabs(b.y - y); });
    std::vector<float> inks;
    for (std::size_t k = 0; k < count; ++k) inks.push_back(nearest[k].ink);
    return upper_median(inks);
}

std::optional<ColumnInk> column_ink(const PreparedScan& page, const TimingColumn& timing) {
    const std::vector<MarkBox>& marks = timing.marks;
    // Paper between marks needs two gaps at least.
    if (marks.size() < 3 || !(timing.pitch > 0.0f)) return std::nullopt;
    // A column turned against the page's left edge loses the near side of
    // the marks at one end, often of most of them: their boxes are narrower
    // than the bars as printed, and a box of their width about their centres
    // holds paper. Only whole marks measure the bars, where there are some.
    const bool some_whole =
        std::any_of(marks.begin(), marks.end(), [](const MarkBox& mark) { return !mark.cut_by_left_edge(); });
    const auto measures = [&](const MarkBox& mark) { return !some_whole || !mark.cut_by_left_edge(); };
    std::vector<float> widths, heights;
    for (const MarkBox& mark : marks) {
        if (!measures(mark)) continue;
        widths.push_back(static_cast<float>(mark.width()));
        heights.push_back(static_cast<float>(mark.height()));
    }
    const float hw = upper_median(widths) / 2.0f, hh = upper_median(heights) / 2.0f;
    const auto on_line = [&](float y) { return timing.intercept + timing.slope * y; };
    std::vector<float> mark_inks, paper_inks;
    std::vector<PaperGap> gaps;
    for (std::size_t i = 0; i < marks.size(); ++i) {
        const PointF centre = marks[i].centre();
        if (measures(marks[i]))
            if (const auto ink = mean_ink_about(page.ink, centre.x, centre.y, hw, hh)) mark_inks.push_back(*ink);
        if (i + 1 == marks.size()) continue;
        const float between = (centre.y + marks[i + 1].centre().y) / 2.0f;
        if (const auto ink = mean_ink_about(page.ink, on_line(between), between, hw, hh)) {
            paper_inks.push_back(*ink);
            const float pitches = (marks[i + 1].centre().y - centre.y) / timing.pitch;
            if (std::round(pitches) <= 1.0f) gaps.push_back({between, *ink});
        }
    }
    if (mark_inks.empty() || paper_inks.empty()) return std::nullopt;
    const float paper = upper_median(paper_inks);
    const float contrast = upper_median(mark_inks) - paper;
    if (!(contrast > 0.0f)) return std::nullopt;
    return ColumnInk{hw, hh, paper, contrast, std::move(gaps)};
}

// Whether the box of a column's mark about (x, y) holds ink at least `share`
// of the column's contrast above the paper near it: none when it lies half
// off the page, unless `least_visible` pixels of each side lie on it
// (mean_ink_about).
std::optional<bool> ink_above_paper(const PreparedScan& page, const ColumnInk& column, float x, float y, float share,
                                    float least_visible = 0.0f) {
    const std::optional<float> ink =
        mean_ink_about(page.ink, x, y, column.half_width, column.half_height, least_visible);
    if (!ink) return std::nullopt;
    return *ink - paper_near(column, y) >= share * column.contrast;
}

}  // namespace

bool cut_like_its_neighbour(const MarkBox& mark, const MarkBox& neighbour, float column_height, float pitches) {
    if (!mark.cut_by_left_edge() || !neighbour.cut_by_left_edge()) return false;
    return within(static_cast<float>(mark.width()), static_cast<float>(neighbour.width()),
                  side_tolerance(static_cast<float>(neighbour.width()))) &&
           within(static_cast<float>(mark.height()), column_height, side_tolerance(column_height)) &&
           std::round(pitches) >= 1.0f && within(pitches, std::round(pitches), kWornGapTolerance);
}

std::optional<ColumnEnds> column_ends(const PreparedScan& page) { return column_ends(page, page.timing); }

std::optional<ColumnEnds> column_ends(const PreparedScan& page, const TimingColumn& timing) {
    const std::vector<MarkBox>& marks = timing.marks;
    const std::optional<ColumnInk> column = column_ink(page, timing);
    if (!column) return std::nullopt;
    const float width = 2.0f * column->half_width, height = 2.0f * column->half_height;
    // An end mark smaller than the column's a pitch from its neighbour is one
    // that faded yet was still detected: a worn drum leaves it thinner. One
    // the left edge cut, where the edge cuts its neighbour too, measures
    // against that neighbour (cut_like_its_neighbour).
    const auto end_mark = [&](const MarkBox& mark, const MarkBox& neighbour) {
        const float pitches = std::fabs(mark.centre().y - neighbour.centre().y) / timing.pitch;
        if (cut_like_its_neighbour(mark, neighbour, height, pitches)) return true;
        if (sized_like(mark, width, height)) return true;
        return no_larger_than(mark, width, height) && within(pitches, 1.0f, kWornGapTolerance);
    };
    if (!end_mark(marks.front(), marks[1]) || !end_mark(marks.back(), marks[marks.size() - 2])) return std::nullopt;
    const auto on_line = [&](float y) { return timing.intercept + timing.slope * y; };
    // Whether the end is open; none when the paper beyond it is not blank.
    const auto open_beyond = [&](float beyond) -> std::optional<bool> {
        const std::optional<bool> inked = ink_above_paper(page, *column, on_line(beyond), beyond,
                                                          kBlankBeyondEndShare, kLeastVisibleBeyondEnd);
        if (!inked) return true;
        if (*inked) return std::nullopt;
        return false;
    };
    const std::optional<bool> top = open_beyond(marks.front().centre().y - timing.pitch);
    const std::optional<bool> bottom = open_beyond(marks.back().centre().y + timing.pitch);
    if (!top || !bottom) return std::nullopt;
    return ColumnEnds{*top, *bottom};
}

std::size_t worn_marks_inside(const TimingColumn& timing) {
    if (!(timing.pitch > 0.0f)) return 0;
    std::size_t worn = 0;
    for (std::size_t i = 0; i + 1 < timing.marks.size(); ++i) {
        const float pitches = (timing.marks[i + 1].centre().y - timing.marks[i].centre().y) / timing.pitch;
        const float places = std::round(pitches);
        if (places < 2.0f || std::fabs(pitches - places) > kWornGapTolerance) continue;
        worn += static_cast<std::size_t>(places) - 1;
    }
    return worn;
}

bool shows_faded_mark(const PreparedScan& page, PointF centre) {
    return faded_mark_seen(page, centre).value_or(false);
}

std::optional<bool> faded_mark_seen(const PreparedScan& page, PointF centre) {
    const std::optional<ColumnInk> column = column_ink(page, page.timing);
    if (!column) return false;
    return ink_above_paper(page, *column, centre.x, centre.y, kLostMarkTraceShare);
}

bool could_have_lost_marks(const ColumnSignature& page, ColumnEnds ends, const ColumnSignature& other) {
    // Marks lost above the page's first mark move the other column's first
    // mark down by as many pitches; those lost below move nothing.
    const std::vector<std::size_t> splits = splits_of_lost_marks(page, other);
    if (splits.empty()) return false;
    const std::size_t lost = other.marks - page.marks;
    const std::size_t most_above = ends.top_open ? lost : 0;
    const std::size_t least_above = ends.bottom_open ? 0 : lost;
    return std::any_of(splits.begin(), splits.end(),
                       [&](std::size_t above) { return above >= least_above && above <= most_above; });
}

std::vector<std::size_t> splits_of_lost_marks(const ColumnSignature& page, const ColumnSignature& other) {
    std::vector<std::size_t> splits;
    if (other.marks <= page.marks) return splits;
    const std::optional<float> printed_share = print_share(page, other, 2.0f);
    if (!printed_share) return splits;
    for (std::size_t above = 0; above <= other.marks - page.marks; ++above)
        if (placed_as_printed(page, other, *printed_share, 1.0f, above)) splits.push_back(above);
    return splits;
}

bool closer_with_an_end_mark_gone(const ColumnSignature& page, const ColumnSignature& matched,
                                  const ColumnSignature& other) {
    const std::optional<float> as_matched = matching_distance(page, matched);
    if (!as_matched || other.marks != page.marks + 1) return false;
    const std::optional<float> share = print_share(page, other, 1.0f);
    if (!share) return false;
    // The first mark gone moves the other column's first mark down a pitch; the last moves nothing.
    const float last_gone = placement_distance(page, other, *share, 0);
    const float first_gone = placement_distance(page, other, *share, 1);
    const float as_other = std::min(last_gone, first_gone);
    if (!(as_other <= 1.0f) || !(as_other < *as_matched)) return false;
    ColumnSignature shortened = other;
    shortened.marks -= 1;
    if (first_gone < last_gone) shortened.top += other.pitch;
    return !signatures_alike(shortened, matched);
}

}  // namespace kavrin::omr

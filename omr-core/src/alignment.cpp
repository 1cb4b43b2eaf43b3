// Alignment of a scanned page to a template. The page input (its timing
// column and ink map) is prepared once. One hypothesis lays the template's
// marks over the page's column and pairs them; the choice among hypotheses
// copes with marks lost at the page's border; a template point is carried to
// the page through the pairs; and the fit of the template's printed bubble
// outlines measures how well a map lies on the page.

#include "omr/alignment.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "common/f32.hpp"
#include "ink_map.hpp"

namespace kavrin::omr {

namespace {

// The messages with which alignment fails.
Error too_few_page_marks_error() { return Error("taramada yeterli zamanlama işareti yok"); }
Error marks_mismatch_error() { return Error("zamanlama işaretleri şablonla eşleşmedi"); }

}  // namespace

// ---------------------------------------------------------------------------
// The page input of alignment and reading, and the placement of template
// points on the page through a mark map: the point's reference y picks the two
// pairs around it (or the two end pairs, extended linearly beyond them), whose
// page positions are interpolated; the point's distance from the mark column
// then corrects its y for the relative tilt of the two columns.

Result<PreparedScan> prepare_scan(RgbView page) {
    Result<TimingColumn> timing = detect_timing_marks(page);
    if (!timing) return std::move(timing).error();
    return PreparedScan{ink_map(page), std::move(timing).value(), page};
}

PointF map_point(const MarkMap& map, float x, float y) {
    const std::vector<MarkPair>& pairs = map.pairs;
    const float key = y * map.g;
    const auto below = std::partition_point(pairs.begin(), pairs.end(),
                                            [key](const MarkPair& pair) { return pair.template_y < key; });
    const std::size_t last = pairs.size() - 1;
    const std::size_t i = std::clamp<std::size_t>(static_cast<std::size_t>(below - pairs.begin()), 1, last);
    const MarkPair& a = pairs[i - 1];
    const MarkPair& b = pairs[i];

    const float f = (key - a.template_y) / (b.template_y - a.template_y);
    const float scaled_x = map.s * x;
    const float page_x = scaled_x + a.x_offset + f * (b.x_offset - a.x_offset);
    const float column_x = a.template_x + f * (b.template_x - a.template_x);
    const float page_y = a.scan_y + f * (b.scan_y - a.scan_y) - (scaled_x - column_x) * map.rel_slope;
    return {page_x, page_y};
}

// ---------------------------------------------------------------------------
// One alignment hypothesis. The template's marks, scaled to the page width,
// are laid over the page's column with one end lined up (the anchor) and the
// vertical spacing stretched by the given ratio, or by the ratio of the two
// mark spans; a hypothesis whose scales no scanned page can have fails here.
// Every template mark then takes the page mark nearest to its predicted
// height when that mark is close enough. The relative tilt of the
// two columns comes from a least-squares slope of the template's marks.

namespace {

// Fewest page marks, and fewest matched pairs, that pin down a map.
constexpr std::size_t kMinMarks = 5;

// A page mark farther than this (pitches) from a predicted height is another mark's.
constexpr float kMatchTolerance = 0.45f;

// Least-squares slope of x on y over the template's marks, reference pixels;
// 0 when the marks do not spread vertically. The marks must not be empty.
float template_slope(const std::vector<Mark>& marks) {
    std::vector<PointF> points;
    points.reserve(marks.size());
    for (const Mark& mark : marks) points.push_back({mark.x, mark.y});
    return fit_column_line(points).slope;
}

}  // namespace

bool sane_map_scale(float g, float s) {
    const auto sane = [](float ratio) { return ratio >= kMinMapScale && ratio <= kMaxMapScale; };
    return sane(g) && sane(s);
}

Result<MarkMap> match_marks(const Template& tmpl, const TimingColumn& timing, std::uint32_t page_width,
                            Anchor anchor, std::optional<float> ratio) {
    const float g = static_cast<float>(page_width) / static_cast<float>(tmpl.ref_width);
    const std::vector<MarkBox>& page_marks = timing.marks;
    if (page_marks.size() < kMinMarks) return too_few_page_marks_error();
    // Without two template marks there is no span to scale by and never five pairs.
    if (tmpl.marks.size() < 2) return marks_mismatch_error();

    const float o = tmpl.marks.front().y * g;
    const float t = tmpl.marks.back().y * g;
    const float u = page_marks.front().centre().y;
    const float v = page_marks.back().centre().y;
    const float e = ratio ? *ratio : (v - u) / (t - o);
    const float ya = anchor == Anchor::First ? o : t;
    const float yb = anchor == Anchor::First ? u : v;
    const float s = g * e;
    if (!sane_map_scale(g, s)) return marks_mismatch_error();
    const float tolerance = kMatchTolerance * timing.pitch;

    MarkMap map;
    map.pairs.reserve(tmpl.marks.size());
    for (const Mark& mark : tmpl.marks) {
        const float template_y = mark.y * g;
        const float predicted = (template_y - ya) * e + yb;
        // Nearest page mark; on equal distances the upper one, which comes first.
        const MarkBox* nearest = nullptr;
        float nearest_distance = 0.0f;
        for (const MarkBox& box : page_marks) {
            const float distance = std::fabs(box.centre().y - predicted);
            if (nearest == nullptr || distance < nearest_distance) {
                nearest = &box;
                nearest_distance = distance;
            }
        }
        if (!(nearest_distance < tolerance)) continue;
        const float template_x = s * mark.x;
        map.pairs.push_back({template_y, nearest->centre().y, printed_centre_x(*nearest, timing) - template_x, template_x});
    }
    if (map.pairs.size() < kMinMarks) return marks_mismatch_error();

    map.rel_slope = timing.slope - template_slope(tmpl.marks);
    map.g = g;
    map.s = s;
    map.fallback = false;
    return map;
}

// ---------------------------------------------------------------------------
// The choice among alignment hypotheses. A page usually shows every mark of
// its template, and the two columns are simply laid over each other by their
// spans. When the page's column is shorter than the template's, marks were
// lost; the usual cause is a sheet scanned so far to the left that marks at
// its bottom or top reach the page border and are not detected, or one
// printed so far right (smaller, off centre, turned) that the band searched
// for marks cuts them. The column is then lined up by the end that is still
// complete, at the page's own pitch.
// Steps: estimate the missing marks; take the span hypothesis when it pairs
// both columns whole, one to one; test whether marks could have been cut off
// at the bottom and at the top; try each plausible hypothesis; fall back to
// the span hypothesis (flagged) when none gives a map; and when two do, keep
// the one on which the bubble outlines fit better.

namespace {

// Below this many missing marks (pitches) the page's column counts as complete.
constexpr float kMissingThreshold = 0.6f;

// A missing mark must lie more than this (pitches) inside the page's top and bottom edges.
constexpr float kEdgeMargin = 0.3f;

// A mark whose left edge would start this close (pixels) to the page's left
// border is one that detection cannot separate from the border.
constexpr float kLeftBorderReach = 2.0f;

enum class PageEnd { Bottom, Top };

// Where the column's k-th mark past its bottom (or above its top) mark lies
// down the page, at the page's pitch.
float continued_y(const TimingColumn& timing, std::uint32_t k, PageEnd end) {
    return end == PageEnd::Bottom ? timing.marks.back().centre().y + static_cast<float>(k) * timing.pitch
                                  : timing.marks.front().centre().y - static_cast<float>(k) * timing.pitch;
}

// Whether the `count` positions that continue the column past its bottom (or
// top) mark at the page's pitch all lie inside the page, at a height where a
// mark of the median width would reach the left border.
// The positions move monotonically with k and each condition bounds y from one
// side, so the positions that pass form an interval: the test holds for every
// k = 1 .. count exactly when it holds for k = 1 and k = count. This keeps a
// degenerate column (a pitch of 0, with an unbounded count) cheap.
bool missing_marks_at_border(const TimingColumn& timing, std::uint32_t page_height, std::uint32_t count,
                             PageEnd end) {
    std::vector<std::uint32_t> widths;
    widths.reserve(timing.marks.size());
    for (const MarkBox& box : timing.marks) widths.push_back(box.width());
    const float half = static_cast<float>(upper_median(widths)) * 0.5f;
    const float margin = kEdgeMargin * timing.pitch;
    const float page_bottom = static_cast<float>(page_height) - margin;

    const auto passes = [&](std::uint32_t k) {
        const float y = continued_y(timing, k, end);
        return margin < y && y < page_bottom && timing.intercept + timing.slope * y - half < kLeftBorderReach;
    };
    return count == 0 || (passes(1) && passes(count));
}

// Upper medians of the widths and heights of the column's marks (not empty).
struct MarkSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

MarkSize median_mark_size(const TimingColumn& timing) {
    std::vector<std::uint32_t> widths;
    std::vector<std::uint32_t> heights;
    widths.reserve(timing.marks.size());
    heights.reserve(timing.marks.size());
    for (const MarkBox& box : timing.marks) {
        widths.push_back(box.width());
        heights.push_back(box.height());
    }
    return {upper_median(widths), upper_median(heights)};
}

// Whether the `count` positions that continue the column past its bottom (or
// top) mark at the page's pitch all lie inside the page, so far right that
// detection keeps less of a mark there than a mark's shape. A sheet printed
// smaller to fit the paper, off centre and turned, brings its column towards
// the band's end; detection then follows the marks up to its reach, which
// cuts them ever narrower down (or up) the page until they are no marks. A
// column that stays clear of the band's end was searched in the band alone,
// and its continuation lies clear of the reach as well: nothing was cut. The cut marks' centres lie left of
// their bars' and pull the column's line with them; their left edges, which
// the band leaves whole, are fitted instead. The positions pass as an
// interval, as above.
bool missing_marks_at_band_end(const TimingColumn& timing, std::uint32_t page_width, std::uint32_t page_height,
                               std::uint32_t count, PageEnd end) {
    std::vector<PointF> left_edges;
    left_edges.reserve(timing.marks.size());
    for (const MarkBox& box : timing.marks) left_edges.push_back({static_cast<float>(box.x0), box.centre().y});
    const ColumnLine left = fit_column_line(left_edges);
    const std::uint32_t reach_end = timing_reach_end(page_width);
    const float unit = timing_unit(page_width);
    const MarkSize mark = median_mark_size(timing);
    const float margin = kEdgeMargin * timing.pitch;
    const float page_bottom = static_cast<float>(page_height) - margin;

    const auto passes = [&](std::uint32_t k) {
        const float y = continued_y(timing, k, end);
        if (!(margin < y && y < page_bottom)) return false;
        const float x0 = std::max(0.0f, std::round(left.intercept + left.slope * y));
        if (!(x0 < static_cast<float>(reach_end))) return true;
        // What the reach keeps of a bar of the median size there, as detection measures it.
        MarkBox inside;
        inside.x0 = static_cast<std::uint32_t>(x0);
        inside.x1 = std::min(reach_end - 1, inside.x0 + mark.width - 1);
        inside.y0 = 0;
        inside.y1 = mark.height - 1;
        inside.area = inside.width() * inside.height();
        return !is_timing_mark_shape(inside, unit);
    };
    return count == 0 || (passes(1) && passes(count));
}

// Whether the map pairs every mark of the template and every mark of the
// page, each once. The pairs follow the template's marks downwards, so
// distinct page marks ascend with them.
bool pairs_whole_column(const MarkMap& map, const Template& tmpl, const TimingColumn& timing) {
    if (map.pairs.size() != tmpl.marks.size() || map.pairs.size() != timing.marks.size()) return false;
    for (std::size_t i = 1; i < map.pairs.size(); ++i)
        if (!(map.pairs[i - 1].scan_y < map.pairs[i].scan_y)) return false;
    return true;
}

// Whether the map pairs every mark of the page's column once, whatever
// template marks it leaves unpaired.
bool pairs_every_mark(const MarkMap& map, const TimingColumn& timing) {
    return certain_pairing(map, timing) && map.pairs.front().scan_y == timing.marks.front().centre().y &&
           map.pairs.back().scan_y == timing.marks.back().centre().y;
}

// A mark worn away inside the column (a copier's drum leaves a pale bar that
// detection drops) leaves the column's ends where they were: the span
// hypothesis still lays the two columns over each other exactly, pairs every
// page mark once and leaves the lost template marks unpaired. A column that
// lost a mark at an end instead is stretched over the template's span by the
// span hypothesis, so that its marks drift from their predicted heights
// steadily, by up to half a pitch where the pairing skips a template mark.
// Paired marks lying within this share of the page's pitch of their predicted
// heights show the lost marks were inside: a page's own unevenness of feed
// moves its marks by a few pixels, a tenth of a pitch or less.
constexpr float kInsideLossResidual = 0.2f;

// Whether the span map `span` accounts for the page's column as one that lost
// marks inside it only: the template's first and last marks are paired with
// the page's first and last, every page mark is paired once, and every pair
// lies within kInsideLossResidual pitches of its predicted height. Such a
// pairing is as certain as a whole column's.
bool marks_lost_inside_only(const MarkMap& span, const Template& tmpl, const TimingColumn& timing) {
    if (span.pairs.size() < 2 || tmpl.marks.size() < 2 || timing.marks.size() < 2 || !(timing.pitch > 0.0f))
        return false;
    const float first_template = tmpl.marks.front().y * span.g;
    const float last_template = tmpl.marks.back().y * span.g;
    if (span.pairs.front().template_y != first_template || span.pairs.back().template_y != last_template) return false;
    if (!pairs_every_mark(span, timing)) return false;
    const float first_page = timing.marks.front().centre().y;
    const float ratio = (timing.marks.back().centre().y - first_page) / (last_template - first_template);
    const float tolerance = kInsideLossResidual * timing.pitch;
    return std::all_of(span.pairs.begin(), span.pairs.end(), [&](const MarkPair& pair) {
        return std::fabs(pair.scan_y - ((pair.template_y - first_template) * ratio + first_page)) <= tolerance;
    });
}

}  // namespace

std::optional<MissingMarks> estimate_missing_marks(const Template& tmpl, const TimingColumn& timing,
                                                   std::uint32_t page_width) {
    if (tmpl.marks.size() < 2 || timing.marks.empty()) return std::nullopt;
    const float g = static_cast<float>(page_width) / static_cast<float>(tmpl.ref_width);
    std::vector<float> gaps;
    gaps.reserve(tmpl.marks.size() - 1);
    for (std::size_t i = 0; i + 1 < tmpl.marks.size(); ++i) gaps.push_back((tmpl.marks[i + 1].y - tmpl.marks[i].y) * g);
    const float med = upper_median(gaps);
    if (!(med > 0.0f)) return std::nullopt;

    const float ratio = timing.pitch / med;
    const float template_span = g * (tmpl.marks.back().y - tmpl.marks.front().y);
    const float found_span = timing.marks.back().centre().y - timing.marks.front().centre().y;
    return MissingMarks{ratio, (template_span * ratio - found_span) / timing.pitch};
}

std::uint32_t missing_count(float missing) {
    const std::uint32_t rounded = round_to<std::uint32_t>(missing);
    return rounded < 1 ? 1 : rounded;
}

bool cut_off_at_bottom(const TimingColumn& timing, std::uint32_t page_height, std::uint32_t count) {
    return missing_marks_at_border(timing, page_height, count, PageEnd::Bottom);
}

bool cut_off_at_top(const TimingColumn& timing, std::uint32_t page_height, std::uint32_t count) {
    return missing_marks_at_border(timing, page_height, count, PageEnd::Top);
}

bool lost_past_bottom_edge(const TimingColumn& timing, std::uint32_t page_height) {
    return continued_y(timing, 1, PageEnd::Bottom) > static_cast<float>(page_height);
}

bool lost_past_top_edge(const TimingColumn& timing) { return continued_y(timing, 1, PageEnd::Top) < 0.0f; }

bool one_end_lost_surely(bool cut_at_top, bool cut_at_bottom, bool edge_took_top, bool edge_took_bottom) {
    if (cut_at_top == cut_at_bottom) return true;
    return cut_at_top ? !edge_took_bottom : !edge_took_top;
}

bool cut_by_band_at_bottom(const TimingColumn& timing, std::uint32_t page_width, std::uint32_t page_height,
                           std::uint32_t count) {
    return missing_marks_at_band_end(timing, page_width, page_height, count, PageEnd::Bottom);
}

bool cut_by_band_at_top(const TimingColumn& timing, std::uint32_t page_width, std::uint32_t page_height,
                        std::uint32_t count) {
    return missing_marks_at_band_end(timing, page_width, page_height, count, PageEnd::Top);
}

// A column one mark short may have lost that mark at the page's border, or may
// show it too faintly to be detected (a worn drum fades the end of a copy's
// column). A bar of ink one pitch beyond the column's other end tells the two
// apart: there the missing mark is, and a hypothesis that lines the column up
// by that end would pair every mark one pitch off.

bool faint_mark_shows(float beyond_ink, float gap_ink) { return beyond_ink - gap_ink >= kFaintMarkContrast; }

namespace {

// Mean ink of the box centred on the column's line at height y, `half_height`
// pixels up and down and `half_width` across, to the whole pixels it
// touches, clipped to the page; nullopt when nothing of it lies on the page.
std::optional<float> mean_ink_on_column(const PreparedScan& scan, const TimingColumn& timing, float y,
                                        float half_width, float half_height) {
    const float x = timing.intercept + timing.slope * y;
    return mean_ink(scan.ink, std::floor(x - half_width), std::floor(y - half_height), std::ceil(x + half_width),
                    std::ceil(y + half_height));
}

}  // namespace

namespace {

// Half the median width and a quarter of the median height of the column's
// marks: the box of a bar's core. A pitch measured a little off still lands
// on the core, and a box in the gap stays clear of the marks around it.
struct BarCore {
    float half_width = 0.0f;
    float half_height = 0.0f;
};

std::optional<BarCore> bar_core(const TimingColumn& timing) {
    if (timing.marks.size() < 2 || !(timing.pitch > 0.0f)) return std::nullopt;
    const MarkSize size = median_mark_size(timing);
    return BarCore{static_cast<float>(size.width) * 0.5f, static_cast<float>(size.height) * 0.25f};
}

// The height `pitches` pitches beyond the column's first (above) or last (below) mark.
float beyond_end(const TimingColumn& timing, bool above_first, float pitches) {
    const float end_y = above_first ? timing.marks.front().centre().y : timing.marks.back().centre().y;
    return end_y + (above_first ? -pitches : pitches) * timing.pitch;
}

bool faint_mark_beyond_column(const PreparedScan& scan, const TimingColumn& timing, bool above_first) {
    const std::optional<BarCore> core = bar_core(timing);
    if (!core) return false;
    const auto ink_at = [&](float pitches) {
        return mean_ink_on_column(scan, timing, beyond_end(timing, above_first, pitches), core->half_width,
                                  core->half_height);
    };
    const std::optional<float> beyond = ink_at(1.0f);
    const std::optional<float> gap = ink_at(-0.5f);
    return beyond && gap && faint_mark_shows(*beyond, *gap);
}

// How many faint bars continue the column beyond one end, counted outwards
// up to `most`.
// A faded mark keeps at most this share of a whole mark's ink above the
// paper (a worn drum's end marks keep 0.2-0.7 of it); a bar that keeps more
// is a whole mark.
constexpr float kFaintBarMostShare = 0.85f;

std::uint32_t faint_bars_beyond(const PreparedScan& scan, const TimingColumn& timing, bool above_first,
                                std::uint32_t most) {
    const std::optional<BarCore> core = bar_core(timing);
    if (!core) return 0;
    const auto ink_at = [&](float pitches) {
        return mean_ink_on_column(scan, timing, beyond_end(timing, above_first, pitches), core->half_width,
                                  core->half_height);
    };
    // The ink of the column's own marks at their cores: a bar as dark as they
    // are is a whole mark the detection left out (cut at the page's border,
    // or dropped as the wrong shape), not a faded one, and says nothing of
    // which end lacks a mark.
    std::vector<float> mark_inks;
    mark_inks.reserve(timing.marks.size());
    for (const MarkBox& mark : timing.marks)
        if (const std::optional<float> mark_ink =
                mean_ink_on_column(scan, timing, mark.centre().y, core->half_width, core->half_height))
            mark_inks.push_back(*mark_ink);
    if (mark_inks.empty()) return 0;
    const float whole_mark = upper_median(mark_inks);
    std::uint32_t count = 0;
    while (count < most) {
        const auto k = static_cast<float>(count + 1);
        const std::optional<float> bar = ink_at(k);
        const std::optional<float> nearer = ink_at(k - 0.5f);
        if (!bar || !nearer || !faint_bar_shows(*bar, *nearer, ink_at(k + 0.5f))) break;
        if (*bar - *nearer >= kFaintBarMostShare * (whole_mark - *nearer)) break;
        // A bar the page's border cuts (its mark's box not wholly on the
        // page) may be a whole mark's remnant: the border's own test decides
        // what it lost.
        const float y = beyond_end(timing, above_first, k);
        const float x = timing.intercept + timing.slope * y;
        const float across = core->half_width;
        const float along = 2.0f * core->half_height;
        if (!(x - across >= 0.0f && x + across <= static_cast<float>(scan.ink.width) && y - along >= 0.0f &&
              y + along <= static_cast<float>(scan.ink.height)))
            break;
        ++count;
    }
    return count;
}

}  // namespace

bool faint_mark_beyond(const PreparedScan& scan, bool above_first) {
    return faint_mark_beyond_column(scan, scan.timing, above_first);
}

bool faint_bar_shows(float bar_ink, float nearer_ink, std::optional<float> farther_ink) {
    return faint_mark_shows(bar_ink, nearer_ink) && (!farther_ink || faint_mark_shows(bar_ink, *farther_ink));
}

std::optional<FaintEnds> faint_ends(const PreparedScan& scan, const TimingColumn& timing, std::uint32_t missing) {
    // One place more than `missing` is looked at, so that a run of bars longer
    // than the marks lacking shows itself.
    const std::uint32_t most = missing == std::numeric_limits<std::uint32_t>::max() ? missing : missing + 1;
    const FaintEnds ends{faint_bars_beyond(scan, timing, true, most), faint_bars_beyond(scan, timing, false, most)};
    const std::uint64_t shown = std::uint64_t{ends.top} + ends.bottom;
    if (shown == 0 || shown > missing) return std::nullopt;
    return ends;
}

TimingColumn with_faint_ends(const TimingColumn& timing, FaintEnds ends) {
    TimingColumn whole = timing;
    if (timing.marks.empty() || (ends.top == 0 && ends.bottom == 0)) return whole;
    const MarkSize median = median_mark_size(timing);
    const std::uint32_t width = median.width;
    const std::uint32_t height = median.height;
    // A box of the median size whose centre lies on the place, to the half
    // pixel that box centres allow; a place above the page's top is clamped to it.
    const auto bar_box = [&](float y) {
        const float x = timing.intercept + timing.slope * y;
        const auto corner = [](float centre, std::uint32_t size) {
            const float low = std::floor(centre - 0.5f * static_cast<float>(size - 1) + 0.5f);
            return low > 0.0f ? static_cast<std::uint32_t>(low) : 0u;
        };
        MarkBox box;
        box.x0 = corner(x, width);
        box.y0 = corner(y, height);
        box.x1 = box.x0 + width - 1;
        box.y1 = box.y0 + height - 1;
        box.area = width * height;
        return box;
    };
    std::vector<MarkBox> marks;
    marks.reserve(timing.marks.size() + ends.top + ends.bottom);
    for (std::uint32_t k = ends.top; k >= 1; --k) marks.push_back(bar_box(beyond_end(timing, true, static_cast<float>(k))));
    marks.insert(marks.end(), timing.marks.begin(), timing.marks.end());
    for (std::uint32_t k = 1; k <= ends.bottom; ++k)
        marks.push_back(bar_box(beyond_end(timing, false, static_cast<float>(k))));
    whole.marks = std::move(marks);
    return whole;
}

bool certain_pairing(const MarkMap& map, const TimingColumn& timing) {
    if (map.fallback || map.pairs.empty()) return false;
    for (std::size_t i = 1; i < map.pairs.size(); ++i)
        if (!(map.pairs[i - 1].scan_y < map.pairs[i].scan_y)) return false;
    // Every page mark between the first and the last paired one must be paired:
    // the pairs ascend, so the page marks in that stretch and the pairs are
    // walked together.
    // Faint pairs lie beyond the page's column, at its ends; they are passed over.
    const float first = map.pairs.front().scan_y;
    const float last = map.pairs.back().scan_y;
    std::size_t paired = 0;
    const auto skip_faint = [&] {
        while (paired < map.pairs.size() && map.pairs[paired].faint) ++paired;
    };
    for (const MarkBox& box : timing.marks) {
        const float y = box.centre().y;
        if (y < first || y > last) continue;
        skip_faint();
        if (paired >= map.pairs.size() || map.pairs[paired].scan_y != y) return false;
        ++paired;
    }
    skip_faint();
    return true;
}

namespace {

// The column without its first `top` and last `bottom` marks, line and pitch refitted.
TimingColumn without_end_marks(const TimingColumn& timing, std::size_t top, std::size_t bottom) {
    return fit_timing_column(std::vector<MarkBox>(timing.marks.begin() + static_cast<std::ptrdiff_t>(top),
                                                  timing.marks.end() - static_cast<std::ptrdiff_t>(bottom)));
}

// Marks beyond the template's count at the ends of the page's column (a bar
// above or below the column that lies on its line) shift the span hypothesis
// by whole marks. When leaving out such end marks lets the span hypothesis
// pair both columns whole, one to one, that pairing is the page's.
std::optional<MarkMap> whole_pairing_without_extra_ends(const Template& tmpl, const TimingColumn& timing,
                                                        std::uint32_t width) {
    if (timing.marks.size() <= tmpl.marks.size()) return std::nullopt;
    const std::size_t extra = timing.marks.size() - tmpl.marks.size();
    // A handful of stray bars at most; more is no column of this template.
    constexpr std::size_t kMostExtraEnds = 3;
    if (extra > kMostExtraEnds) return std::nullopt;
    for (std::size_t top = 0; top <= extra; ++top) {
        const TimingColumn trimmed = without_end_marks(timing, top, extra - top);
        Result<MarkMap> map = match_marks(tmpl, trimmed, width, Anchor::First, std::nullopt);
        if (map && pairs_whole_column(*map, tmpl, trimmed)) return std::move(map).value();
    }
    return std::nullopt;
}

}  // namespace

Result<MarkMap> align_marks(const PreparedScan& scan, const Template& tmpl) {
    Result<MarkMap> map = align_on_hypotheses(scan, tmpl);
    if (map && certain_pairing(*map, scan.timing)) return map;
    if (std::optional<MarkMap> whole = whole_pairing_without_extra_ends(tmpl, scan.timing, scan.rgb.width)) return *whole;
    return map;
}

namespace {

// The choice among the hypotheses that `timing` (the page's column, or that
// column with faint end marks added) allows; faint end marks are looked for
// when `faint_allowed`.
Result<MarkMap> choose_hypothesis(const PreparedScan& scan, const TimingColumn& timing, const Template& tmpl,
                                  bool faint_allowed) {
    const std::uint32_t width = scan.rgb.width;
    if (timing.marks.empty()) return marks_mismatch_error();

    // Marks that show as faint bars where the column continues are the ones
    // it lacks (a worn drum fades the ends of a copy's column): the column is
    // whole with them, or lacks only marks that the page's border may have
    // cut. The marks lacking are counted, not estimated from the span: over a
    // long column a pitch measured to the half pixel is a mark off.
    if (faint_allowed && timing.marks.size() < tmpl.marks.size()) {
        const auto lacking = static_cast<std::uint32_t>(
            std::min<std::size_t>(tmpl.marks.size() - timing.marks.size(), std::numeric_limits<std::uint32_t>::max()));
        if (const std::optional<FaintEnds> ends = faint_ends(scan, timing, lacking)) {
            const TimingColumn whole = with_faint_ends(timing, *ends);
            Result<MarkMap> map = choose_hypothesis(scan, whole, tmpl, false);
            if (map && !map->fallback && pairs_every_mark(*map, whole)) {
                const float first = timing.marks.front().centre().y;
                const float last = timing.marks.back().centre().y;
                for (MarkPair& pair : map->pairs) pair.faint = pair.scan_y < first || pair.scan_y > last;
                return map;
            }
        }
    }

    const auto single = [&]() -> Result<MarkMap> {
        Result<MarkMap> map = match_marks(tmpl, timing, width, Anchor::First, std::nullopt);
        if (!map) return marks_mismatch_error();
        return map;
    };
    const std::optional<MissingMarks> estimate = estimate_missing_marks(tmpl, timing, width);
    if (!estimate || estimate->missing < kMissingThreshold) return single();

    // The page's pitch is an upper median of gaps between mark centres, which
    // lie on whole and half pixels: at 150 dpi a pitch of 32.5 pixels is
    // measured as 33, and a complete column of 45 marks then looks 0.67 of a
    // mark short. A span hypothesis that pairs every mark of both columns,
    // each once, shows that no mark is missing.
    Result<MarkMap> span = match_marks(tmpl, timing, width, Anchor::First, std::nullopt);
    if (span && pairs_whole_column(*span, tmpl, timing)) return span;

    const std::uint32_t count = missing_count(estimate->missing);
    std::vector<MarkMap> maps;
    // A mark that shows faintly beyond one end is the one missing there, not
    // marks lost at the other end's border or the band's end.
    const std::uint32_t height = scan.rgb.height;
    const bool faint_above = faint_mark_beyond_column(scan, timing, true);
    const bool faint_below = faint_mark_beyond_column(scan, timing, false);
    const bool lost_at_bottom =
        (cut_off_at_bottom(timing, height, count) || cut_by_band_at_bottom(timing, width, height, count)) &&
        !faint_above;
    const bool lost_at_top =
        (cut_off_at_top(timing, height, count) || cut_by_band_at_top(timing, width, height, count)) && !faint_below;
    if (lost_at_bottom) {
        Result<MarkMap> map = match_marks(tmpl, timing, width, Anchor::First, estimate->ratio);
        if (map) maps.push_back(std::move(map).value());
    }
    if (lost_at_top) {
        Result<MarkMap> map = match_marks(tmpl, timing, width, Anchor::Last, estimate->ratio);
        if (map) maps.push_back(std::move(map).value());
    }
    const bool edge_took_bottom = lost_past_bottom_edge(timing, height) && !faint_above;
    const bool edge_took_top = lost_past_top_edge(timing) && !faint_below;
    if (!one_end_lost_surely(lost_at_top, lost_at_bottom, edge_took_top, edge_took_bottom)) maps.clear();
    if (maps.empty()) {
        if (!span) return marks_mismatch_error();
        span->fallback = !marks_lost_inside_only(*span, tmpl, timing);
        return span;
    }
    if (maps.size() == 1) return std::move(maps.front());

    const auto mean_quality = [&](const MarkMap& map) {
        const std::vector<float> values = alignment_quality(scan, tmpl, map, 1);
        float sum = 0.0f;
        for (float value : values) sum += value;
        return values.empty() ? 0.0f : sum / static_cast<float>(values.size());
    };
    const float first_mean = mean_quality(maps[0]);
    const float last_mean = mean_quality(maps[1]);
    return first_mean > last_mean ? std::move(maps[0]) : std::move(maps[1]);
}

}  // namespace

Result<MarkMap> align_on_hypotheses(const PreparedScan& scan, const Template& tmpl) {
    return choose_hypothesis(scan, scan.timing, tmpl, true);
}

// ---------------------------------------------------------------------------
// How well a template's bubbles land on printed bubble outlines once the page
// is aligned. For each bubble the ring that traces an outline is searched for
// its best position near the mapped centre; its mean ink there is compared
// with the mean ink of the same ring moved diagonally off the bubble onto
// blank paper. The ring offsets are built once and serve every bubble.

namespace {

// Half-width of the ring search around a mapped bubble, reference pixels: the
// alignment is trusted to this distance.
constexpr float kSearchReach = 4.0f;

// Distance of the blank-paper probes along each axis, in bubble radii: far
// enough that the moved ring clears the outline.
constexpr float kProbeDistance = 1.25f;

// Weight of each of the four probes in the paper's mean ink.
constexpr float kProbeWeight = 0.25f;

// The ring of a package's bubble on a page that alignment accepts is always built.
static_assert(kMaxBubbleRadius * kMaxMapScale <= kMaxRingRadius);

}  // namespace

AlignmentContext make_alignment_context(const PreparedScan& scan, const Template& tmpl, const MarkMap& map) {
    const float ring_radius = tmpl.radius * map.s;
    std::vector<PixelOffset> ring = ring_offsets(ring_radius);
    const std::int32_t half_width = round_to<std::int32_t>(kSearchReach * map.s);
    RingWindow search(ring, half_width);
    return AlignmentContext{
        scan, map, std::move(ring), half_width, round_to<std::int32_t>(kProbeDistance * ring_radius), std::move(search),
    };
}

float bubble_alignment_score(const AlignmentContext& context, const Bubble& bubble) {
    // An empty ring (a negative radius) sees nothing; its mean would be 0 / 0.
    if (context.ring.empty()) return 0.0f;
    const ByteMap& ink = context.scan.ink;
    const PointF mapped = map_point(context.map, bubble.x, bubble.y);
    const RingMatch centre = context.search.best_centre(ink, mapped.x, mapped.y);
    const std::int32_t h = context.diagonal;
    const float count = static_cast<float>(context.ring.size());
    const auto mean_at = [&](std::int32_t dx, std::int32_t dy) {
        const std::int32_t x = add_saturating(centre.cx, dx);
        const std::int32_t y = add_saturating(centre.cy, dy);
        return static_cast<float>(context.search.sum(ink, x, y)) / count;
    };
    const float m0 = static_cast<float>(centre.sum) / count;
    const float m1 = mean_at(h, h);
    const float m2 = mean_at(-h, h);
    const float m3 = mean_at(h, -h);
    const float m4 = mean_at(-h, -h);
    return m0 - kProbeWeight * (((m1 + m2) + m3) + m4);
}

std::size_t alignment_value_count(const Template& tmpl, std::uint32_t step) {
    const std::size_t stride = step == 0 ? 1 : step;
    std::size_t total = 0;
    for (const Field& field : tmpl.fields) total += field.bubbles.size();
    return total == 0 ? 0 : (total - 1) / stride + 1;
}

void visit_alignment_values(const PreparedScan& scan, const Template& tmpl, const MarkMap& map, std::uint32_t step,
                            std::size_t first, const std::function<bool(float)>& take) {
    const std::size_t stride = step == 0 ? 1 : step;
    const AlignmentContext context = make_alignment_context(scan, tmpl, map);
    std::size_t position = 0;  // flat position of the field's first bubble
    std::size_t index = 0;     // of the next value in the sample
    for (const Field& field : tmpl.fields) {
        const std::size_t count = field.bubbles.size();
        // First position of this field that lies on the stride.
        std::size_t i = (stride - position % stride) % stride;
        for (; i < count; i += stride, ++index) {
            if (index < first) continue;
            if (!take(bubble_alignment_score(context, field.bubbles[i]))) return;
        }
        position += count;
    }
}

std::vector<float> alignment_quality(const PreparedScan& scan, const Template& tmpl, const MarkMap& map,
                                     std::uint32_t step) {
    std::vector<float> values;
    values.reserve(alignment_value_count(tmpl, step));
    visit_alignment_values(scan, tmpl, map, step, 0, [&](float value) {
        values.push_back(value);
        return true;
    });
    return values;
}

}  // namespace kavrin::omr

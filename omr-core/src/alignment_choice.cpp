// The choice among alignment hypotheses. A page usually shows every mark of
// its template, and the two columns are simply laid over each other by their
// spans. When the page's column is shorter than the template's, marks were
// lost; the usual cause is a sheet scanned so far to the left that marks at
// its bottom or top reach the page border and are not detected. The column is
// then lined up by the end that is still complete, at the page's own pitch.
// Steps: estimate the missing marks; take the span hypothesis when it pairs
// both columns whole, one to one; test whether marks could have been cut off
// at the bottom and at the top; try each plausible hypothesis; fall back to
// the span hypothesis (flagged) when none gives a map; and when two do, keep
// the one on which the bubble outlines fit better.

#include <utility>
#include <vector>

#include "alignment_errors.hpp"
#include "common/f32.hpp"
#include "omr/alignment.hpp"

namespace kavrin::omr {

namespace {

// Below this many missing marks (pitches) the page's column counts as complete.
constexpr float kMissingThreshold = 0.6f;

// A missing mark must lie more than this (pitches) inside the page's top and bottom edges.
constexpr float kEdgeMargin = 0.3f;

// A mark whose left edge would start this close (pixels) to the page's left
// border is one that detection cannot separate from the border.
constexpr float kLeftBorderReach = 2.0f;

enum class PageEnd { Bottom, Top };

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
    const float last_y = timing.marks.back().centre().y;
    const float first_y = timing.marks.front().centre().y;

    const auto passes = [&](std::uint32_t k) {
        const float y = end == PageEnd::Bottom ? last_y + static_cast<float>(k) * timing.pitch
                                               : first_y - static_cast<float>(k) * timing.pitch;
        return margin < y && y < page_bottom && timing.intercept + timing.slope * y - half < kLeftBorderReach;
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

Result<MarkMap> align_marks(const PreparedScan& scan, const Template& tmpl) {
    const TimingColumn& timing = scan.timing;
    const std::uint32_t width = scan.rgb.width;
    if (timing.marks.empty()) return marks_mismatch_error();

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
    if (cut_off_at_bottom(timing, scan.rgb.height, count)) {
        Result<MarkMap> map = match_marks(tmpl, timing, width, Anchor::First, estimate->ratio);
        if (map) maps.push_back(std::move(map).value());
    }
    if (cut_off_at_top(timing, scan.rgb.height, count)) {
        Result<MarkMap> map = match_marks(tmpl, timing, width, Anchor::Last, estimate->ratio);
        if (map) maps.push_back(std::move(map).value());
    }
    if (maps.empty()) {
        if (!span) return marks_mismatch_error();
        span->fallback = true;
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

}  // namespace kavrin::omr

// One alignment hypothesis. The template's marks, scaled to the page width,
// are laid over the page's column with one end lined up (the anchor) and the
// vertical spacing stretched by the given ratio, or by the ratio of the two
// mark spans; a hypothesis whose scales no scanned page can have fails here.
// Every template mark then takes the page mark nearest to its predicted
// height when that mark is close enough. The relative tilt of the
// two columns comes from a least-squares slope of the template's marks.

#include <cmath>
#include <cstddef>

#include "alignment_errors.hpp"
#include "omr/alignment.hpp"

namespace kavrin::omr {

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
        const PointF centre = nearest->centre();
        const float template_x = s * mark.x;
        map.pairs.push_back({template_y, centre.y, centre.x - template_x, template_x});
    }
    if (map.pairs.size() < kMinMarks) return marks_mismatch_error();

    map.rel_slope = timing.slope - template_slope(tmpl.marks);
    map.g = g;
    map.s = s;
    map.fallback = false;
    return map;
}

}  // namespace kavrin::omr

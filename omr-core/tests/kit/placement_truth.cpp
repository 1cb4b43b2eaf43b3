/*
 * Measures how far a reading placed each field's bubbles from where the truth puts them, in units
 * of the field's own pitch. check_placement pairs fields by name and bubbles by index, takes the
 * median distance per field and sorts fields into off (beyond kPlacedOffShare pitches) and
 * unflagged nearly off (from kNearlyOffShare up). A field counts as flagged when none of its cells
 * read Ok or Blank; placement_note turns one result into a line.
 */
#include "placement_truth.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace kavrin::kit {

namespace {

// Takes a copy because nth_element reorders it; an even count yields the upper middle, so {1, 2,
// 3, 4} gives 3, and an empty list gives 0.
double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// The median distance from each bubble to its nearest neighbour in the field:
// the column pitch of a grid, the row pitch of a single column.
double field_pitch(const std::vector<Point>& bubbles) {
    std::vector<double> nearest;
    for (std::size_t i = 0; i < bubbles.size(); ++i) {
        double best = std::numeric_limits<double>::infinity();
        for (std::size_t j = 0; j < bubbles.size(); ++j)
            if (j != i) best = std::min(best, std::hypot(bubbles[j].x - bubbles[i].x, bubbles[j].y - bubbles[i].y));
        // A lone bubble keeps infinity and adds nothing, so a one-bubble field's pitch is 0.
        if (std::isfinite(best)) nearest.push_back(best);
    }
    return median(std::move(nearest));
}

bool read_as_value(const omr::FieldRead& field) {
    return std::any_of(field.cells.begin(), field.cells.end(), [](const omr::Cell& c) {
        return c.status == omr::CellStatus::Ok || c.status == omr::CellStatus::Blank;
    });
}

}  // namespace

PlacementCheck check_placement(const SheetTruth& truth, const omr::SheetRead& read) {
    PlacementCheck check;
    for (const FieldTruth& ft : truth.fields) {
        const auto fr = std::find_if(read.fields.begin(), read.fields.end(),
                                     [&](const omr::FieldRead& f) { return f.name == ft.name; });
        // Such fields are not counted in check.fields at all.
        if (fr == read.fields.end() || ft.bubbles.size() < 2 || fr->bubbles.size() != ft.bubbles.size()) continue;
        ++check.fields;
        std::vector<double> distances;
        for (std::size_t i = 0; i < ft.bubbles.size(); ++i)
            distances.push_back(std::hypot(static_cast<double>(fr->bubbles[i].x) - ft.bubbles[i].x,
                                           static_cast<double>(fr->bubbles[i].y) - ft.bubbles[i].y));
        const FieldPlacementTruth field{ft.name, median(std::move(distances)), field_pitch(ft.bubbles), !read_as_value(*fr)};
        // Negated so that a NaN distance falls into the not-off branch.
        if (!(field.off > kPlacedOffShare * field.pitch)) {
            if (field.off >= kNearlyOffShare * field.pitch && !field.flagged) check.nearly_off.push_back(field);
            continue;
        }
        ++check.off;
        if (!field.flagged) ++check.off_unflagged;
        check.placed_off.push_back(field);
    }
    return check;
}

std::string placement_note(const FieldPlacementTruth& field) {
    char line[160];
    // A zero pitch prints a share of 0 instead of dividing by it; text beyond 159 characters is
    // cut.
    std::snprintf(line, sizeof line, "field %s placed %.2f pitch off (%.1f px, pitch %.1f px), %s", field.name.c_str(),
                  field.pitch > 0.0 ? field.off / field.pitch : 0.0, field.off, field.pitch,
                  field.flagged ? "flagged" : "NOT flagged");
    return line;
}

}  // namespace kavrin::kit

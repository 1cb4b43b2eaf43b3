// Reading a sheet: alignment, measurement of every bubble, one threshold for
// the whole sheet, then the cells of every field.
//
// Order of work: note the clock; refuse a template whose cells cannot be
// formed; align the template to the page; derive the bubble radius, search
// half-width, ring and disc radius from the alignment's scale; place every
// bubble (one ring search serves the whole sheet, from the top of the page
// down); refine and measure the bubbles field by field; derive the threshold
// from all fill scores; decide the cells; take the elapsed time last.

#include "omr/read_fields.hpp"

#include <chrono>
#include <utility>

#include "read_fields_internal.hpp"

namespace kavrin::omr {

namespace {

// Whole milliseconds since `start`; 0 if the clock went backwards.
std::uint64_t millis_since(std::chrono::steady_clock::time_point start) {
    const auto elapsed = std::chrono::steady_clock::now() - start;
    if (elapsed.count() < 0) return 0;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

// The ring of a package's bubble on a page that alignment accepts is always built.
static_assert(kMaxBubbleRadius * kMaxMapScale <= kMaxRingRadius);

}  // namespace

ReadingGeometry reading_geometry(float template_radius, float scale) {
    // Largest distance (reference pixels) that a printed bubble may lie from
    // its predicted centre and still be found by the ring search.
    constexpr float kSearchReach = 14.0f;
    // Share of the bubble radius that the fill is measured over: well inside
    // the printed outline, so that the outline's own ink is not counted.
    constexpr float kDiscShare = 0.6f;

    ReadingGeometry geometry;
    geometry.radius = template_radius * scale;
    geometry.half_width = round_to<std::int32_t>(kSearchReach * scale);
    geometry.disc_radius = kDiscShare * geometry.radius;
    return geometry;
}

Result<SheetRead> read_fields(const PreparedScan& scan, const Template& tmpl) {
    Result<AlignedSheet> read = read_aligned(scan, tmpl, std::nullopt);
    if (!read) return std::move(read).error();
    return std::move(read->sheet);
}

Result<AlignedSheet> read_aligned(const PreparedScan& scan, const Template& tmpl, std::optional<MarkMap> known) {
    const auto start = std::chrono::steady_clock::now();
    if (Status readable = detail::check_readable(tmpl); !readable) return std::move(readable).error();

    if (!known) {
        Result<MarkMap> aligned = align_marks(scan, tmpl);
        if (!aligned) return std::move(aligned).error();
        known = std::move(aligned).value();
    }
    const MarkMap& map = *known;
    const ReadingGeometry geometry = reading_geometry(tmpl.radius, map.s);

    SheetRead sheet;
    sheet.marks_found = scan.timing.marks.size();
    sheet.marks_expected = tmpl.marks.size();
    sheet.marks_matched = map.pairs.size();
    sheet.width = scan.rgb.width;
    sheet.height = scan.rgb.height;
    sheet.fields.reserve(tmpl.fields.size());

    const std::vector<detail::FieldPlacement> placements = detail::place_bubbles(tmpl, map, scan.ink, geometry);
    std::vector<float> all_scores;
    for (std::size_t f = 0; f < tmpl.fields.size(); ++f) {
        const Field& field = tmpl.fields[f];
        FieldRead read;
        read.name = field.name;
        read.kind = field.kind;
        read.bubbles =
            detail::measure_field(field, detail::refined_centres(field, placements[f]), scan.rgb, geometry);
        for (const BubbleRead& bubble : read.bubbles) all_scores.push_back(bubble.score);
        sheet.fields.push_back(std::move(read));
    }

    sheet.threshold = sheet_threshold(all_scores);
    for (std::size_t f = 0; f < tmpl.fields.size(); ++f) {
        FieldRead& read = sheet.fields[f];
        read.cells = detail::field_cells(tmpl.fields[f], read.bubbles, sheet.threshold, geometry.radius);
    }
    sheet.millis = millis_since(start);
    return AlignedSheet{std::move(known).value(), std::move(sheet)};
}

}  // namespace kavrin::omr

/*
 * Turns the constant form tables into form packages. Both builders start from a shell holding the
 * header's identity. They fill the template's reference size, radius, marks and one field per
 * table entry or named block, then attach the single profile from builtin_profile. Publisher
 * bubbles are interpolated from two measured centres and share the fixed kPublisherBaseline.
 * Own-sheet bubbles sit at the drawn ring centres, and each baseline is measured on the blank
 * raster. Each field's rect is its bubbles' bounding box grown by the template radius.
 */
#include "package_build.hpp"

#include <algorithm>
#include <string>

#include "omr/image_ops.hpp"
#include "publisher_geometry.hpp"

namespace kavrin::builtin_forms {

namespace {

// Share of the bubble radius whose disc the reading measures.
constexpr float kDiscShare = 0.6f;
// The template's bubble radius is one pixel more than the drawn ring's, so
// that the radius covers the ring's stroke.
constexpr double kRadiusMargin = 1.0;

std::vector<std::string> texts(std::span<const std::string_view> views) {
    return {views.begin(), views.end()};
}

// Name and Number blocks read one value per column. Any kind other than these and Answers becomes
// Choice.
omr::FieldKind kind_of(forms::BlockKind kind) {
    switch (kind) {
        case forms::BlockKind::Name:
        case forms::BlockKind::Number: return omr::FieldKind::Columns;
        case forms::BlockKind::Answers: return omr::FieldKind::Answers;
        default: return omr::FieldKind::Choice;
    }
}

// The package and its template share the header's id and name; geometry and profiles are left to
// the caller.
omr::FormPackage package_shell(const FormHeader& header) {
    omr::FormPackage package;
    package.id = header.id;
    package.name = header.name;
    package.publisher = header.publisher;
    package.version = header.version;
    package.template_.id = header.id;
    package.template_.name = header.name;
    return package;
}

}  // namespace

omr::Profile builtin_profile(const FormHeader& header, std::span<const ExportColumn> columns) {
    omr::Profile profile;
    profile.name = header.profile_name;
    profile.line_width = header.line_width;
    profile.encoding = "windows-1254";
    profile.crlf = true;
    profile.blank = " ";
    profile.multi = "*";
    for (const ExportColumn& column : columns) {
        omr::Column out{std::string(column.field), column.start, column.width, {}};
        for (const MapEntry& entry : column.map) out.map.emplace_back(entry.from, entry.to);
        profile.columns.push_back(std::move(out));
    }
    // Sorting by start lets tables list columns in any order, and the sort is stable, so equal
    // starts keep table order. kColumnsKavrin160 lists ad_soyad (17) first, but the profile
    // exports ogrenci_no (0), tc (6), ad_soyad (17), then the rest.
    std::stable_sort(profile.columns.begin(), profile.columns.end(),
                     [](const omr::Column& a, const omr::Column& b) { return a.start < b.start; });
    profile.notes = texts(header.notes);
    return profile;
}

std::array<float, 4> enclosing_rect(const std::vector<omr::Bubble>& bubbles, float radius) {
    // An empty field gets an all-zero rect. Example: bubbles at (100, 200) and (300, 400) with
    // radius 20 give [80, 180, 320, 420].
    if (bubbles.empty()) return {};
    std::array<float, 4> rect = {bubbles[0].x, bubbles[0].y, bubbles[0].x, bubbles[0].y};
    for (const omr::Bubble& b : bubbles) {
        rect[0] = std::min(rect[0], b.x);
        rect[1] = std::min(rect[1], b.y);
        rect[2] = std::max(rect[2], b.x);
        rect[3] = std::max(rect[3], b.y);
    }
    return {rect[0] - radius, rect[1] - radius, rect[2] + radius, rect[3] + radius};
}

omr::FormPackage publisher_package(const PublisherForm& form) {
    omr::FormPackage package = package_shell(form.header);
    omr::Template& tmpl = package.template_;
    tmpl.ref_width = form.ref_width;
    tmpl.ref_height = form.ref_height;
    tmpl.radius = form.radius;
    tmpl.marks = interpolated_marks(form.marks);
    // One lean per form, taken from the timing marks, is applied to every field's grid.
    const double lean = column_lean(form.marks);
    std::vector<ExportColumn> columns;
    for (const PublisherField& f : form.fields) {
        omr::Field field;
        field.name = f.name;
        field.kind = f.kind;
        field.rows = f.rows;
        field.cols = f.cols;
        field.values = texts(f.values);
        field.first_question = 1;
        field.bubbles = interpolated_bubbles(f, lean, kPublisherBaseline);
        field.rect = enclosing_rect(field.bubbles, form.radius);
        tmpl.fields.push_back(std::move(field));
        // Columns are gathered in field order; builtin_profile sorts them after the loop.
        columns.push_back({f.name, f.start, f.width, f.map});
    }
    package.profiles.push_back(builtin_profile(form.header, columns));
    return package;
}

float measured_baseline(RgbView blank_sheet, float x, float y, float template_radius) {
    // With a template radius of 20 the disc has radius 12.
    return omr::disc_ink(blank_sheet, x, y, kDiscShare * template_radius);
}

omr::FormPackage own_package(const OwnForm& form, const forms::SheetLayout& sheet, RgbView blank_sheet) {
    omr::FormPackage package = package_shell(form.header);
    omr::Template& tmpl = package.template_;
    tmpl.ref_width = forms::kSheetWidth;
    tmpl.ref_height = forms::kSheetHeight;
    // Set before the blocks because each measured baseline uses it.
    tmpl.radius = static_cast<float>(sheet.ring_radius + kRadiusMargin);
    for (std::uint32_t k = 0; k < sheet.mark_count; ++k) {
        const forms::SheetPoint centre = forms::mark_centre(sheet, k);
        tmpl.marks.push_back({static_cast<float>(centre.x), static_cast<float>(centre.y)});
    }
    for (const forms::SheetBlock& block : sheet.blocks) {
        // Unnamed blocks add no field, so the template's fields are the named blocks in sheet
        // order.
        if (block.field.empty()) continue;
        omr::Field field;
        field.name = block.field;
        field.kind = kind_of(block.kind);
        field.rows = block.grid.rows;
        field.cols = block.grid.cols;
        field.values = texts(block.values);
        field.first_question = 1;
        for (std::uint32_t r = 0; r < block.grid.rows; ++r)
            for (std::uint32_t c = 0; c < block.grid.cols; ++c) {
                // The grid's centre takes the column first, then the row; bubbles are stored row
                // by row.
                const forms::SheetPoint centre = block.grid.centre(c, r);
                const float x = static_cast<float>(centre.x);
                const float y = static_cast<float>(centre.y);
                field.bubbles.push_back({r, c, x, y, measured_baseline(blank_sheet, x, y, tmpl.radius)});
            }
        field.rect = enclosing_rect(field.bubbles, tmpl.radius);
        tmpl.fields.push_back(std::move(field));
    }
    package.profiles.push_back(builtin_profile(form.header, form.columns));
    return package;
}

}  // namespace kavrin::builtin_forms

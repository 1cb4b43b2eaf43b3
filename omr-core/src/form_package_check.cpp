/*
 * Checks a parsed package before any sheet is read against it: page size, bubble radius, ordered
 * timing marks, each field's bubble grid and every profile's line width. It stops at the first
 * failure, with an error naming the package and, where one is at fault, the field or profile.
 */
#include "form_package_check.hpp"

#include <limits>
#include <vector>

namespace kavrin::omr {

namespace {

// An export line is built whole in memory, one character per position; school
// platforms use a few hundred characters.
constexpr std::uint64_t kMaxLineWidth = 100'000;

// The package id and field name lead the message, so the first failing field can be found in a
// package of many.
Error field_error(const FormPackage& package, const Field& field, const std::string& what) {
    return Error(package.id + ": " + field.name + ": " + what);
}

Status check_field(const FormPackage& package, const Field& field) {
    for (const Bubble& bubble : field.bubbles) {
        // The grid bounds are tested before value_index, and both come before cell_of indexes
        // `covered` below.
        if (bubble.row >= field.rows || bubble.col >= field.cols)
            return field_error(package, field, "kabarcık satır ve sütun sayısının dışında");
        if (value_index(field, bubble) >= field.values.size())
            return field_error(package, field, "kabarcığın karşılığı olan seçenek yok");
    }
    // Every cell needs a bubble; more cells than bubbles means some cell has none,
    // and is tested first so that a huge grid is never walked.
    const std::uint64_t cells = cell_count(field);
    if (cells > field.bubbles.size()) return field_error(package, field, "kabarcığı olmayan hücre var");
    std::vector<bool> covered(cells, false);
    // Every index here is below `cells`: Columns gives col < cols, Answers gives row < rows, and
    // Choice always gives 0, where the count test above has already ensured at least one bubble.
    for (const Bubble& bubble : field.bubbles) covered[cell_of(field, bubble)] = true;
    for (bool has_bubble : covered)
        if (!has_bubble) return field_error(package, field, "kabarcığı olmayan hücre var");
    // The last question is first_question + rows - 1; for example, with 20 rows first_question may
    // be at most max - 19. rows 0 is skipped so that rows - 1 cannot wrap around.
    if (field.kind == FieldKind::Answers && field.rows > 0 &&
        field.first_question > std::numeric_limits<std::uint64_t>::max() - (field.rows - 1))
        return field_error(package, field, "soru numarası çok büyük");
    return ok_status();
}

}  // namespace

Status check_reading_invariants(const FormPackage& package) {
    const Template& tmpl = package.template_;
    const std::string& id = package.id;
    if (tmpl.ref_width == 0 || tmpl.ref_height == 0) return Error(id + ": şablonun sayfa boyutu sıfır olamaz");
    // Written as !(radius > 0) so that a NaN radius is refused as well as zero or negative ones.
    if (!(tmpl.radius > 0.0f) || tmpl.radius > kMaxBubbleRadius)
        return Error(id + ": kabarcık yarıçapı geçersiz");
    if (tmpl.marks.size() < 2) return Error(id + ": şablonda en az iki zamanlama işareti olmalı");
    for (std::size_t i = 0; i < tmpl.marks.size(); ++i) {
        const Mark& mark = tmpl.marks[i];
        // Each mark must lie strictly below the one before it, so two marks with equal y are
        // refused.
        if (i > 0 && !(tmpl.marks[i - 1].y < mark.y))
            return Error(id + ": zamanlama işaretleri yukarıdan aşağıya sıralı değil");
    }
    for (const Field& field : tmpl.fields)
        if (auto status = check_field(package, field); !status) return status;
    for (const Profile& profile : package.profiles)
        if (profile.line_width > kMaxLineWidth) return Error(id + ": " + profile.name + ": satır genişliği çok büyük");
    return ok_status();
}

}  // namespace kavrin::omr

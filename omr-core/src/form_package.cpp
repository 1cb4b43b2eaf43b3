/*
 * Names each field kind and, per kind, turns a bubble's row and column into the option it stands
 * for (value_index) and the cell it fills (cell_of), with cell_count cells per field. The package
 * checker relies on these three agreeing, and profile lookup falls back to the first profile.
 */
#include "omr/form_package.hpp"

namespace kavrin::omr {

std::string_view field_kind_name(FieldKind kind) {
    switch (kind) {
        case FieldKind::Columns: return "columns";
        case FieldKind::Choice: return "choice";
        case FieldKind::Answers: return "answers";
    }
    return "columns";
}

// An absent or out-of-range index gives the first profile. front() needs at least one profile,
// which from_json requires before it returns a package.
const Profile& FormPackage::profile(std::optional<std::size_t> index) const {
    if (index && *index < profiles.size()) return profiles[*index];
    return profiles.front();
}

std::uint64_t value_index(const Field& field, const Bubble& bubble) {
    switch (field.kind) {
        case FieldKind::Columns: return bubble.row;
        // A choice field of one row reads its options across the columns; with two or more rows it
        // reads them down the rows.
        case FieldKind::Choice: return field.rows < 2 ? bubble.col : bubble.row;
        case FieldKind::Answers: return bubble.col;
    }
    return bubble.row;
}

std::uint64_t cell_count(const Field& field) {
    switch (field.kind) {
        case FieldKind::Columns: return field.cols;
        case FieldKind::Choice: return 1;
        case FieldKind::Answers: return field.rows;
    }
    return 0;
}

std::uint64_t cell_of(const Field& field, const Bubble& bubble) {
    switch (field.kind) {
        case FieldKind::Columns: return bubble.col;
        case FieldKind::Choice: return 0;
        case FieldKind::Answers: return bubble.row;
    }
    return 0;
}

}  // namespace kavrin::omr

#pragma once
// What the built-in form packages are made from: the identity and export
// profile of each form, and for the publishers' forms the measured geometry
// (first and last centres of every field's bubbles, the span of the timing
// marks). The program's own forms take their geometry from the printable
// drawing's layout instead.

#include <cstdint>
#include <span>
#include <string_view>

#include "omr/form_package.hpp"

namespace kavrin::builtin_forms {

struct Point {
    float x = 0.0f;
    float y = 0.0f;
};

struct MapEntry {
    std::string_view from;
    std::string_view to;
};

// Where one field goes in the export line.
struct ExportColumn {
    std::string_view field;
    std::uint64_t start = 0;
    std::uint64_t width = 0;
    std::span<const MapEntry> map;
};

// Identity and export profile of one form. Every field has one export
// column; the profile lists them in ascending start.
struct FormHeader {
    std::string_view id;
    std::string_view name;
    std::string_view publisher;
    std::uint32_t version = 1;
    std::string_view profile_name;
    std::uint64_t line_width = 0;
    std::span<const std::string_view> notes;
};

// One field of a publisher's form with its bubble grid as measured: the
// centres of row 0 column 0 and of the last row's last column.
struct PublisherField {
    std::string_view name;
    omr::FieldKind kind = omr::FieldKind::Columns;
    std::uint64_t rows = 0;
    std::uint64_t cols = 0;
    std::span<const std::string_view> values;
    std::uint64_t start = 0;
    std::uint64_t width = 0;
    std::span<const MapEntry> map;
    Point first;
    Point last;
};

// The timing-mark column of a publisher's form as measured: the marks' x
// ranges over [x_top, x_bottom] from the first mark to the last.
struct MarkColumn {
    std::uint32_t count = 0;
    float x_top = 0.0f;
    float x_bottom = 0.0f;
    float y_first = 0.0f;
    float y_last = 0.0f;
};

struct PublisherForm {
    FormHeader header;
    std::uint32_t ref_width = 0;
    std::uint32_t ref_height = 0;
    float radius = 0.0f;
    MarkColumn marks;
    std::span<const PublisherField> fields;
};

// One of the program's own forms: its fields are the rings of the printable
// sheet with the same id, in the sheet's block order.
struct OwnForm {
    FormHeader header;
    std::span<const ExportColumn> columns;
};

// In installation order.
std::span<const PublisherForm> publisher_forms();
std::span<const OwnForm> own_forms();

}  // namespace kavrin::builtin_forms

#pragma once
// A form package: where a sheet's timing marks and bubbles are printed, how the
// bubbles group into fields, and how a read sheet becomes a line of export
// text. Packages are read-only once read and shared between threads through
// FormPackageHandle.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/error.hpp"
#include "common/json.hpp"

namespace kavrin::omr {

// Centre of one timing mark, reference pixels.
struct Mark {
    float x = 0.0f;
    float y = 0.0f;
    bool operator==(const Mark&) const = default;
};

enum class FieldKind { Columns, Choice, Answers };
std::string_view field_kind_name(FieldKind kind);
// Reads a kind by its name ("columns", "choice", "answers"), as packages,
// sheet results and the template tool's field definitions write it.
Result<FieldKind> read_field_kind(const json::Value& value);

struct Bubble {
    std::uint64_t row = 0;
    std::uint64_t col = 0;
    float x = 0.0f;
    float y = 0.0f;
    float baseline = 0.0f;  // ink of the empty printed bubble, disc-ink units
    bool operator==(const Bubble&) const = default;
};

struct Field {
    std::string name;
    FieldKind kind = FieldKind::Columns;
    std::array<float, 4> rect{};  // left, top, right, bottom as drawn; reading does not use it
    std::uint64_t rows = 0;
    std::uint64_t cols = 0;
    std::vector<std::string> values;
    std::uint64_t first_question = 1;
    std::vector<Bubble> bubbles;
    bool operator==(const Field&) const = default;
};

// Bubbles are about 20 reference pixels across on an A4 page at 300 dpi; a
// radius beyond this (reference pixels) can only be a broken package or
// analysis, and the ring and disc that reading measures per bubble grow with
// its square.
inline constexpr float kMaxBubbleRadius = 400.0f;

struct Template {
    std::string id;
    std::string name;
    std::uint32_t ref_width = 0;
    std::uint32_t ref_height = 0;
    float radius = 0.0f;  // printed bubble radius, reference pixels; (0, kMaxBubbleRadius] in a package
    std::vector<Mark> marks;
    std::vector<Field> fields;
    bool operator==(const Template&) const = default;
};

struct Column {
    std::string field;
    std::uint64_t start = 0;
    std::uint64_t width = 0;
    // Replacement texts keyed by the field's text; keys are unique.
    std::vector<std::pair<std::string, std::string>> map;
    bool operator==(const Column&) const = default;
};

struct Profile {
    std::string name;
    std::uint64_t line_width = 0;
    std::string encoding;
    bool crlf = false;
    std::string blank;  // one character, UTF-8
    std::string multi;  // one character, UTF-8
    std::vector<Column> columns;
    std::vector<std::string> notes;
    bool operator==(const Profile&) const = default;
};

struct FormPackage {
    std::string id;
    std::string name;
    std::string publisher;
    std::uint32_t version = 0;
    Template template_;
    std::vector<Profile> profiles;

    // Reads one package from the whole text of a JSON document and checks that
    // reading a sheet against it is safe.
    static Result<FormPackage> from_json(std::string_view text);
    // The profile at `index` when given and in range, else the first.
    const Profile& profile(std::optional<std::size_t> index = std::nullopt) const;
    // The compact written form; from_json reads it back to an equal package.
    std::string to_json() const;

    bool operator==(const FormPackage&) const = default;
};

using FormPackageHandle = std::shared_ptr<const FormPackage>;

// Reads one export profile given on its own (the template tool's profile
// argument); the error is the reader's message.
Result<Profile> profile_from_value(const json::Value& value);

// The index of the option that a bubble stands for in its field's `values`.
std::uint64_t value_index(const Field& field, const Bubble& bubble);

// Number of cells the reading forms for a field: one per column, one, or one per row.
std::uint64_t cell_count(const Field& field);

// The cell of a field that a bubble belongs to, counted from 0.
std::uint64_t cell_of(const Field& field, const Bubble& bubble);

}  // namespace kavrin::omr

#pragma once
// Compact JSON output: no white space between tokens; strings escape only the
// quotation mark, the backslash and control characters; an f32 in the shortest
// form that reads back unchanged, integral values with ".0", non-finite as null.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"

namespace kavrin::json {

void write_string(std::string& out, std::string_view text);
void write_f32(std::string& out, float value);
void write_u64(std::string& out, std::uint64_t value);
void write_bool(std::string& out, bool value);
void write_optional_string(std::string& out, const std::optional<std::string>& text);
// Writes a parsed value back, numbers as their literals.
void write_value(std::string& out, const Value& value);

// Writes `{"a":…,"b":…}`: key() writes the separator and the key, the caller
// the value; the closing brace is written on destruction.
class ObjectWriter {
public:
    explicit ObjectWriter(std::string& out) : out_(out) { out_ += '{'; }
    ~ObjectWriter() { out_ += '}'; }
    ObjectWriter(const ObjectWriter&) = delete;
    ObjectWriter& operator=(const ObjectWriter&) = delete;
    std::string& key(std::string_view name);

private:
    std::string& out_;
    bool first_ = true;
};

// Writes `[…]` from a range, each element by `write_item(out, element)`.
template <class Range, class WriteItem>
void write_list(std::string& out, const Range& range, WriteItem write_item) {
    out += '[';
    bool first = true;
    for (const auto& element : range) {
        if (!first) out += ',';
        first = false;
        write_item(out, element);
    }
    out += ']';
}

// The pretty layout of the files the program keeps (two spaces per level,
// one member or element per line, "[]" and "{}" when empty, no line break at
// the end), with object members as given or by name (ascending byte order of
// the names, a name given twice keeping its last value, as a map would hold it).
enum class MemberOrder { AsGiven, ByName };

// Writes `value` pretty, numbers as their literals.
void write_pretty(std::string& out, const Value& value, MemberOrder order);
// Writes `value` compact with the members of every object ordered by name.
void write_compact_by_name(std::string& out, const Value& value);
// The JSON text `json` with every character beyond ASCII in its strings
// written as a \u escape (a pair of them beyond the first plane): the same
// values, in a text of ASCII alone. Bytes that are no well-formed UTF-8 stay
// as they are.
std::string ascii_only(std::string_view json);
// The length of ascii_only(json), and ascii_only(json) appended to `out`: a
// text of many megabytes made in room taken once.
std::size_t ascii_only_size(std::string_view json);
void append_ascii_only(std::string& out, std::string_view json);

// Builders of the values the program writes itself, for write_pretty.
Value string_value(std::string text);
Value integer_value(std::int64_t number);
Value unsigned_value(std::uint64_t number);
Value bool_value(bool flag);
Value null_value();
Value optional_string_value(const std::optional<std::string>& text);
Value array_value(std::vector<Value> items);
Value object_value(std::vector<Member> members);

}  // namespace kavrin::json

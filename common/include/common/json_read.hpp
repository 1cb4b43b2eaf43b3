#pragma once
// Typed reading of JSON values into records, with the messages of a strict
// deserialiser: "missing field `x`", "duplicate field `x`", "invalid type: …,
// expected …", "invalid length …, expected …", "unknown variant `x`, expected …",
// each followed by the position where reading stood.

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/error.hpp"
#include "common/json.hpp"

namespace kavrin::json {

// How a value presents itself in "invalid type" messages: integer `5`,
// floating point `4.0`, string "x", boolean `true`, null, sequence, map.
std::string describe(const Value& value);

Error invalid_type(const Value& value, std::string_view expected);
Error invalid_value(const Value& value, std::string_view expected);
Error invalid_length(std::size_t length, std::string_view expected, Position position);

Result<std::uint64_t> read_u64(const Value& value);
// A signed 64-bit integer; the messages as for the unsigned ones.
Result<std::int64_t> read_i64(const Value& value);
Result<std::uint32_t> read_u32(const Value& value);
Result<float> read_f32(const Value& value);
Result<bool> read_bool(const Value& value);
Result<std::string> read_string(const Value& value);
// A string holding exactly one Unicode character; returned as its UTF-8 text.
Result<std::string> read_char(const Value& value);
// Exactly four numbers.
Result<std::array<float, 4>> read_f32x4(const Value& value);
// An object of text to text; a key given twice keeps its last value.
Result<std::vector<std::pair<std::string, std::string>>> read_string_map(const Value& value);

// Null means none; any other value is read by `read`.
template <class T, class Read>
Result<std::optional<T>> read_optional(const Value& value, Read read) {
    if (value.kind == Kind::Null) return std::optional<T>();
    Result<T> present = read(value);
    if (!present) return std::move(present).error();
    return std::optional<T>(std::move(present).value());
}

// A string or null.
Result<std::optional<std::string>> read_optional_string(const Value& value);

template <class T, class ReadItem>
Result<std::vector<T>> read_list(const Value& value, ReadItem read_item) {
    if (value.kind != Kind::Array) return invalid_type(value, "a sequence");
    std::vector<T> list;
    list.reserve(value.items.size());
    for (const auto& item : value.items) {
        Result<T> one = read_item(item);
        if (!one) return std::move(one).error();
        list.push_back(std::move(one).value());
    }
    return list;
}

// Checks a list as read_list does, refusing what it refuses with the same
// message, without keeping its items.
template <class ReadItem>
Status check_list(const Value& value, ReadItem read_item) {
    if (value.kind != Kind::Array) return invalid_type(value, "a sequence");
    for (const auto& item : value.items)
        if (auto one = read_item(item); !one) return std::move(one).error();
    return ok_status();
}

// A checker of a list whose items are read by `read_item`, for checked_field().
template <class ReadItem>
auto check_list_of(ReadItem read_item) {
    return [read_item](const Value& value) { return check_list(value, read_item); };
}

// Reads a unit-variant enumeration: a string with the exact name, or an object
// with exactly one member whose key is the name and whose value is null (or,
// with `allow_empty_object`, an empty object). Returns the index of the name.
Result<std::size_t> read_variant(const Value& value, std::span<const std::string_view> names,
                                 bool allow_empty_object);

// One member of a record, read by its name: how its value is read into the
// record, and whether it may be absent (the record keeps its default then).
struct RecordField {
    std::string_view key;
    std::function<Status(const Value&)> read;
    bool has_default = false;
};

// The member `key`, read by `read` (a function from a Value to a Result) into `out`.
template <class T, class Read>
RecordField field(std::string_view key, T& out, Read read) {
    return {key,
            [&out, read](const Value& value) -> Status {
                auto result = read(value);
                if (!result) return std::move(result).error();
                out = std::move(result).value();
                return ok_status();
            },
            false};
}

// As field(), for a member that may be absent.
template <class T, class Read>
RecordField field_or_default(std::string_view key, T& out, Read read) {
    RecordField member = field(key, out, std::move(read));
    member.has_default = true;
    return member;
}

// The member `key`, checked by `check` (a function from a Value to a Status)
// but kept nowhere.
template <class Check>
RecordField checked_field(std::string_view key, Check check) {
    return {key, std::move(check), false};
}

// A reader of a list whose items are read by `read_item`, for field().
template <class T, class ReadItem>
auto list_of(ReadItem read_item) {
    return [read_item](const Value& value) { return read_list<T>(value, read_item); };
}

// A reader of a value or null (none), the value read by `read`, for field().
template <class T, class Read>
auto optional_of(Read read) {
    return [read](const Value& value) { return read_optional<T>(value, read); };
}

// Reads a record given as an object (members in any order, unknown members
// skipped, a known one given twice refused, absent ones without a default
// refused) or as an array of its member values in field order (trailing
// members with a default may be left out). Each present member is read by
// its field, in document order.
Status read_record(const Value& value, std::string_view record_name, std::span<const RecordField> fields,
                   bool allow_array = true);

}  // namespace kavrin::json

/*
 * Converts parsed JSON `Value` nodes into typed results, returning an `Error` that carries a
 * message and a position rather than throwing. Each reader first checks `Value::kind` and then the
 * literal text. A wrong kind yields `invalid_type`; the right kind with unusable content yields
 * `invalid_value` or `invalid_length`, each worded by `describe` and placed at `value.end`.
 * `read_record` drives the per-field `read` callbacks of a `RecordField` table and tracks which
 * fields were given with `SeenFields`. It accepts an object keyed by field name or, when allowed,
 * a positional array.
 */
#include "common/json_read.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace kavrin::json {

// Names the kind and, for scalars, quotes the literal, so a number whose text "1.5" is not an
// integer literal reads as floating point `1.5`.
std::string describe(const Value& value) {
    switch (value.kind) {
        case Kind::Null: return "null";
        case Kind::Bool: return value.boolean ? "boolean `true`" : "boolean `false`";
        case Kind::Number:
            return (value.is_integer_literal() ? "integer `" : "floating point `") + value.text + "`";
        case Kind::String: return "string \"" + value.text + "\"";
        case Kind::Array: return "sequence";
        case Kind::Object: return "map";
    }
    // Reached only when `kind` holds a value outside the enumerators listed above.
    return "value";
}

// Used when the kind itself is wrong; `invalid_value` below is for a right kind whose content
// cannot be used.
Error invalid_type(const Value& value, std::string_view expected) {
    return Error("invalid type: " + describe(value) + ", expected " + std::string(expected) + at(value.end));
}

Error invalid_value(const Value& value, std::string_view expected) {
    return Error("invalid value: " + describe(value) + ", expected " + std::string(expected) + at(value.end));
}

Error invalid_length(std::size_t length, std::string_view expected, Position position) {
    return Error("invalid length " + std::to_string(length) + ", expected " + std::string(expected) + at(position));
}

namespace {

template <class Unsigned>
Result<Unsigned> read_unsigned(const Value& value, std::string_view type_name) {
    // Literals such as "1.0" or "1e3" are refused as the wrong type before any parsing.
    if (value.kind != Kind::Number || !value.is_integer_literal()) return invalid_type(value, type_name);
    std::string_view digits = value.text;
    // `from_chars` for unsigned types takes no minus sign, so negatives are settled here: "-0"
    // reads as 0, while "-5" is an invalid value.
    if (digits.front() == '-') {
        if (digits != "-0") return invalid_value(value, type_name);
        return Unsigned{0};
    }
    Unsigned result{};
    const auto [end, code] = std::from_chars(digits.data(), digits.data() + digits.size(), result);
    // An out-of-range literal such as "4294967296" for u32 sets `result_out_of_range`, and the end
    // check refuses any characters left unparsed.
    if (code != std::errc() || end != digits.data() + digits.size()) return invalid_value(value, type_name);
    return result;
}

// The exponent of a literal is negative: an out-of-range value is then a tiny one.
bool has_negative_exponent(std::string_view literal) {
    // For "1e-50", 'e' sits at 1 and is followed by '-', giving true; "1e+50" and "1e" give false.
    const auto e = literal.find_first_of("eE");
    return e != std::string_view::npos && e + 1 < literal.size() && literal[e + 1] == '-';
}

}  // namespace

Result<std::uint64_t> read_u64(const Value& value) { return read_unsigned<std::uint64_t>(value, "u64"); }
Result<std::uint32_t> read_u32(const Value& value) { return read_unsigned<std::uint32_t>(value, "u32"); }

// Takes any number, integer literals included, since `from_chars` parses "3" as a float as well.
Result<float> read_f32(const Value& value) {
    if (value.kind != Kind::Number) return invalid_type(value, "f32");
    const char* first = value.text.data();
    const char* last = first + value.text.size();
    float result = 0.0f;
    const auto [end, code] = std::from_chars(first, last, result);
    if (code == std::errc() && end == last) return result;
    // Underflow such as "1e-50" becomes a zero that keeps the literal's sign.
    if (code == std::errc::result_out_of_range && has_negative_exponent(value.text))
        return value.text.front() == '-' ? -0.0f : 0.0f;
    // A number beyond the range of f32 would become infinity, which is written
    // back as null and could then never be read again: it is refused here.
    if (code == std::errc::result_out_of_range) return invalid_value(value, "f32");
    // Reached when parsing fails outright or stops before the end of the text.
    return Error("invalid number" + at(value.end));
}

Result<bool> read_bool(const Value& value) {
    if (value.kind != Kind::Bool) return invalid_type(value, "a boolean");
    return value.boolean;
}

Result<std::string> read_string(const Value& value) {
    if (value.kind != Kind::String) return invalid_type(value, "a string");
    return value.text;
}

Result<std::string> read_char(const Value& value) {
    if (value.kind != Kind::String) return invalid_type(value, "a character");
    const std::string& text = value.text;
    if (text.empty()) return invalid_value(value, "a character");
    const auto lead = static_cast<unsigned char>(text[0]);
    // The sequence length comes from the lead byte alone, so "é" (lead 0xC3, two bytes) is
    // accepted. "ab" is refused because lead 'a' implies one byte while the text holds two.
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (text.size() != length) return invalid_value(value, "a character");
    return text;
}

Result<std::array<float, 4>> read_f32x4(const Value& value) {
    constexpr std::string_view kExpected = "an array of length 4";
    if (value.kind != Kind::Array) return invalid_type(value, kExpected);
    // The length is checked before any element is read; the first element that fails to read ends
    // the loop with its own error.
    if (value.items.size() != 4) return invalid_length(value.items.size(), kExpected, value.end);
    std::array<float, 4> result{};
    for (std::size_t i = 0; i < 4; ++i) {
        auto one = read_f32(value.items[i]);
        if (!one) return one.error();
        result[i] = *one;
    }
    return result;
}

// Keys keep the order of their first appearance, and a repeated key overwrites in place:
// {"a":"1","b":"2","a":"3"} gives [(a,3),(b,2)].
Result<std::vector<std::pair<std::string, std::string>>> read_string_map(const Value& value) {
    if (value.kind != Kind::Object) return invalid_type(value, "a map");
    std::vector<std::pair<std::string, std::string>> map;
    for (const auto& member : value.members) {
        auto text = read_string(member.value);
        if (!text) return text.error();
        bool replaced = false;
        for (auto& entry : map) {
            if (entry.first == member.key) {
                entry.second = std::move(text).value();
                replaced = true;
                break;
            }
        }
        if (!replaced) map.emplace_back(member.key, std::move(text).value());
    }
    return map;
}

Result<std::size_t> read_variant(const Value& value, std::span<const std::string_view> names,
                                 bool allow_empty_object) {
    // Reading a record reads many variants; the list of names is written only
    // into a refusal.
    const auto index_of = [&](const std::string& name, Position position) -> Result<std::size_t> {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) return i;
        // For names {"a","b"} the refusal reads "one of `a`, `b`".
        std::string expected = "one of ";
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (i > 0) expected += ", ";
            expected += "`" + std::string(names[i]) + "`";
        }
        return Error("unknown variant `" + name + "`, expected " + expected + at(position));
    };
    // A bare string names the variant; otherwise an object with a single key must name it and map
    // it to null, or to {} when `allow_empty_object` is set.
    if (value.kind == Kind::String) return index_of(value.text, value.end);
    if (value.kind != Kind::Object) return invalid_type(value, "string or map");
    if (value.members.size() != 1) return invalid_length(value.members.size(), "map with a single key", value.end);
    const Member& member = value.members.front();
    // An unknown key is reported at the end of its value.
    auto index = index_of(member.key, member.value.end);
    if (!index) return index;
    const Value& unit = member.value;
    const bool empty_object = unit.kind == Kind::Object && unit.members.empty();
    if (unit.kind != Kind::Null && !(allow_empty_object && empty_object))
        return invalid_type(unit, "unit variant");
    return index;
}

Result<std::optional<std::string>> read_optional_string(const Value& value) {
    return read_optional<std::string>(value, read_string);
}

Result<std::int64_t> read_i64(const Value& value) {
    // Signed `from_chars` takes the minus sign itself, so "-0" reads as 0; out-of-range literals
    // become invalid values.
    if (value.kind != Kind::Number || !value.is_integer_literal()) return invalid_type(value, "i64");
    std::int64_t result = 0;
    const char* first = value.text.data();
    const char* last = first + value.text.size();
    const auto [end, code] = std::from_chars(first, last, result);
    if (code != std::errc() || end != last) return invalid_value(value, "i64");
    return result;
}

namespace {

// Which fields of a record were given. Records are read by the thousand when a
// job opens: their few fields are marked in one word, not in an allocated list.
class SeenFields {
public:
    // Fields 0–63 are bits of `word_`; only records with more than 64 fields allocate `more_`,
    // sized `count - 64`. Callers pass indices below `count`.
    explicit SeenFields(std::size_t count) {
        if (count > kInWord) more_.resize(count - kInWord);
    }
    // Marks the field; false when it was marked already.
    bool mark(std::size_t index) {
        if (index >= kInWord) {
            const bool first = !more_[index - kInWord];
            more_[index - kInWord] = true;
            return first;
        }
        const std::uint64_t bit = std::uint64_t{1} << index;
        const bool first = (word_ & bit) == 0;
        word_ |= bit;
        return first;
    }
    bool marked(std::size_t index) const {
        if (index >= kInWord) return more_[index - kInWord];
        return (word_ & (std::uint64_t{1} << index)) != 0;
    }

private:
    static constexpr std::size_t kInWord = 64;
    std::uint64_t word_ = 0;
    std::vector<bool> more_;
};

}  // namespace

// An object matches each member to a field by linear key search, ignores unknown keys, and refuses
// a known key given twice. It runs the field callbacks in member order, stopping at the first
// failing status. Once all members are read, any field neither seen nor defaulted is reported
// missing at `value.end`.
Status read_record(const Value& value, std::string_view record_name, std::span<const RecordField> fields,
                   bool allow_array) {
    const auto struct_name = [&] { return "struct " + std::string(record_name); };
    if (value.kind == Kind::Object) {
        SeenFields seen(fields.size());
        for (const auto& member : value.members) {
            std::size_t index = 0;
            while (index < fields.size() && fields[index].key != member.key) ++index;
            if (index == fields.size()) continue;
            if (!seen.mark(index)) return Error("duplicate field `" + member.key + "`" + at(member.value.end));
            if (auto status = fields[index].read(member.value); !status) return status;
        }
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (!seen.marked(i) && !fields[i].has_default)
                return Error("missing field `" + std::string(fields[i].key) + "`" + at(value.end));
        return ok_status();
    }
    // An array fills fields by position, and trailing fields with defaults may be left out. With
    // three fields, two items and no default on the third, this yields "invalid length 2, expected
    // struct … with 3 elements".
    if (value.kind == Kind::Array && allow_array) {
        const auto expected = [&] { return struct_name() + " with " + std::to_string(fields.size()) + " elements"; };
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (i < value.items.size()) {
                if (auto status = fields[i].read(value.items[i]); !status) return status;
            } else if (!fields[i].has_default) {
                return invalid_length(i, expected(), value.end);
            }
        }
        // Surplus elements are refused only after every field has been read.
        if (value.items.size() > fields.size()) return invalid_length(value.items.size(), expected(), value.end);
        return ok_status();
    }
    // Any other kind, or an array when `allow_array` is false, is a type error naming the struct.
    return invalid_type(value, struct_name());
}

}  // namespace kavrin::json

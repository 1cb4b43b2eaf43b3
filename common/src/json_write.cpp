#include "common/json_write.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>

#include "common/utf8.hpp"

namespace kavrin::json {

namespace {

// Characters written as they are; a run of them is copied at once.
bool needs_no_escape(unsigned char c) { return c >= 0x20 && c != '"' && c != '\\'; }

}  // namespace

void write_string(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    std::size_t i = 0;
    while (true) {
        const std::size_t run = i;
        while (i < text.size() && needs_no_escape(static_cast<unsigned char>(text[i]))) ++i;
        out.append(text.data() + run, i - run);
        if (i >= text.size()) break;
        const auto c = static_cast<unsigned char>(text[i++]);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 0xF];
        }
    }
    out += '"';
}

// 3.0f prints as "3" and gains ".0", keeping it a floating point literal. "1e+20" already has 'e'
// and stays as it is.
void write_f32(std::string& out, float value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char buffer[64];
    const auto [end, code] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)code;  // 64 bytes always hold the shortest form of an f32
    const std::string_view digits(buffer, static_cast<std::size_t>(end - buffer));
    out += digits;
    if (digits.find_first_of(".e") == std::string_view::npos) out += ".0";
}

void write_u64(std::string& out, std::uint64_t value) { out += std::to_string(value); }

void write_bool(std::string& out, bool value) { out += value ? "true" : "false"; }

void write_optional_string(std::string& out, const std::optional<std::string>& text) {
    if (text) write_string(out, *text);
    else out += "null";
}

void write_value(std::string& out, const Value& value) {
    switch (value.kind) {
        case Kind::Null: out += "null"; break;
        case Kind::Bool: write_bool(out, value.boolean); break;
        // Number text goes out verbatim, exactly as parsed or built by the builders below.
        case Kind::Number: out += value.text; break;
        case Kind::String: write_string(out, value.text); break;
        case Kind::Array:
            write_list(out, value.items, [](std::string& o, const Value& item) { write_value(o, item); });
            break;
        case Kind::Object: {
            ObjectWriter object(out);
            for (const auto& member : value.members) write_value(object.key(member.key), member.value);
            break;
        }
    }
}

// `first_` is cleared at the first key, so each later key gets a leading comma. A key of at most
// 60 bytes needing no escape is assembled in a 64-byte stack buffer (comma, two quotes and colon
// add 4) and appended once. The second key "id", for example, appends `,"id":`.
std::string& ObjectWriter::key(std::string_view name) {
    // A record writes a handful of short plain keys per object, thousands of
    // objects per reply: such a key goes out with its separator, quotes and
    // colon in one append.
    constexpr std::size_t kShortKeyBytes = 60;
    const bool separated = !first_;
    first_ = false;
    if (name.size() <= kShortKeyBytes &&
        std::all_of(name.begin(), name.end(), [](char c) { return needs_no_escape(static_cast<unsigned char>(c)); })) {
        char text[kShortKeyBytes + 4];
        std::size_t length = 0;
        if (separated) text[length++] = ',';
        text[length++] = '"';
        std::memcpy(text + length, name.data(), name.size());
        length += name.size();
        text[length++] = '"';
        text[length++] = ':';
        out_.append(text, length);
        return out_;
    }
    if (separated) out_ += ',';
    write_string(out_, name);
    out_ += ':';
    return out_;
}

namespace {

// Spaces per nesting level of the pretty layout.
constexpr std::size_t kIndentWidth = 2;

// The members of an object in the chosen order; by name, a repeated name
// keeps its last value.
std::vector<const Member*> ordered_members(const Value& object, MemberOrder order) {
    // `AsGiven` keeps duplicates. `ByName` goes through a `std::map`, where a later member
    // overwrites an earlier one of the same name. The pointers refer into `object.members`, so
    // they hold only while that object is unchanged.
    std::vector<const Member*> members;
    if (order == MemberOrder::AsGiven) {
        for (const auto& member : object.members) members.push_back(&member);
        return members;
    }
    std::map<std::string_view, const Member*> by_name;  // std::string_view compares bytes unsigned
    for (const auto& member : object.members) by_name[member.key] = &member;
    for (const auto& [name, member] : by_name) members.push_back(member);
    return members;
}

void indent(std::string& out, std::size_t level) {
    out += '\n';
    out.append(level * kIndentWidth, ' ');
}

// Empty containers stay on one line as [] or {}. Otherwise each item sits on its own line one
// level deeper, with the closing bracket back at `level`: {"a":[1]} becomes `{`, `  "a": [`, `
// 1`, `  ]`, `}`.
void pretty(std::string& out, const Value& value, MemberOrder order, std::size_t level) {
    switch (value.kind) {
        case Kind::Array:
            if (value.items.empty()) {
                out += "[]";
                return;
            }
            out += '[';
            for (std::size_t i = 0; i < value.items.size(); ++i) {
                if (i > 0) out += ',';
                indent(out, level + 1);
                pretty(out, value.items[i], order, level + 1);
            }
            indent(out, level);
            out += ']';
            return;
        case Kind::Object: {
            if (value.members.empty()) {
                out += "{}";
                return;
            }
            out += '{';
            bool first = true;
            for (const Member* member : ordered_members(value, order)) {
                if (!first) out += ',';
                first = false;
                indent(out, level + 1);
                // Keys go through `write_string` with ": ", not through `ObjectWriter`, since the
                // pretty form separates key and value with a space.
                write_string(out, member->key);
                out += ": ";
                pretty(out, member->value, order, level + 1);
            }
            indent(out, level);
            out += '}';
            return;
        }
        default: write_value(out, value); return;
    }
}

}  // namespace

void write_pretty(std::string& out, const Value& value, MemberOrder order) { pretty(out, value, order, 0); }

// Matches `write_value` except that objects at every depth are sorted by name and duplicates are
// collapsed; arrays keep their order.
void write_compact_by_name(std::string& out, const Value& value) {
    switch (value.kind) {
        case Kind::Array:
            write_list(out, value.items, write_compact_by_name);
            return;
        case Kind::Object: {
            ObjectWriter object(out);
            for (const Member* member : ordered_members(value, MemberOrder::ByName))
                write_compact_by_name(object.key(member->key), member->value);
            return;
        }
        default: write_value(out, value); return;
    }
}

Value string_value(std::string text) {
    Value value;
    value.kind = Kind::String;
    value.text = std::move(text);
    return value;
}

// Stored as `std::to_string` text, so -5 becomes the integer literal "-5".
Value integer_value(std::int64_t number) {
    Value value;
    value.kind = Kind::Number;
    value.text = std::to_string(number);
    return value;
}

Value unsigned_value(std::uint64_t number) {
    Value value;
    value.kind = Kind::Number;
    value.text = std::to_string(number);
    return value;
}

Value bool_value(bool flag) {
    Value value;
    value.kind = Kind::Bool;
    value.boolean = flag;
    return value;
}

Value null_value() { return Value{}; }

Value optional_string_value(const std::optional<std::string>& text) {
    return text ? string_value(*text) : null_value();
}

Value array_value(std::vector<Value> items) {
    Value value;
    value.kind = Kind::Array;
    value.items = std::move(items);
    return value;
}

Value object_value(std::vector<Member> members) {
    Value value;
    value.kind = Kind::Object;
    value.members = std::move(members);
    return value;
}

namespace {

// Walks `json` as ascii_only writes it: plain(run) for every run of bytes kept
// as they are, escaped(unit) for every UTF-16 unit written as a \u escape.
template <class Plain, class Escaped>
void walk_ascii_only(std::string_view json, Plain plain, Escaped escaped) {
    std::size_t i = 0;
    while (i < json.size()) {
        const std::size_t run = i;
        while (i < json.size() && static_cast<unsigned char>(json[i]) < 0x80) ++i;
        if (i > run) plain(json.substr(run, i - run));
        if (i >= json.size()) break;
        char32_t scalar = 0;
        const std::size_t length = utf8_sequence_at(json, i, scalar);
        if (length == 0) {
            plain(json.substr(i++, 1));
            continue;
        }
        if (scalar < 0x10000) {
            escaped(scalar);
        } else {
            // Scalars above U+FFFF split into a surrogate pair: U+1F600 gives beyond 0xF600, then
            // 0xD800+0x3D = 0xD83D and 0xDC00+0x200 = 0xDE00.
            const char32_t beyond = scalar - 0x10000;
            escaped(0xD800 + (beyond >> 10));
            escaped(0xDC00 + (beyond & 0x3FF));
        }
        i += length;
    }
}

// "\u" and four hexadecimal digits.
constexpr std::size_t kEscapedUnitBytes = 6;

}  // namespace

// Walks exactly as `append_ascii_only` does, counting run bytes plus six per escaped unit, so
// `ascii_only` reserves exactly the final size.
std::size_t ascii_only_size(std::string_view json) {
    std::size_t size = 0;
    walk_ascii_only(
        json, [&](std::string_view run) { size += run.size(); }, [&](char32_t) { size += kEscapedUnitBytes; });
    return size;
}

void append_ascii_only(std::string& out, std::string_view json) {
    static constexpr char kHex[] = "0123456789abcdef";
    walk_ascii_only(
        json, [&](std::string_view run) { out += run; },
        [&](char32_t unit) {
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(unit >> shift) & 0xF];
        });
}

std::string ascii_only(std::string_view json) {
    std::string out;
    out.reserve(ascii_only_size(json));
    append_ascii_only(out, json);
    return out;
}

}  // namespace kavrin::json

/*
 * Writes JSON values in a pretty layout and in a compact layout with objects ordered by name, and
 * builds values from plain C++ data. Both writers walk the tree recursively, handling arrays and
 * objects themselves and passing every other value to json::write_value. ordered_members gives
 * both writers their member order, so a repeated name is written once under ByName but as often as
 * it occurs under AsGiven.
 */
#include "jobs/json_layout.hpp"

#include <map>

#include "common/json_write.hpp"

namespace kavrin::jobs {

namespace {

// Spaces per nesting level of the pretty layout.
constexpr std::size_t kIndentWidth = 2;

// The members of an object in the chosen order; by name, a repeated name
// keeps its last value.
std::vector<const json::Member*> ordered_members(const json::Value& object, MemberOrder order) {
    std::vector<const json::Member*> members;
    if (order == MemberOrder::AsGiven) {
        for (const auto& member : object.members) members.push_back(&member);
        return members;
    }
    std::map<std::string_view, const json::Member*> by_name;  // std::string_view compares bytes unsigned
    // Assignment overwrites the earlier entry, so members b:1, a:2, b:3 come out as a with 2, then
    // b with 3.
    for (const auto& member : object.members) by_name[member.key] = &member;
    for (const auto& [name, member] : by_name) members.push_back(member);
    return members;
}

// Starts a new line indented for `level`; at level 2 that is a line break and four spaces.
void indent(std::string& out, std::size_t level) {
    out += '\n';
    out.append(level * kIndentWidth, ' ');
}

void pretty(std::string& out, const json::Value& value, MemberOrder order, std::size_t level) {
    switch (value.kind) {
        case json::Kind::Array:
            // Empty containers stay on one line, so no bare line break sits between their
            // brackets.
            if (value.items.empty()) {
                out += "[]";
                return;
            }
            out += '[';
            for (std::size_t i = 0; i < value.items.size(); ++i) {
                // The comma goes before the line break and so ends the previous element's line:
                // [1,2] at level 0 gives lines "[", "  1,", "  2", "]".
                if (i > 0) out += ',';
                indent(out, level + 1);
                pretty(out, value.items[i], order, level + 1);
            }
            // The closing bracket returns to the container's own level and nothing follows it, so
            // the whole text ends without a line break.
            indent(out, level);
            out += ']';
            return;
        case json::Kind::Object: {
            if (value.members.empty()) {
                out += "{}";
                return;
            }
            out += '{';
            bool first = true;
            for (const json::Member* member : ordered_members(value, order)) {
                if (!first) out += ',';
                first = false;
                indent(out, level + 1);
                json::write_string(out, member->key);
                out += ": ";
                pretty(out, member->value, order, level + 1);
            }
            indent(out, level);
            out += '}';
            return;
        }
        default: json::write_value(out, value); return;
    }
}

}  // namespace

void write_pretty(std::string& out, const json::Value& value, MemberOrder order) { pretty(out, value, order, 0); }

void write_compact_by_name(std::string& out, const json::Value& value) {
    switch (value.kind) {
        case json::Kind::Array:
            // Passing itself as the item writer orders the objects inside arrays too.
            json::write_list(out, value.items, write_compact_by_name);
            return;
        case json::Kind::Object: {
            json::ObjectWriter object(out);
            for (const json::Member* member : ordered_members(value, MemberOrder::ByName))
                write_compact_by_name(object.key(member->key), member->value);
            return;
        }
        default: json::write_value(out, value); return;
    }
}

json::Value string_value(std::string text) {
    json::Value value;
    value.kind = json::Kind::String;
    value.text = std::move(text);
    return value;
}

json::Value integer_value(std::int64_t number) {
    json::Value value;
    value.kind = json::Kind::Number;
    // Numbers are kept as their decimal text, so -5 is held as "-5" and written as that literal.
    value.text = std::to_string(number);
    return value;
}

json::Value unsigned_value(std::uint64_t number) {
    json::Value value;
    value.kind = json::Kind::Number;
    value.text = std::to_string(number);
    return value;
}

json::Value bool_value(bool flag) {
    json::Value value;
    value.kind = json::Kind::Bool;
    value.boolean = flag;
    return value;
}

json::Value null_value() { return json::Value{}; }

json::Value optional_string_value(const std::optional<std::string>& text) {
    return text ? string_value(*text) : null_value();
}

json::Value array_value(std::vector<json::Value> items) {
    json::Value value;
    value.kind = json::Kind::Array;
    value.items = std::move(items);
    return value;
}

json::Value object_value(std::vector<json::Member> members) {
    json::Value value;
    value.kind = json::Kind::Object;
    value.members = std::move(members);
    return value;
}

}  // namespace kavrin::jobs

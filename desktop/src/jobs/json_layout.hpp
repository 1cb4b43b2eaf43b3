#pragma once
// The two layouts of the job files besides compact JSON: the pretty form of
// `islem.json` and `anahtar.json` (two spaces per level, one member or element
// per line, "[]" and "{}" when empty, no line break at the end), and the
// member order of answer keys (ascending byte order of the names, a name given
// twice keeping its last value, as a map would hold it).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/json.hpp"

namespace kavrin::jobs {

enum class MemberOrder { AsGiven, ByName };

// Writes `value` pretty, numbers as their literals.
void write_pretty(std::string& out, const json::Value& value, MemberOrder order);
// Writes `value` compact with the members of every object ordered by name.
void write_compact_by_name(std::string& out, const json::Value& value);

// Builders for the values the store writes itself.
json::Value string_value(std::string text);
json::Value integer_value(std::int64_t number);
json::Value unsigned_value(std::uint64_t number);
json::Value bool_value(bool flag);
json::Value null_value();
json::Value optional_string_value(const std::optional<std::string>& text);
json::Value array_value(std::vector<json::Value> items);
json::Value object_value(std::vector<json::Member> members);

}  // namespace kavrin::jobs

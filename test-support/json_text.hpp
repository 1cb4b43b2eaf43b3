#pragma once
// Small writers and readers of JSON texts, as the tests compare the program's
// answers and events with what they expect.

#include <string>
#include <string_view>
#include <vector>

namespace kavrin::test {

// `text` as a JSON string.
std::string json_string(const std::string& text);

// The member `name` of a JSON object, as JSON text; empty when it has none.
std::string member_of(const std::string& json_text, std::string_view name);

// A list of paths as a JSON array of strings.
std::string paths_json(const std::vector<std::string>& paths);

// The text of a JSON string value; other JSON as it is.
std::string unquoted(const std::string& json_text);

}  // namespace kavrin::test

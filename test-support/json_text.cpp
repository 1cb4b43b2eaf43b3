/*
 * Thin wrappers over common/json for building and reading the JSON texts tests compare.
 */
#include "json_text.hpp"

#include "common/json.hpp"
#include "common/json_write.hpp"

namespace kavrin::test {

std::string json_string(const std::string& text) {
    std::string out;
    json::write_string(out, text);
    return out;
}

// Unparsable text and a missing member both give an empty string. A found member is written back
// out in the writer's form.
std::string member_of(const std::string& json_text, std::string_view name) {
    auto value = json::parse(json_text);
    if (!value) return {};
    const json::Value* found = value->find(name);
    if (found == nullptr) return {};
    std::string out;
    json::write_value(out, *found);
    return out;
}

std::string paths_json(const std::vector<std::string>& paths) {
    std::string out;
    json::write_list(out, paths, [](std::string& o, const std::string& p) { json::write_string(o, p); });
    return out;
}

// Unparsable text, and JSON that is not a string, come back unchanged.
std::string unquoted(const std::string& json_text) {
    auto value = json::parse(json_text);
    return value && value->kind == json::Kind::String ? value->text : json_text;
}

}  // namespace kavrin::test

#include "shell/ipc_message.hpp"

#include <algorithm>
#include <unordered_set>

#include "common/json_write.hpp"

namespace kavrin::shell {
namespace {

json::Value empty_object() {
    json::Value value;
    value.kind = json::Kind::Object;
    return value;
}

// The first member of the envelope itself that repeats a key.
std::optional<std::string> repeated_member(const json::Value& envelope) {
    std::unordered_set<std::string_view> seen;
    for (const json::Member& member : envelope.members)
        if (!seen.insert(member.key).second) return member.key;
    return std::nullopt;
}

}  // namespace

CallParse parse_call(std::string_view message) {
    CallParse parse;
    Result<json::Value> parsed = json::parse(message);
    if (!parsed || parsed->kind != json::Kind::Object) return parse;
    // Of two ids neither is surely the one to answer to.
    const auto repeated = repeated_member(*parsed);
    if (repeated == "id") return parse;
    const json::Value* id = parsed->find("id");
    if (id == nullptr || !((id->kind == json::Kind::Number && id->is_integer_literal()) || id->kind == json::Kind::String))
        return parse;
    std::string id_text;
    json::write_value(id_text, *id);
    parse.id = id_text;

    if (repeated) {
        parse.call = Error("Geçersiz çağrı: `" + *repeated + "` iki kez verilmiş.");
        return parse;
    }
    const json::Value* command = parsed->find("cmd");
    if (command == nullptr || command->kind != json::Kind::String) {
        parse.call = Error("invalid call: `cmd` must be a string");
        return parse;
    }
    IncomingCall call{id_text, command->text, empty_object()};
    if (const json::Value* args = parsed->find("args"); args != nullptr) call.args = *args;
    parse.call = std::move(call);
    return parse;
}

std::string reply_ok(std::string_view id, std::string_view value_json) {
    std::string out = "{\"id\":";
    out += id;
    out += ",\"ok\":";
    out += value_json.empty() ? std::string_view("null") : value_json;
    out += '}';
    return out;
}

std::string reply_err(std::string_view id, std::string_view message) {
    std::string out = "{\"id\":";
    out += id;
    out += ",\"err\":";
    json::write_string(out, message);
    out += '}';
    return out;
}

std::string event_message(std::string_view event, std::string_view payload_json) {
    std::string out = "{\"event\":";
    json::write_string(out, event);
    out += ",\"payload\":";
    out += payload_json.empty() ? std::string_view("null") : payload_json;
    out += '}';
    return out;
}

bool event_name_valid(std::string_view event) {
    return !event.empty() && std::all_of(event.begin(), event.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
               c == ':' || c == '_';
    });
}

Result<json::Value> parse_post_args(std::string_view body) {
    if (body.find_first_not_of(" \t\r\n") == std::string_view::npos) return empty_object();
    return json::parse(body);
}

}  // namespace kavrin::shell

/*
 * Parses incoming call messages and builds the JSON texts sent back: replies, errors and events.
 * parse_call keeps the call's id as JSON text whenever it is usable, so a refused call can still
 * be answered. leading_call_id recovers that id from the raw start of a message without parsing
 * the whole message. The reply builders insert the id text and the value JSON unchanged, so both
 * must already be valid JSON.
 */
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
    // Only a repeated "id" leaves the id unset. Any other repeated key is answered below as an
    // error to that id.
    if (repeated == "id") return parse;
    const json::Value* id = parsed->find("id");
    if (id == nullptr || !((id->kind == json::Kind::Number && id->is_integer_literal()) || id->kind == json::Kind::String))
        return parse;
    std::string id_text;
    // The id is kept as JSON text: a number stays 7, a string keeps its quotes, and the reply
    // builders insert it as is.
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
    // A missing args becomes an empty object; an args that is present is kept whatever its kind.
    if (const json::Value* args = parsed->find("args"); args != nullptr) call.args = *args;
    parse.call = std::move(call);
    return parse;
}

std::optional<std::string> leading_call_id(std::string_view head) {
    std::size_t at = 0;
    const auto skip_space = [&] {
        while (at < head.size() && (head[at] == ' ' || head[at] == '\t' || head[at] == '\n' || head[at] == '\r')) ++at;
    };
    const auto take = [&](std::string_view word) {
        skip_space();
        if (head.substr(at, word.size()) != word) return false;
        at += word.size();
        return true;
    };
    // Only a message whose first member is "id" qualifies; whitespace is allowed between tokens.
    if (!take("{") || !take("\"id\"") || !take(":")) return std::nullopt;
    skip_space();
    const std::size_t start = at;
    if (at < head.size() && head[at] == '"') {
        // A plain string: no escapes, no control characters.
        for (++at; at < head.size(); ++at) {
            const auto c = static_cast<unsigned char>(head[at]);
            if (c == '"') break;
            // An escape or control character makes the id unusable rather than decoded, so a
            // string id is returned as its quoted text with nothing to unescape.
            if (c == '\\' || c < 0x20) return std::nullopt;
        }
        if (at >= head.size()) return std::nullopt;
        ++at;
    } else {
        if (at < head.size() && head[at] == '-') ++at;
        const std::size_t digits = at;
        while (at < head.size() && head[at] >= '0' && head[at] <= '9') ++at;
        // A number is an optional minus followed by at least one digit. For {"id": 4.5, the scan
        // stops at '.', which is neither ',' nor '}', so the id is refused.
        if (at == digits) return std::nullopt;
    }
    const std::string id(head.substr(start, at - start));
    // The id must be followed by the next member or the end of the object.
    skip_space();
    // {"id": 42, "cmd" gives 42, while {"id":42 with nothing after it gives none, since the id
    // must be closed off.
    if (at >= head.size() || (head[at] != ',' && head[at] != '}')) return std::nullopt;
    return id;
}

std::string call_too_large_text(std::size_t bytes, std::size_t limit) {
    constexpr std::size_t kMebibyte = std::size_t{1} << 20;
    // Tenths of a megabyte, rounded up: never shown as within the bound.
    const std::size_t tenths = (bytes * 10 + kMebibyte - 1) / kMebibyte;
    return "Programa gönderilen istek çok büyük (" + std::to_string(tenths / 10) + "," + std::to_string(tenths % 10) +
           " MB; bir istek en çok " + std::to_string(limit / kMebibyte) + " MB olabilir). İşlem yapılmadı.";
}

std::string reply_ok(std::string_view id, std::string_view value_json) {
    std::string out = "{\"id\":";
    out += id;
    out += ",\"ok\":";
    // An empty value is sent as null.
    out += value_json.empty() ? std::string_view("null") : value_json;
    out += '}';
    return out;
}

std::string reply_ok_in_ascii(std::string_view id, std::string_view value_json) {
    static constexpr std::string_view kHead = "{\"id\":";
    static constexpr std::string_view kValue = ",\"ok\":";
    const std::string_view value = value_json.empty() ? std::string_view("null") : value_json;
    std::string out;
    out.reserve(kHead.size() + id.size() + kValue.size() + json::ascii_only_size(value) + 1);
    out += kHead;
    out += id;
    out += kValue;
    json::append_ascii_only(out, value);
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
    // Only letters, digits and "-", "/", ":" and "_" are allowed, and an empty name is refused.
    return !event.empty() && std::all_of(event.begin(), event.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
               c == ':' || c == '_';
    });
}

Result<json::Value> parse_post_args(std::string_view body) {
    // An empty or whitespace-only body counts as no arguments and gives an empty object instead of
    // a parse error.
    if (body.find_first_not_of(" \t\r\n") == std::string_view::npos) return empty_object();
    return json::parse(body);
}

}  // namespace kavrin::shell

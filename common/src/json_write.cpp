#include "common/json_write.hpp"

#include <charconv>
#include <cmath>

namespace kavrin::json {

void write_string(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += kHex[c >> 4];
                    out += kHex[c & 0xF];
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
}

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

std::string& ObjectWriter::key(std::string_view name) {
    if (!first_) out_ += ',';
    first_ = false;
    write_string(out_, name);
    out_ += ':';
    return out_;
}

}  // namespace kavrin::json

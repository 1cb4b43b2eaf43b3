#include "common/xml_escape.hpp"

namespace kavrin {

// Escapes &, < and > as entities and copies every other byte unchanged, quote characters included.
std::string xml_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace kavrin

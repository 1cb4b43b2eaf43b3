#pragma once
// Reading and writing the bits of XML that WS-Discovery and WS-Scan need.
//
// Device replies are read with a tolerant element scanner rather than a full
// parser: devices send prefixes they never declare, stray bytes and cut-off
// documents, and all we ever want is the text of a few elements by local name.
// The scanner never decodes entities and never fetches anything. When such raw
// element text is to be used as a value (a job token, an address), it goes
// through xml_text_value, which decodes the predefined and numeric character
// references and drops text that holds markup; every value we write into XML
// goes through xml_escape.

#include "common/xml_escape.hpp"
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kavrin::scanner {

// The trimmed contents of every element whose local name (the tag name after
// its last ':') equals `local_name` exactly, in document order. Attributes are
// ignored, entities are not decoded; a self-closing element yields nothing; an
// opening tag without its closing tag ends the scan; an element of the same
// qualified name nested inside a match ends the match at the inner closing tag.
std::vector<std::string_view> xml_elements(std::string_view text, std::string_view local_name);

// The first item of xml_elements, or none.
std::optional<std::string_view> xml_first(std::string_view text, std::string_view local_name);

using kavrin::xml_escape;

// The character data of raw element content as a plain value: the five
// predefined entities and decimal or hexadecimal character references are
// decoded. None when the content holds markup ('<'), an '&' that starts no
// valid reference, a reference to a character XML does not allow, or a control
// character other than tab, CR and LF: such text cannot be a usable value.
std::optional<std::string> xml_text_value(std::string_view raw);

// ASCII white space as XML and our texts use it: space, tab, CR, LF, FF, VT.
bool is_ascii_space(char c);
std::string_view trim_ascii(std::string_view text);
// Pieces of `text` separated by runs of ASCII white space, empty pieces left out.
std::vector<std::string_view> split_ascii_space(std::string_view text);
std::string ascii_lower(std::string_view text);

// Bytes seen as text, without a copy.
inline std::string_view bytes_view(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Bytes decoded as UTF-8, every invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace kavrin::scanner

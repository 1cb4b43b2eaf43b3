#pragma once
// Text search in eSCL documents. They are not parsed as XML: a value is the
// text between the first "<tag>" and the first "</tag>" after it, with the tag's
// namespace prefix written literally, no attributes and no white space inside
// the brackets. Character references and entities stay as they are.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavrin::scanner {

// The trimmed text of the first occurrence of `tag`, or none when its opening
// or its closing tag is missing.
std::optional<std::string> xml_text(std::string_view document, std::string_view tag);

// The trimmed texts of every occurrence, each search starting after the
// previous closing tag.
std::vector<std::string> xml_texts(std::string_view document, std::string_view tag);

}  // namespace kavrin::scanner

#pragma once
// Text placed between XML or SVG tags: the three characters that could start
// or end markup are escaped, everything else is kept as it is.

#include <string>
#include <string_view>

namespace kavrin {

std::string xml_escape(std::string_view text);

}  // namespace kavrin

#pragma once
// The printable blank forms: the program's own three answer sheets as A4 SVG
// documents, handed to the page for printing. They are part of the program;
// no file and no installed package is consulted.

#include <string>
#include <string_view>

#include "common/error.hpp"

namespace kavrin::forms {

// Refusal of an id that names no printable sheet.
inline constexpr std::string_view kNotPrintableMessage = "Bu optik form programdan yazdırılamaz.";

// The drawing of the sheet whose form id is exactly `id` (byte for byte).
Result<std::string> blank_form_svg(std::string_view id);

}  // namespace kavrin::forms

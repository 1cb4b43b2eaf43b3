#pragma once
// The printable drawing of one of the program's own answer sheets: an A4 SVG
// document on one line, drawn in the pixel space of the sheet's template so
// that a printed and filled-in copy is read by that template.

#include <string>

#include "forms/blank_form_layout.hpp"

namespace kavrin::forms {

std::string draw_blank_form(const SheetLayout& sheet);

}  // namespace kavrin::forms

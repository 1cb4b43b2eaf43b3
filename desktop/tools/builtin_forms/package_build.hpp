#pragma once
// Building the built-in form packages from their tables.

#include <array>
#include <span>
#include <vector>

#include "common/image.hpp"
#include "form_tables.hpp"
#include "forms/blank_form_layout.hpp"
#include "omr/form_package.hpp"

namespace kavrin::builtin_forms {

// Ink of an empty printed bubble on the publishers' sheets, which carry their
// option letters inside the bubbles: their blank scans measure from about 2
// to 28. The middle of that range keeps every empty bubble of the range within
// 13 of zero, well below where the reading starts to doubt a cell (0.55 of a
// threshold of at least 35); a filled bubble measures far above it.
inline constexpr float kPublisherBaseline = 15.0f;

// The single profile of a built-in package: windows-1254, CR LF, a space for
// a blank cell and '*' for a multiply marked one; columns in ascending start.
omr::Profile builtin_profile(const FormHeader& header, std::span<const ExportColumn> columns);

// [left, top, right, bottom] of the bubbles with their radius.
std::array<float, 4> enclosing_rect(const std::vector<omr::Bubble>& bubbles, float radius);

omr::FormPackage publisher_package(const PublisherForm& form);

// The ink of the empty bubble as the reading measures it: the mean disc ink
// within 0.6 of the template radius around the bubble's centre, on the blank
// sheet drawn at the reference size.
float measured_baseline(RgbView blank_sheet, float x, float y, float template_radius);

// The template of one of the program's own sheets: marks at the drawn mark
// centres, one field per block with rings, bubbles at the ring centres with
// their baselines measured on `blank_sheet` (the sheet's drawing rasterised
// at its reference size), radius one more than the drawn ring's.
omr::FormPackage own_package(const OwnForm& form, const forms::SheetLayout& sheet, RgbView blank_sheet);

}  // namespace kavrin::builtin_forms

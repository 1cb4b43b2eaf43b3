#pragma once
// Fixed-width export: each read sheet becomes one line of exactly the
// profile's `line_width` characters, and a list of lines becomes the bytes of
// the export file in the profile's character set.

#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "omr/form_package.hpp"
#include "omr/sheet_read.hpp"

namespace kavrin::omr {

// The text of one cell: the multi character, the blank character, or its value.
std::string cell_text(const Cell& cell, std::string_view blank, std::string_view multi);

// One line of exactly `line_width` characters (UTF-8).
std::string format_line(const Profile& profile, const std::vector<FieldRead>& fields);

// Every line followed by the profile's line end, encoded by its character-set label.
Result<std::string> encode_output(const Profile& profile, const std::vector<std::string>& lines);

}  // namespace kavrin::omr

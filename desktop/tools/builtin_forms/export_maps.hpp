#pragma once
// Replacement texts that export columns apply to a field's text, so that a
// one- or two-character column can hold the value.

#include <array>

#include "form_tables.hpp"

namespace kavrin::builtin_forms {

// Grades 9 to 12 and graduates in one character.
inline constexpr std::array<MapEntry, 5> kClassDigitMap = {
    {{"9", "9"}, {"10", "0"}, {"11", "1"}, {"12", "2"}, {"Mezun", "M"}}};

// Graduates as "M"; the numbered grades keep their text.
inline constexpr std::array<MapEntry, 1> kGraduateMap = {{{"Mezun", "M"}}};

// The four exam tracks in one character.
inline constexpr std::array<MapEntry, 4> kTrackMap = {{{"SÖZ", "S"}, {"SAY", "Y"}, {"EA", "E"}, {"DİL", "D"}}};

}  // namespace kavrin::builtin_forms

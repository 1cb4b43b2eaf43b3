#pragma once
// The option lists that the fields of the built-in forms use, each in the
// order of its bubbles (a bubble's value index points into one of these). The
// printable sheets print the same lists as the labels of their rings.

#include <array>
#include <string_view>

namespace kavrin::forms::value_sets {

inline constexpr std::array<std::string_view, 10> kDigits = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};

// The Turkish alphabet.
inline constexpr std::array<std::string_view, 29> kLetters29 = {
    "A", "B", "C", "Ç", "D", "E", "F", "G", "Ğ", "H", "I", "İ", "J", "K", "L",
    "M", "N", "O", "Ö", "P", "R", "S", "Ş", "T", "U", "Ü", "V", "Y", "Z"};

// The Turkish alphabet without Ç, Ğ, İ, Ö, Ş and Ü.
inline constexpr std::array<std::string_view, 23> kLetters23 = {
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L",
    "M", "N", "O", "P", "R", "S", "T", "U", "V", "Y", "Z"};

inline constexpr std::array<std::string_view, 8> kLetters8 = {"A", "B", "C", "D", "E", "F", "G", "H"};
inline constexpr std::array<std::string_view, 5> kAToE = {"A", "B", "C", "D", "E"};
inline constexpr std::array<std::string_view, 4> kAToD = {"A", "B", "C", "D"};
inline constexpr std::array<std::string_view, 3> kAToC = {"A", "B", "C"};
inline constexpr std::array<std::string_view, 2> kAToB = {"A", "B"};

inline constexpr std::array<std::string_view, 5> kClass9To12 = {"9", "10", "11", "12", "Mezun"};
inline constexpr std::array<std::string_view, 9> kClass5To12 = {"5", "6", "7", "8", "9", "10", "11", "12", "Mezun"};
inline constexpr std::array<std::string_view, 8> kClass1To8 = {"1", "2", "3", "4", "5", "6", "7", "8"};
inline constexpr std::array<std::string_view, 7> kClass2To8 = {"2", "3", "4", "5", "6", "7", "8"};
inline constexpr std::array<std::string_view, 4> kClass5To8 = {"5", "6", "7", "8"};

inline constexpr std::array<std::string_view, 2> kOneTwo = {"1", "2"};
inline constexpr std::array<std::string_view, 2> kGender = {"K", "E"};
inline constexpr std::array<std::string_view, 4> kTrack = {"SÖZ", "SAY", "EA", "DİL"};

}  // namespace kavrin::forms::value_sets

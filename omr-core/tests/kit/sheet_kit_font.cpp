// A 5 x 7 bitmap font for the option texts that publishers print inside their
// bubbles: digits, the Latin capitals used in Turkish, and the Turkish letters
// built from them with a cedilla, breve, dot or diaeresis.

#include <string_view>
#include <utility>

#include "sheet_kit_internal.hpp"

namespace kavrin::kit::detail {

namespace {

using Body = std::array<std::string_view, kGlyphBodyRows>;

// Pairs a one-character key with seven body rows, top to bottom, where each '#' in a row's string
// marks an inked cell.
struct BaseGlyph {
    std::string_view text;
    Body body;
};

// find_base scans this table front to back, so entry i here becomes glyph i in plain_glyphs; a
// value with no entry here or in kAccented, such as "Q", gets no glyph.
constexpr BaseGlyph kBase[] = {
    {"0", {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {"1", {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {"2", {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {"3", {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."}},
    {"4", {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {"5", {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {"6", {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
    {"7", {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {"8", {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {"9", {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}},
    {"A", {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {"B", {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {"C", {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {"D", {"###..", "#..#.", "#...#", "#...#", "#...#", "#..#.", "###.."}},
    {"E", {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {"F", {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {"G", {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
    {"H", {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {"I", {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {"J", {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."}},
    {"K", {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {"L", {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {"M", {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {"N", {"#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"}},
    {"O", {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {"P", {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {"R", {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {"S", {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {"T", {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {"U", {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {"V", {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {"Y", {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
    {"Z", {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
};

// Above-body rows run top to bottom as rows -3, -2, -1; kBreve, for example, inks columns 0 and 4
// in row -3 and columns 1 to 3 in row -2.
constexpr std::array<std::string_view, 3> kNoAccent = {"", "", ""};
constexpr std::array<std::string_view, 3> kBreve = {"#...#", ".###.", ""};
constexpr std::array<std::string_view, 3> kDot = {"", "..#..", ""};
constexpr std::array<std::string_view, 3> kDiaeresis = {"", ".#.#.", ""};
// Below-body rows are rows 7 and 8; kCedilla inks column 2 in row 7 and columns 1 and 2 in row 8.
constexpr std::array<std::string_view, 2> kNoTail = {"", ""};
constexpr std::array<std::string_view, 2> kCedilla = {"..#..", ".##.."};

// Names its base glyph by key instead of copying rows, so each base must be a key of kBase,
// because accented_glyphs dereferences find_base's result without a check.
struct Accented {
    std::string_view text;
    std::string_view base;
    std::array<std::string_view, 3> above;
    std::array<std::string_view, 2> below;
};

constexpr Accented kAccented[] = {
    {"Ç", "C", kNoAccent, kCedilla}, {"Ş", "S", kNoAccent, kCedilla}, {"Ğ", "G", kBreve, kNoTail},
    {"İ", "I", kDot, kNoTail},       {"Ö", "O", kDiaeresis, kNoTail}, {"Ü", "U", kDiaeresis, kNoTail},
};

// Copies the bodies of the first N entries of kBase in order and gives each glyph the kNoAccent
// and kNoTail rows, so N must not exceed the size of kBase.
template <std::size_t N>
std::array<Glyph, N> plain_glyphs() {
    std::array<Glyph, N> glyphs{};
    for (std::size_t i = 0; i < N; ++i) glyphs[i] = Glyph{kBase[i].body, kNoAccent, kNoTail};
    return glyphs;
}

const Glyph* find_base(std::string_view text) {
    // Built once, as a function-local static, so the pointers this function returns stay valid for
    // the rest of the run.
    static const auto glyphs = plain_glyphs<std::size(kBase)>();
    // Linear scan where the first match wins; "7" is the eighth entry, so it returns &glyphs[7].
    for (std::size_t i = 0; i < std::size(kBase); ++i)
        if (kBase[i].text == text) return &glyphs[i];
    return nullptr;
}

// Joins each accented entry's base body with its own above and below rows, so "Ş" draws the seven
// rows of "S" plus the cedilla in rows 7 and 8.
std::array<Glyph, std::size(kAccented)> accented_glyphs() {
    std::array<Glyph, std::size(kAccented)> glyphs{};
    for (std::size_t i = 0; i < std::size(kAccented); ++i)
        glyphs[i] = Glyph{find_base(kAccented[i].base)->body, kAccented[i].above, kAccented[i].below};
    return glyphs;
}

// Negative columns and columns past the row's length read as blank instead of indexing outside the
// string.
bool row_cell(std::string_view row, int col) {
    return col >= 0 && static_cast<std::size_t>(col) < row.size() && row[static_cast<std::size_t>(col)] == '#';
}

}  // namespace

// Digits and capitals are tried before the Turkish letters, and the compare is on the whole text,
// so "Ç" matches only as its complete multi-byte sequence; longer or unknown text gives nullptr.
const Glyph* find_glyph(std::string_view value) {
    if (const Glyph* glyph = find_base(value)) return glyph;
    // Built only on the first call whose value is not found in kBase, then kept for every later
    // lookup.
    static const auto accented = accented_glyphs();
    for (std::size_t i = 0; i < std::size(kAccented); ++i)
        if (kAccented[i].text == value) return &accented[i];
    return nullptr;
}

// Spreads rows -3 to 8 over three arrays, so row -2 reads above[1] and row 8 reads below[1]; any
// other row, or any column outside 0 to 4, is blank.
bool glyph_cell(const Glyph& glyph, int col, int row) {
    if (col < 0 || col >= kGlyphColumns) return false;
    if (row >= 0 && row < kGlyphBodyRows) return row_cell(glyph.body[static_cast<std::size_t>(row)], col);
    if (row >= -3 && row < 0) return row_cell(glyph.above[static_cast<std::size_t>(row + 3)], col);
    if (row >= kGlyphBodyRows && row < kGlyphBodyRows + 2)
        return row_cell(glyph.below[static_cast<std::size_t>(row - kGlyphBodyRows)], col);
    return false;
}

}  // namespace kavrin::kit::detail

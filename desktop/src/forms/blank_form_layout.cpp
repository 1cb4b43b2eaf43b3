/*
 * Holds the fixed geometry of the three answer sheets as constexpr tables. Each SheetLayout points
 * at its own block array and information lines, and each block pairs a frame and a ring grid with
 * a value list from the built-in value sets. sheet_layouts and find_sheet_layout hand out these
 * static tables, so the spans and pointers they return stay valid for the whole run. mark_centre
 * derives timing-mark positions from the shared mark constants and the sheet's pitch, and every
 * ring row in the tables sits on one of those marks.
 */
#include "forms/blank_form_layout.hpp"

#include <array>

#include "forms/builtin_value_sets.hpp"

namespace kavrin::forms {

namespace {

namespace vs = value_sets;

// The product's site on the vendor's domain, printed in the information box.
constexpr std::string_view kVendorWebAddress = "kavrin-app.tellan.com";

// Block titles shared by the three tables; the two smaller sheets also share the notes title.
constexpr std::string_view kNameTitle = "ADI SOYADI (ad ile soyad arasında bir boşluk bırakın)";
constexpr std::string_view kNumberTitle = "ÖĞRENCİ NO";
constexpr std::string_view kIdentityTitle = "T.C. KİMLİK NO";
constexpr std::string_view kBookletTitle = "KİTAPÇIK";
constexpr std::string_view kClassTitle = "SINIF";
constexpr std::string_view kSectionTitle = "ŞUBE";
constexpr std::string_view kTeacherNotesTitle = "ÖĞRETMEN NOTU";

// Booklet options sit wider apart than the grids, on every sheet (pixels).
constexpr double kBookletStep = 70.0;

// --- "kavrin-160": 47 px between marks, rings of radius 18.5.

constexpr std::array<SheetBlock, 12> kBlocks160 = {{
    {BlockKind::Name, "ad_soyad", kNameTitle, {188, 258, 900, 1467}, {20, 29, {220, 377}, 44, 47}, vs::kLetters29},
    {BlockKind::Number, "ogrenci_no", kNumberTitle, {188, 1762, 284, 574}, {6, 10, {220, 1881}, 44, 47}, vs::kDigits},
    {BlockKind::Number, "tc", kIdentityTitle, {516, 1762, 504, 574}, {11, 10, {548, 1881}, 44, 47}, vs::kDigits},
    {BlockKind::Booklet, "kitapcik", kBookletTitle, {188, 2369, 330, 108}, {4, 1, {250, 2445}, kBookletStep, 0}, vs::kAToD},
    {BlockKind::Class, "sinif", kClassTitle, {210, 2557, 190, 296}, {1, 5, {250, 2633}, 0, 47}, vs::kClass9To12},
    {BlockKind::Section, "sube", kSectionTitle, {480, 2557, 190, 437}, {1, 8, {520, 2633}, 0, 47}, vs::kLetters8},
    {BlockKind::Info, "", "", {760, 2368, 300, 564}, {}, {}},
    {BlockKind::Answers, "ders1", "1. DERS", {1100, 282, 300, 1960}, {5, 40, {1180, 377}, 48, 47}, vs::kAToE},
    {BlockKind::Answers, "ders2", "2. DERS", {1430, 282, 300, 1960}, {5, 40, {1510, 377}, 48, 47}, vs::kAToE},
    {BlockKind::Answers, "ders3", "3. DERS", {1760, 282, 300, 1960}, {5, 40, {1840, 377}, 48, 47}, vs::kAToE},
    {BlockKind::Answers, "ders4", "4. DERS", {2090, 282, 300, 1960}, {5, 40, {2170, 377}, 48, 47}, vs::kAToE},
    {BlockKind::Notes, "", "AÇIKLAMA / ÖĞRETMEN NOTU", {1100, 2350, 1310, 1000}, {}, {}},
}};

// One entry per printed line of the information box, in order; the seventh entry is empty. Both
// information lists have eight entries.
constexpr std::array<std::string_view, 8> kInfo160 = {
    "Bu kağıt Kavrin ile", "herhangi bir tarayıcıdan", "okunur. Kağıdı katlamayın,",
    "zımbalamayın, sol kenardaki", "siyah işaretlerin üzerine", "yazı yazmayın.", "", kVendorWebAddress};

// --- "kavrin-40": 54 px between marks, rings of radius 21.

constexpr std::array<SheetBlock, 8> kBlocks40 = {{
    {BlockKind::Name, "ad_soyad", kNameTitle, {648, 258, 1014, 1670}, {20, 29, {680, 384}, 50, 54}, vs::kLetters29},
    {BlockKind::Number, "ogrenci_no", kNumberTitle, {648, 1986, 314, 644}, {6, 10, {680, 2112}, 50, 54}, vs::kDigits},
    {BlockKind::Booklet, "kitapcik", kBookletTitle, {998, 2090, 330, 108}, {4, 1, {1060, 2166}, kBookletStep, 0}, vs::kAToD},
    {BlockKind::Class, "sinif", kClassTitle, {1020, 2360, 190, 540}, {1, 9, {1060, 2436}, 0, 54}, vs::kClass5To12},
    {BlockKind::Section, "sube", kSectionTitle, {1280, 2360, 190, 486}, {1, 8, {1320, 2436}, 0, 54}, vs::kLetters8},
    {BlockKind::Info, "", "", {1500, 2298, 270, 318}, {}, {}},
    {BlockKind::Answers, "ders1", "CEVAPLAR", {220, 282, 337, 2240}, {5, 40, {300, 384}, 56, 54}, vs::kAToE},
    {BlockKind::Notes, "", kTeacherNotesTitle, {220, 2604, 337, 726}, {}, {}},
}};

// --- "kavrin-20": 58 px between marks, rings of radius 22.

constexpr std::array<SheetBlock, 8> kBlocks20 = {{
    {BlockKind::Name, "ad_soyad", kNameTitle, {648, 258, 1052, 1786}, {20, 29, {680, 388}, 52, 58}, vs::kLetters29},
    {BlockKind::Number, "ogrenci_no", kNumberTitle, {648, 2114, 324, 684}, {6, 10, {680, 2244}, 52, 58}, vs::kDigits},
    {BlockKind::Booklet, "kitapcik", kBookletTitle, {998, 2226, 330, 108}, {4, 1, {1060, 2302}, kBookletStep, 0}, vs::kAToD},
    {BlockKind::Class, "sinif", kClassTitle, {1020, 2516, 190, 572}, {1, 9, {1060, 2592}, 0, 58}, vs::kClass5To12},
    {BlockKind::Section, "sube", kSectionTitle, {1280, 2516, 190, 514}, {1, 8, {1320, 2592}, 0, 58}, vs::kLetters8},
    {BlockKind::Info, "", "", {1500, 2446, 270, 318}, {}, {}},
    {BlockKind::Answers, "ders1", "CEVAPLAR", {220, 282, 347, 1240}, {5, 20, {300, 388}, 58, 58}, vs::kAToE},
    {BlockKind::Notes, "", kTeacherNotesTitle, {220, 1616, 347, 1586}, {}, {}},
}};

// The two smaller sheets share their information text.
constexpr std::array<std::string_view, 8> kInfoSmall = {
    "Sol kenardaki siyah", "işaretlerin üzerine", "yazmayın; kağıdı", "katlamayın,",
    "zımbalamayın.", "", "Kavrin · Tellan", kVendorWebAddress};

// Only the 160-question sheet uses this exam label; the two smaller sheets share the next one.
constexpr std::string_view kExamLabel160 = "Sınav / deneme adı: ";
constexpr std::string_view kExamLabelSmall = "Ders / sınav: ";

// Positional fields: id, code, subtitle, exam_label, exam_dots, pitch, ring_radius, mark_count,
// blocks, info_lines, footer. Each pitch equals the row_step of that sheet's multi-row grids, and
// each grid's first.y is a mark centre. For kavrin-160, the answers start at y 377, which is mark
// 1 (330 + 47). The number grid starts at 1881, which is mark 33 (330 + 47·33). In every grid, the
// rows, or the columns for the booklet, match the length of the grid's value list. Only kavrin-160
// prints a footer.
constexpr std::array<SheetLayout, 3> kSheets = {{
    {"kavrin-160", "KAVRIN-160", "Standart Cevap Kağıdı", kExamLabel160, 58, 47, 18.5, 66, kBlocks160,
     kInfo160, true},
    {"kavrin-40", "KAVRIN-40", "Cevap Kağıdı — 40 Soru", kExamLabelSmall, 67, 54, 21, 56, kBlocks40, kInfoSmall,
     false},
    {"kavrin-20", "KAVRIN-20", "Cevap Kağıdı — 20 Soru", kExamLabelSmall, 67, 58, 22, 50, kBlocks20, kInfoSmall,
     false},
}};

}  // namespace

// Returns a view of the static array, in its table order.
std::span<const SheetLayout> sheet_layouts() { return kSheets; }

// A linear walk over the three entries, comparing ids byte for byte. The returned pointer points
// into the static table.
const SheetLayout* find_sheet_layout(std::string_view id) {
    for (const SheetLayout& sheet : kSheets)
        if (sheet.id == id) return &sheet;
    return nullptr;
}

// Centre x is 95 + 26 = 121 for every k. The first mark's centre is at y 322 + 8 = 330, and each
// later mark is one pitch lower. For kavrin-40 (pitch 54), k = 39 gives 330 + 2106 = 2436, the
// first row of its class grid. The last of its 56 marks, k = 55, gives 3300.
SheetPoint mark_centre(const SheetLayout& sheet, std::uint32_t k) {
    return {kMarkLeft + kMarkWidth / 2, kMarkTop + kMarkHeight / 2 + sheet.pitch * k};
}

}  // namespace kavrin::forms

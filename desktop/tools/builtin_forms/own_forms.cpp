// The program's own three answer sheets: identity and export profile. Their
// fields, marks and bubbles come from the printable sheets' layout.

#include <array>

#include "export_maps.hpp"
#include "form_tables.hpp"

namespace kavrin::builtin_forms {

namespace {

// Notes count columns from 1 while the starts below count from 0, so the note's 'TC 7-17' is start
// 6, width 11.
constexpr std::array<std::string_view, 3> kNotesKavrin160 = {
    "Kavrin'nın kendi formu. Okulizyon/K12NET'te 'kurum optiği' olarak şu kolonlarla tanımlanır (1'den başlayarak):",
    "Öğrenci no 1-6, TC 7-17, Ad soyad 18-37, Sınıf 38, Şube 39, Kitapçık 40, 1. ders 41-80, 2. ders 81-120, 3. ders 121-160, 4. ders 161-200.",
    "Boş cevap boşluk, çift işaret '*'.",
};
// Listed out of column order; builtin_profile sorts by start. The columns tile 0 to 200 with no
// gap or overlap, ending at the header's line width 200. The one-character class column uses
// kClassDigitMap, so '10' exports as '0'.
constexpr std::array<ExportColumn, 10> kColumnsKavrin160 = {{
    {"ad_soyad", 17, 20, {}},
    {"ogrenci_no", 0, 6, {}},
    {"tc", 6, 11, {}},
    {"kitapcik", 39, 1, {}},
    {"sinif", 37, 1, kClassDigitMap},
    {"sube", 38, 1, {}},
    {"ders1", 40, 40, {}},
    {"ders2", 80, 40, {}},
    {"ders3", 120, 40, {}},
    {"ders4", 160, 40, {}},
}};

constexpr std::array<std::string_view, 3> kNotesKavrin40 = {
    "Kavrin'nın küçük kurum formu (40 soru). Okulizyon/K12NET'te 'kurum optiği' olarak şu kolonlarla tanımlanır (1'den başlayarak):",
    "Öğrenci no 1-6, Ad soyad 7-26, Sınıf 27-28 (5-12, Mezun = M), Şube 29, Kitapçık 30, Cevaplar 31-70.",
    "Boş cevap boşluk, çift işaret '*'.",
};
// Here the class has two characters (26 and 27), so numbered grades keep their text and only the
// graduate value is mapped. The answers fill 30 to 69, ending at line width 70.
constexpr std::array<ExportColumn, 6> kColumnsKavrin40 = {{
    {"ad_soyad", 6, 20, {}},
    {"ogrenci_no", 0, 6, {}},
    {"kitapcik", 29, 1, {}},
    {"sinif", 26, 2, kGraduateMap},
    {"sube", 28, 1, {}},
    {"ders1", 30, 40, {}},
}};

constexpr std::array<std::string_view, 3> kNotesKavrin20 = {
    "Kavrin'nın küçük kurum formu (20 soru). Okulizyon/K12NET'te 'kurum optiği' olarak şu kolonlarla tanımlanır (1'den başlayarak):",
    "Öğrenci no 1-6, Ad soyad 7-26, Sınıf 27-28 (5-12, Mezun = M), Şube 29, Kitapçık 30, Cevaplar 31-50.",
    "Boş cevap boşluk, çift işaret '*'.",
};
// Same layout as the 40-question form but with a 20-character answer block, so the line ends at
// 50.
constexpr std::array<ExportColumn, 6> kColumnsKavrin20 = {{
    {"ad_soyad", 6, 20, {}},
    {"ogrenci_no", 0, 6, {}},
    {"kitapcik", 29, 1, {}},
    {"sinif", 26, 2, kGraduateMap},
    {"sube", 28, 1, {}},
    {"ders1", 30, 20, {}},
}};

// Each id must name a printable sheet layout. For an id without one, own_package in main returns
// an error and the whole run stops.
constexpr std::array<OwnForm, 3> kForms = {{
    {{"kavrin-160", "Kavrin Standart Cevap Kağıdı (160 soru)", "Kavrin", 1, "Kavrin TXT (KAVRIN-160)", 200,
      kNotesKavrin160},
     kColumnsKavrin160},
    {{"kavrin-40", "Kavrin Cevap Kağıdı (40 soru)", "Kavrin", 1, "Kavrin TXT (KAVRIN-40)", 70, kNotesKavrin40},
     kColumnsKavrin40},
    {{"kavrin-20", "Kavrin Cevap Kağıdı (20 soru)", "Kavrin", 1, "Kavrin TXT (KAVRIN-20)", 50, kNotesKavrin20},
     kColumnsKavrin20},
}};

}  // namespace

std::span<const OwnForm> own_forms() { return kForms; }

}  // namespace kavrin::builtin_forms

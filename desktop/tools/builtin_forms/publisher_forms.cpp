// The four publishers' answer sheets (five forms). Centres, mark spans and
// ranges are measurements of printed sheets at the reference size; only the
// first and last bubble centre of each field were measured, the rest of each
// grid is interpolated between them when the package is built.

#include <array>

#include "export_maps.hpp"
#include "form_tables.hpp"
#include "forms/builtin_value_sets.hpp"

namespace kavrin::builtin_forms {

namespace {

namespace vs = forms::value_sets;
// Short aliases for the field kinds keep each row of the field tables on one line.
constexpr auto Columns = omr::FieldKind::Columns;
constexpr auto Choice = omr::FieldKind::Choice;
constexpr auto Answers = omr::FieldKind::Answers;

// First note of the four forms with the general layout. Each form's second note lists its export
// columns counted from 1, one more than the zero-based starts in its field table.
constexpr std::string_view kGeneralLayoutNote =
    "Genel Kavrin düzeni: Okulizyon/K12NET'te 'kurum optiği' olarak şu kolonlarla tanımlanır (1'den başlayarak):";
// Matches builtin_profile, which exports a blank cell as a space and a multiply marked cell as
// '*'.
constexpr std::string_view kGeneralBlankNote =
    "Boş cevap boşluk, çift işaret '*'. Platformun kendi kolon düzeni doğrulanınca panelden yeni format eklenebilir.";

// Fields: name, kind, rows, cols, values, export start and width, export map,
// first centre (row 0, column 0), last centre (last row, last column).

constexpr std::array<std::string_view, 3> kNotesOptik129 = {
    "Kesin (örnek dosyadan): ad_soyad 16-35, tc 36-, 4 ders cevap bloğu 56-221, Windows-1254, CRLF, 222 karakter.",
    "Doğrulanmadı: 0-15 (okul kodu/öğrenci no/grup sırası), sınıf ve alan kodlaması, 54=oturum, 55=kitapçık, çift işaret karakteri '*'.",
    "Müşterinin Okulizyon hesabında OPTİK-129 tanımıyla karşılaştırılmalı.",
};
// Unlike the other forms, this table's starts follow the first note's zero-based positions:
// ad_soyad at 16, tc at 36, and the four answer blocks from 56 to 221, so the last block ends at
// the line width 222. Worked grid: okul_kodu spans 8 columns and 10 rows from (161, 343) to (512,
// 795.5), giving straight steps of 351/7 ≈ 50.14 across and 452.5/9 ≈ 50.28 down. The lean turns
// these steps slightly, but the last centre stays where it was measured.
constexpr std::array<PublisherField, 14> kFieldsOptik129 = {{
    {"okul_kodu", Columns, 10, 8, vs::kDigits, 0, 8, {}, {161, 343}, {512, 795.5}},
    {"ogrenci_no", Columns, 10, 5, vs::kDigits, 8, 5, {}, {611, 342.5}, {811.5, 794.5}},
    {"sinif", Choice, 5, 1, vs::kClass9To12, 49, 1, kClassDigitMap, {961, 341}, {961.5, 743.5}},
    {"sube", Choice, 29, 1, vs::kLetters29, 50, 1, {}, {1010.5, 341}, {1012.5, 1748}},
    {"alan", Choice, 4, 1, vs::kTrack, 51, 1, kTrackMap, {1161, 391}, {1161, 692.5}},
    {"kitapcik", Choice, 1, 2, vs::kAToB, 55, 1, {}, {461.5, 947}, {561, 947}},
    {"oturum", Choice, 2, 1, vs::kOneTwo, 54, 1, {}, {1760, 791}, {1760, 841}},
    {"tc", Columns, 10, 11, vs::kDigits, 36, 11, {}, {162.5, 1298}, {663, 1749.5}},
    {"grup_no", Columns, 10, 3, vs::kDigits, 13, 3, {}, {762.5, 1296.5}, {864, 1748.5}},
    {"ad_soyad", Columns, 29, 20, vs::kLetters29, 16, 20, {}, {163.5, 1948}, {1106, 3345}},
    {"turkce", Answers, 40, 5, vs::kAToE, 56, 40, {}, {1261, 1093.5}, {1460, 3045.5}},
    {"sosyal", Answers, 46, 5, vs::kAToE, 96, 46, {}, {1560.5, 1092.5}, {1754, 3348}},
    {"matematik", Answers, 40, 5, vs::kAToE, 142, 40, {}, {1860, 1091.5}, {2059, 3046.5}},
    {"fen", Answers, 40, 5, vs::kAToE, 182, 40, {}, {2160.5, 1090.5}, {2359, 3046.5}},
}};

// The column list counts from 1: 'Ad soyad 33-52' is the ad_soyad field's start 32 with width 20.
constexpr std::array<std::string_view, 3> kNotesOptik840 = {
    kGeneralLayoutNote,
    "Öğrenci no 1-5, Kurum kodu 6-11, TC 12-22, Telefon 23-32, Ad soyad 33-52, Sınıf 53-53, Şube 54-54, Kitapçık 55-55, Cinsiyet 56-56, Türkçe (2-3) 57-76, Hayat bilgisi (2-3) 77-96, İngilizce (2-3) 97-116, Matematik (2-3) 117-136, Fen bilimleri (2-3) 137-156, Türkçe 157-176, Sosyal bilimler 177-196, Din kültürü 197-216, İngilizce 217-236, Matematik 237-256, Fen bilimleri 257-276.",
    kGeneralBlankNote,
};
// Fields are listed in the sheet's reading order, not export order. The five _23 blocks have three
// options, A to C, and take 20 characters each from 56 to 156; the six four-option blocks continue
// from 156 to 276, the header's line width. Single-column Choice fields such as sinif (8 rows) get
// only a row step, taken straight from the first to the last centre: (1205 − 1203)/7 ≈ 0.29 across
// and (995.5 − 645)/7 ≈ 50.07 down.
constexpr std::array<PublisherField, 20> kFieldsOptik840 = {{
    {"ad_soyad", Columns, 29, 20, vs::kLetters29, 32, 20, {}, {156, 651.5}, {1109, 2045.5}},
    {"sinif", Choice, 8, 1, vs::kClass1To8, 52, 1, {}, {1203, 645}, {1205, 995.5}},
    {"sube", Choice, 29, 1, vs::kLetters29, 53, 1, {}, {1253.5, 645}, {1257.5, 2045.5}},
    {"kurum_kodu", Columns, 10, 6, vs::kDigits, 5, 6, {}, {1403, 392}, {1655, 842}},
    {"ogrenci_no", Columns, 10, 5, vs::kDigits, 0, 5, {}, {1752.5, 389}, {1954.5, 841.5}},
    {"kitapcik", Choice, 1, 2, vs::kAToB, 54, 1, {}, {2102, 438.5}, {2252, 438}},
    {"cinsiyet", Choice, 2, 1, vs::kGender, 55, 1, {}, {2253, 641}, {2253.5, 690}},
    {"tc", Columns, 10, 11, vs::kDigits, 11, 11, {}, {160, 2250}, {660, 2697}},
    {"tel", Columns, 10, 10, vs::kDigits, 22, 10, {}, {209, 2897}, {649.5, 3344}},
    {"turkce_23", Answers, 20, 3, vs::kAToC, 56, 20, {}, {1407, 1094.5}, {1508, 2044.5}},
    {"hayat_23", Answers, 20, 3, vs::kAToC, 76, 20, {}, {1607.5, 1093}, {1708, 2043.5}},
    {"ingilizce_23", Answers, 20, 3, vs::kAToC, 96, 20, {}, {1806.5, 1092}, {1908.5, 2042.5}},
    {"matematik_23", Answers, 20, 3, vs::kAToC, 116, 20, {}, {2055.5, 1090.5}, {2157.5, 2042}},
    {"fen_23", Answers, 20, 3, vs::kAToC, 136, 20, {}, {2255.5, 1089.5}, {2356.5, 2042}},
    {"turkce", Answers, 20, 4, vs::kAToD, 156, 20, {}, {909.5, 2398}, {1048.5, 3347.5}},
    {"sosyal", Answers, 20, 4, vs::kAToD, 176, 20, {}, {1159, 2397}, {1298.5, 3349}},
    {"din", Answers, 20, 4, vs::kAToD, 196, 20, {}, {1408.5, 2396.5}, {1548, 3350}},
    {"ingilizce", Answers, 20, 4, vs::kAToD, 216, 20, {}, {1658.5, 2395}, {1798, 3351.5}},
    {"matematik", Answers, 20, 4, vs::kAToD, 236, 20, {}, {1958.5, 2394}, {2097, 3355}},
    {"fen", Answers, 20, 4, vs::kAToD, 256, 20, {}, {2208, 2394}, {2346, 3357.5}},
}};

// Counted from 1, as in the general layout: 'Oturum 47-47' is start 46, width 1.
constexpr std::array<std::string_view, 3> kNotesYntLgs01 = {
    kGeneralLayoutNote,
    "Öğrenci no 1-6, Okul kodu 7-12, TC 13-23, Ad soyad 24-43, Sınıf 44-44, Şube 45-45, Kitapçık 46-46, Oturum 47-47, Türkçe (2-3) 48-62, Hayat bilgisi (2-3) 63-77, İngilizce (2-3) 78-92, Matematik (2-3) 93-107, Fen bilimleri (2-3) 108-122, Türkçe 123-142, Sosyal bilimler 143-162, Din kültürü 163-182, İngilizce 183-202, Matematik 203-222, Fen bilimleri 223-242.",
    kGeneralBlankNote,
};
// The _23 blocks have 15 rows here, so they take 15 characters each from 47 to 122 before the
// 20-row blocks run on to 242. kitapcik is one row of four bubbles (A to D) and oturum one row of
// two; each exports in a single character.
constexpr std::array<PublisherField, 19> kFieldsYntLgs01 = {{
    {"ad_soyad", Columns, 29, 20, vs::kLetters29, 23, 20, {}, {158, 749.5}, {1112.5, 2152}},
    {"sinif", Choice, 7, 1, vs::kClass2To8, 43, 1, {}, {1206.5, 741.5}, {1208, 1046.5}},
    {"sube", Choice, 29, 1, vs::kLetters29, 44, 1, {}, {1256.5, 741.5}, {1262, 2151.5}},
    {"okul_kodu", Columns, 10, 6, vs::kDigits, 6, 6, {}, {1356.5, 740.5}, {1608, 1195}},
    {"ogrenci_no", Columns, 10, 6, vs::kDigits, 0, 6, {}, {1706, 738}, {1957.5, 1192.5}},
    {"turkce_23", Answers, 15, 3, vs::kAToC, 47, 15, {}, {1409.5, 1448}, {1511.5, 2149.5}},
    {"hayat_23", Answers, 15, 3, vs::kAToC, 62, 15, {}, {1609, 1446.5}, {1711, 2149}},
    {"ingilizce_23", Answers, 15, 3, vs::kAToC, 77, 15, {}, {1809, 1445}, {1911, 2147.5}},
    {"matematik_23", Answers, 15, 3, vs::kAToC, 92, 15, {}, {2008.5, 1443.5}, {2110.5, 2146.5}},
    {"fen_23", Answers, 15, 3, vs::kAToC, 107, 15, {}, {2208.5, 1442.5}, {2310, 2146.5}},
    {"kitapcik", Choice, 1, 4, vs::kAToD, 45, 1, {}, {463.5, 2306}, {613, 2305.5}},
    {"oturum", Choice, 1, 2, vs::kOneTwo, 46, 1, {}, {463.5, 2406.5}, {563.5, 2406.5}},
    {"tc", Columns, 10, 11, vs::kDigits, 12, 11, {}, {164.5, 2608.5}, {659.5, 3059}},
    {"turkce", Answers, 20, 4, vs::kAToD, 122, 20, {}, {913.5, 2404.5}, {1049.5, 3361.5}},
    {"sosyal", Answers, 20, 4, vs::kAToD, 142, 20, {}, {1162.5, 2403.5}, {1299, 3364.5}},
    {"din", Answers, 20, 4, vs::kAToD, 162, 20, {}, {1413, 2402.5}, {1549, 3367}},
    {"ingilizce", Answers, 20, 4, vs::kAToD, 182, 20, {}, {1662.5, 2400.5}, {1798.5, 3369.5}},
    {"matematik", Answers, 20, 4, vs::kAToD, 202, 20, {}, {1912, 2399.5}, {2048, 3372.5}},
    {"fen", Answers, 20, 4, vs::kAToD, 222, 20, {}, {2161.5, 2399.5}, {2297, 3375.5}},
}};

// Counted from 1: 'Sınıf 62-63' is the two-character class column at start 61.
constexpr std::array<std::string_view, 3> kNotes3dTyt = {
    kGeneralLayoutNote,
    "Öğrenci no 1-6, Kurum kodu 7-12, Kitapçık no 13-20, TC 21-31, Telefon 32-41, Ad soyad 42-61, Sınıf 62-63, Şube 64-64, Kitapçık 65-65, Türkçe 66-105, Sosyal bilimler 106-130, Matematik 131-170, Fen bilimleri 171-190.",
    kGeneralBlankNote,
};
// sinif is one row of five bubbles exported in two characters, so numbered grades keep their text
// and only the graduate value is mapped. sube is one row of 23 letters; as a single row it is not
// leaned, and its step is (2356 − 1257.5)/22 ≈ 49.93 across and (825.5 − 833.5)/22 ≈ −0.36 down.
// The answer blocks have 40, 25, 40 and 20 rows, giving starts 65, 105, 130 and 170 and a line
// width of 190.
constexpr std::array<PublisherField, 13> kFields3dTyt = {{
    {"kitapcik_no", Columns, 10, 8, vs::kDigits, 12, 8, {}, {754, 185.5}, {1107, 632.5}},
    {"tc", Columns, 10, 11, vs::kDigits, 20, 11, {}, {1203.5, 181.5}, {1706, 627.5}},
    {"tel", Columns, 10, 10, vs::kDigits, 31, 10, {}, {1902.5, 175.5}, {2355, 623.5}},
    {"sinif", Choice, 1, 5, vs::kClass9To12, 61, 2, kGraduateMap, {1257.5, 782.5}, {1456.5, 781}},
    {"sube", Choice, 1, 23, vs::kLetters23, 63, 1, {}, {1257.5, 833.5}, {2356, 825.5}},
    {"kurum_kodu", Columns, 10, 6, vs::kDigits, 6, 6, {}, {159.5, 1239}, {410.5, 1686.5}},
    {"ogrenci_no", Columns, 10, 6, vs::kDigits, 0, 6, {}, {510, 1237.5}, {760, 1685.5}},
    {"kitapcik", Choice, 1, 2, vs::kAToB, 64, 1, {}, {1059.5, 1685.5}, {1109.5, 1685.5}},
    {"ad_soyad", Columns, 29, 20, vs::kLetters29, 41, 20, {}, {160, 1885.5}, {1099.5, 3288.5}},
    {"turkce", Answers, 40, 5, vs::kAToE, 65, 40, {}, {1258, 1034}, {1455.5, 2989.5}},
    {"sosyal", Answers, 25, 5, vs::kAToE, 105, 25, {}, {1558, 1031.5}, {1758, 2235}},
    {"matematik", Answers, 40, 5, vs::kAToE, 130, 40, {}, {1857.5, 1030}, {2054.5, 2992}},
    {"fen", Answers, 20, 5, vs::kAToE, 170, 20, {}, {2156.5, 1027.5}, {2357, 1983.5}},
}};

// Counted from 1: 'Veli telefonu 23-32' is the tel field at start 22, width 10.
constexpr std::array<std::string_view, 3> kNotesAydinTornel = {
    kGeneralLayoutNote,
    "Öğrenci no 1-5, Okul kodu 6-11, TC 12-22, Veli telefonu 23-32, Ad soyad 33-52, Sınıf 53-53, Şube 54-54, Kitapçık 55-55, Cinsiyet 56-56, Türkçe 57-76, Sosyal bilgiler 77-96, Din kültürü 97-116, İngilizce 117-136, Matematik 137-156, Fen bilimleri 157-176.",
    kGeneralBlankNote,
};
// This sheet's reference page is shorter (3100 rows, see kForms). cinsiyet is one row of two
// bubbles here, where optik-840's is one column of two. The six answer blocks have four options
// and 20 rows each, exported from 56 to 176.
constexpr std::array<PublisherField, 15> kFieldsAydinTornel = {{
    {"ad_soyad", Columns, 29, 20, vs::kLetters29, 32, 20, {}, {231, 398}, {1184, 1794.9f}},
    {"sinif", Choice, 4, 1, vs::kClass5To8, 52, 1, {}, {1283, 395}, {1283, 545}},
    {"sube", Choice, 29, 1, vs::kLetters29, 53, 1, {}, {1332.5, 395.5}, {1334.5, 1792.5}},
    {"ogrenci_no", Columns, 10, 5, vs::kDigits, 0, 5, {}, {1434, 694.5}, {1634, 1143.5}},
    {"tc", Columns, 10, 11, vs::kDigits, 11, 11, {}, {1783.5, 694.5}, {2284.5, 1142}},
    {"okul_kodu", Columns, 10, 6, vs::kDigits, 5, 6, {}, {1435.5, 1342.5}, {1686, 1790.5}},
    {"tel", Columns, 10, 10, vs::kDigits, 22, 10, {}, {1834, 1343}, {2285, 1789}},
    {"kitapcik", Choice, 1, 2, vs::kAToB, 54, 1, {}, {334, 1945.5}, {484, 1944.5}},
    {"cinsiyet", Choice, 1, 2, vs::kGender, 55, 1, {}, {334, 2143.5}, {533.5, 2143.5}},
    {"turkce", Answers, 20, 4, vs::kAToD, 56, 20, {}, {786.5, 2043}, {930, 2982.5}},
    {"sosyal", Answers, 20, 4, vs::kAToD, 76, 20, {}, {1035, 2043}, {1180, 2984.5}},
    {"din", Answers, 20, 4, vs::kAToD, 96, 20, {}, {1285.5, 2042}, {1430, 2983.5}},
    {"ingilizce", Answers, 20, 4, vs::kAToD, 116, 20, {}, {1536, 2040.5}, {1680.5, 2983.5}},
    {"matematik", Answers, 20, 4, vs::kAToD, 136, 20, {}, {1886.5, 2039}, {2031.5, 2984.5}},
    {"fen", Answers, 20, 4, vs::kAToD, 156, 20, {}, {2137, 2038.5}, {2282.5, 2985}},
}};

// After each header come the reference width and height, the bubble radius and the mark column
// {count, x_top, x_bottom, y_first, y_last}. For optik-129, 61 marks run from y 342.5 to 3339,
// spaced 2996.5/60 ≈ 49.94 apart, and drift 7 px right down the page. That is a lean of 7/2996.5 ≈
// 0.0023, which tilts every field grid of the form. The line width is the end of the last export
// column: 182 + 40 = 222.
constexpr std::array<PublisherForm, 5> kForms = {{
    {{"optik-129", "OPTİK-129 YKS (TYT/AYT) Cevap Kağıdı", "ERTEM", 4, "Okulizyon — OPTİK-129", 222, kNotesOptik129},
     2400, 3441, 20.0f, {61, 50.5f, 57.5f, 342.5f, 3339.0f}, kFieldsOptik129},
    {{"optik-840", "ERTEM OPTİK-840 İlkokul-Ortaokul Cevap Kağıdı", "ERTEM", 1, "Kavrin TXT (OPTİK-840)", 276,
      kNotesOptik840},
     2400, 3441, 20.0f, {60, 44.5f, 55.0f, 401.5f, 3339.0f}, kFieldsOptik840},
    {{"ynt-lgs-01", "Anında Sonuç İlkokul/Ortaokul Cevap Kağıdı (YNT-LGS-01)", "Yanıt Yayıncılık (Anında Sonuç)", 1,
      "Kavrin TXT (YNT-LGS-01)", 242, kNotesYntLgs01},
     2400, 3438, 21.0f, {54, 50.5f, 64.5f, 699.0f, 3351.0f}, kFieldsYntLgs01},
    {{"3d-tyt", "3D Yayınları TYT Cevap Kağıdı", "3D Yayınları", 1, "Kavrin TXT (3D TYT)", 190, kNotes3dTyt},
     2400, 3441, 20.75f, {65, 51.0f, 61.0f, 90.5f, 3279.5f}, kFields3dTyt},
    {{"aydin-tornel", "Aydın-Tornel", "Aydın Yayınları", 1, "Kavrin TXT (Aydın-Tornel)", 176, kNotesAydinTornel},
     2400, 3100, 19.5f, {54, 134.5f, 139.5f, 350.0f, 2982.5f}, kFieldsAydinTornel},
}};

}  // namespace

// main writes these before the own forms and stops at the first package that fails.
std::span<const PublisherForm> publisher_forms() { return kForms; }

}  // namespace kavrin::builtin_forms

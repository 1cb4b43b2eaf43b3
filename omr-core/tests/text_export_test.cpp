/*
 * Tests the text export steps. cell_text picks what a single cell prints. format_line builds one
 * fixed-width line from a profile's columns and the sheet's fields. encode_output ends each line
 * and encodes the whole text in the profile's character set, or refuses with an error.
 */
#include "omr/text_export.hpp"

#include <gtest/gtest.h>

namespace kavrin::omr {
namespace {

// Status is worked out before value is moved, since it reads value: a cell with no value and Ok
// status becomes Blank, so cell(std::nullopt) writes a blank cell.
Cell cell(std::optional<std::string> value, CellStatus status = CellStatus::Ok) {
    Cell c;
    c.status = (!value && status == CellStatus::Ok) ? CellStatus::Blank : status;
    c.value = std::move(value);
    return c;
}

FieldRead field(std::string name, std::vector<Cell> cells) {
    FieldRead f;
    f.name = std::move(name);
    f.cells = std::move(cells);
    return f;
}

// Every profile prints blank cells as a space and multi-marked cells as "*", which is what the
// expected lines below spell out.
Profile profile(std::uint64_t line_width, std::vector<Column> columns) {
    Profile p;
    p.name = "e-Okul";
    p.line_width = line_width;
    p.encoding = "windows-1254";
    p.crlf = true;
    p.blank = " ";
    p.multi = "*";
    p.columns = std::move(columns);
    return p;
}

TEST(CellText, MultiThenBlankThenValue) {
    // Multi wins even over a read value, and a Doubtful cell still prints its value when it has
    // one.
    EXPECT_EQ(cell_text(cell("A", CellStatus::Multi), " ", "*"), "*");
    EXPECT_EQ(cell_text(cell(std::nullopt, CellStatus::Doubtful), "_", "*"), "_");
    EXPECT_EQ(cell_text(cell("B", CellStatus::Doubtful), "_", "*"), "B");
    EXPECT_EQ(cell_text(cell("10"), "_", "*"), "10");
}

TEST(FormatLine, PlacesCutsMapsAndOverlaps) {
    const std::vector<FieldRead> sheet = {
        field("ogrenci_no", {cell("1"), cell("2"), cell("3"), cell(std::nullopt), cell("5"), cell("6")}),
        field("cevap", {cell("A"), cell("B", CellStatus::Multi), cell("C"), cell("D"), cell("E")}),
        field("ad", {cell("A"), cell("Y"), cell("Ş"), cell("E")}),
        field("sinif", {cell("10")}),
        field("sinif2", {cell(std::nullopt), cell("5")}),
        field("bos", {cell(std::nullopt)}),
        field("ad", {cell("X")}),
    };
    const std::vector<std::pair<std::string, std::string>> class_map = {{"10", "0"}, {"11", "1"}};
    // Each column is field name, start position, cell count and value map. For example, start 3 on
    // a width-5 line fits only cells "1" and "2" before the end, giving "   12". In "later column
    // wins", cevap overwrites positions 2 and 3 with "A*".
    const struct { const char* what; std::uint64_t width; std::vector<Column> columns; const char* line; } cases[] = {
        {"digits with a blank", 10, {{"ogrenci_no", 0, 6, {}}}, "123 56    "},
        {"multi mark", 8, {{"cevap", 1, 5, {}}}, " A*CDE  "},
        {"Turkish name in a wide column", 24, {{"ad", 0, 20, {}}}, "AYŞE                    "},
        {"map hit", 3, {{"sinif", 0, 2, class_map}}, "0  "},
        {"map miss keeps untrimmed text", 3, {{"sinif2", 0, 2, class_map}}, " 5 "},
        {"blank cell, trimmed key empty", 3, {{"bos", 0, 2, class_map}}, "   "},
        {"reaching past the line end", 5, {{"ogrenci_no", 3, 6, {}}}, "   12"},
        {"start at the line end", 5, {{"ogrenci_no", 5, 6, {}}}, "     "},
        {"start near the integer limit", 5, {{"ogrenci_no", UINT64_MAX, UINT64_MAX, {}}}, "     "},
        {"later column wins", 6, {{"ogrenci_no", 0, 6, {}}, {"cevap", 2, 2, {}}}, "12A*56"},
        {"unknown field writes nothing", 4, {{"yok", 0, 4, {}}, {"ogrenci_no", 2, 1, {}}}, "  1 "},
        {"first field of a name counts", 4, {{"ad", 0, 4, {}}}, "AYŞE"},
        {"zero width", 3, {{"ogrenci_no", 0, 0, {}}}, "   "},
    };
    // Every case reads the same sheet; the message names the failing case.
    for (const auto& c : cases) EXPECT_EQ(format_line(profile(c.width, c.columns), sheet), c.line) << c.what;
}

TEST(EncodeOutput, LineEndsAndCharacterSets) {
    Profile p = profile(4, {});
    auto crlf = encode_output(p, {"AYŞE", "ığüş"});
    ASSERT_TRUE(crlf);
    // A line ending follows every line, the last included.
    EXPECT_EQ(*crlf, std::string("AY\xDE" "E\r\n\xFD\xF0\xFC\xFE\r\n"));
    p.crlf = false;
    EXPECT_EQ(*encode_output(p, {"a", "b", "c"}), "a\nb\nc\n");
    EXPECT_EQ(*encode_output(p, {}), "");

    // Encoding labels match regardless of letter case and surrounding spaces, and several aliases
    // select the same Turkish character set.
    const struct { const char* label; const char* text; const char* bytes; } cases[] = {
        {"UtF-8", "Ş", "\xC5\x9E\n"},
        {"utf8", "Ş", "\xC5\x9E\n"},
        {"utf-16", "Ş", "\xC5\x9E\n"},
        {" windows-1254 ", "Ğİ", "\xD0\xDD\n"},
        {"latin5", "Çç", "\xC7\xE7\n"},
        {"iso-8859-9", "Öö", "\xD6\xF6\n"},
        {"cp1254", "Üü", "\xDC\xFC\n"},
    };
    for (const auto& c : cases) {
        p.encoding = c.label;
        auto bytes = encode_output(p, {c.text});
        ASSERT_TRUE(bytes) << c.label;
        EXPECT_EQ(*bytes, c.bytes) << c.label;
    }
}

TEST(EncodeOutput, Refusals) {
    Profile p = profile(4, {});
    p.encoding = "abc";
    // An unknown label is refused, and the error names the label as given.
    EXPECT_EQ(encode_output(p, {"a"}).error().full(), "bilinmeyen kodlama abc");
    p.encoding = "windows-1254";
    // Any character the set cannot hold fails the whole output, including a four-byte UTF-8
    // sequence after a plain letter.
    EXPECT_EQ(encode_output(p, {"\xC9\x99"}).error().full(), "windows-1254 ile kodlanamayan karakter var");
    EXPECT_EQ(encode_output(p, {"a\xF0\x9F\x98\x80"}).error().full(), "windows-1254 ile kodlanamayan karakter var");
}

}  // namespace
}  // namespace kavrin::omr

// The built-in profiles through the fixed-width export: every line has the
// profile's width, and the mapped columns write what the school platforms
// expect.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "forms/builtin_packages.hpp"
#include "omr/form_package.hpp"
#include "omr/sheet_read.hpp"
#include "omr/text_export.hpp"
#include "builtin_test_packages.hpp"

namespace kavrin::forms {
namespace {

using test::builtin_package;
using test::builtin_packages;

// A read sheet in which every cell is blank.
std::vector<omr::FieldRead> blank_sheet(const omr::Template& tmpl) {
    // Builds one FieldRead per template field, in template order, each holding cell_count(field)
    // cells that are all Blank with no value, so format_line sees a sheet on which nothing was
    // read.
    std::vector<omr::FieldRead> fields;
    for (const omr::Field& field : tmpl.fields) {
        omr::FieldRead read{field.name, field.kind, {}, {}};
        const std::uint64_t cells = omr::cell_count(field);
        for (std::uint64_t k = 0; k < cells; ++k) {
            // The cell index is the 1-based position for Columns fields, the question number
            // first_question + k for Answers fields, and 0 for any other kind; e.g. an Answers
            // field with first_question 1 numbers its cells 1, 2, 3 and so on.
            const std::uint64_t index = field.kind == omr::FieldKind::Columns   ? k + 1
                                        : field.kind == omr::FieldKind::Answers ? field.first_question + k
                                                                                : 0;
            // Each cell gets the computed index, no value, Blank status, an empty member and a
            // zeroed four-float array.
            read.cells.push_back({index, std::nullopt, omr::CellStatus::Blank, {}, std::array<float, 4>{}});
        }
        fields.push_back(std::move(read));
    }
    return fields;
}

// Sets the value of cell `k` of the named field.
void mark(std::vector<omr::FieldRead>& fields, std::string_view name, std::size_t k, std::string value) {
    // Only the first field with the name is changed; at() throws on a k past the field's cells, so
    // a wrong index fails the test instead of writing out of range.
    for (omr::FieldRead& field : fields)
        if (field.name == name) {
            field.cells.at(k).value = std::move(value);
            field.cells.at(k).status = omr::CellStatus::Ok;
            return;
        }
    // Reached only when no field has the name; the failure is recorded and the test goes on with
    // the sheet unchanged.
    ADD_FAILURE() << "no field " << name;
}

// For every built-in package a blank sheet must format to exactly line_width spaces, and encoding
// must add nothing but the line ending.
TEST(BuiltinExport, ABlankSheetIsALineOfSpaces) {
    for (const omr::FormPackage& p : builtin_packages()) {
        const omr::Profile& profile = p.profile();
        const std::string line = omr::format_line(profile, blank_sheet(p.template_));
        EXPECT_EQ(line, std::string(profile.line_width, ' ')) << p.id;
        auto bytes = omr::encode_output(profile, {line});
        ASSERT_TRUE(bytes) << p.id << ": " << bytes.error().full();
        // One byte per space plus "\r\n" is expected, which relies on every built-in profile using
        // CRLF endings.
        EXPECT_EQ(bytes.value(), std::string(profile.line_width, ' ') + "\r\n") << p.id;
    }
}

// Each case marks only cell 0 of one field and checks what the column map writes at the column's
// start; e.g. "10" in kavrin-160 sinif becomes "0" at offset 37, while kavrin-40 keeps "12" and
// turns "Mezun" into "M ".
TEST(BuiltinExport, MappedColumns) {
    const struct {
        const char* id;
        const char* field;
        const char* value;
        std::size_t start;
        const char* text;
    } cases[] = {
        {"kavrin-160", "sinif", "10", 37, "0"},
        {"kavrin-160", "sinif", "Mezun", 37, "M"},
        {"kavrin-160", "sinif", "9", 37, "9"},
        {"kavrin-40", "sinif", "Mezun", 26, "M "},
        {"kavrin-40", "sinif", "12", 26, "12"},
        {"kavrin-20", "sinif", "Mezun", 26, "M "},
        {"optik-129", "alan", "SAY", 51, "Y"},
        {"optik-129", "alan", "DİL", 51, "D"},
        {"optik-129", "sinif", "11", 49, "1"},
        {"3d-tyt", "sinif", "Mezun", 61, "M "},
        {"3d-tyt", "sinif", "10", 61, "10"},
    };
    for (const auto& c : cases) {
        const omr::FormPackage& p = builtin_package(c.id);
        auto fields = blank_sheet(p.template_);
        mark(fields, c.field, 0, c.value);
        const std::string line = omr::format_line(p.profile(), fields);
        ASSERT_EQ(line.size(), p.profile().line_width) << c.id;
        const std::string text = c.text;
        EXPECT_EQ(line.substr(c.start, text.size()), text) << c.id << " " << c.field << "=" << c.value;
        // The first non-space must be at the column's start, so no other column wrote anything and
        // the mapped text does not begin with a blank.
        EXPECT_EQ(line.find_first_not_of(' '), c.start) << c.id << " " << c.field << "=" << c.value;
    }
}

TEST(BuiltinExport, OwnSheetColumnsAsTheNotesDescribe) {
    // Student number 1-6, then the name; Turkish letters take one byte each
    // in windows-1254, so the line keeps its width.
    const struct {
        const char* id;
        std::size_t name_start;
        std::size_t answers_start;
    } cases[] = {{"kavrin-160", 17, 40}, {"kavrin-40", 6, 30}, {"kavrin-20", 6, 30}};
    for (const auto& c : cases) {
        const omr::FormPackage& p = builtin_package(c.id);
        auto fields = blank_sheet(p.template_);
        const std::string digits = "204613";
        // Cells 0 to 5 of ogrenci_no each get one digit of "204613", which should fill output
        // columns 0 to 5.
        for (std::size_t k = 0; k < digits.size(); ++k) mark(fields, "ogrenci_no", k, std::string(1, digits[k]));
        const std::vector<std::string> name = {"Ş", "Ü", "K", "R", "Ü"};
        for (std::size_t k = 0; k < name.size(); ++k) mark(fields, "ad_soyad", k, name[k]);
        mark(fields, "ders1", 0, "C");
        mark(fields, "ders1", 2, "E");
        const std::string line = omr::format_line(p.profile(), fields);
        auto bytes = omr::encode_output(p.profile(), {line});
        ASSERT_TRUE(bytes) << bytes.error().full();
        const std::string& out = bytes.value();
        // Two bytes over line_width for "\r\n"; this holds only if each Turkish letter encodes to
        // a single byte.
        ASSERT_EQ(out.size(), p.profile().line_width + 2) << c.id;
        EXPECT_EQ(out.substr(0, 6), digits) << c.id;
        // Ş and Ü are expected as the single bytes 0xDE and 0xDC; the sixth position stays blank
        // because only five name cells are marked.
        EXPECT_EQ(out.substr(c.name_start, 6), "\xDE\xDCKR\xDC ") << c.id;
        // Question 2 is left unmarked, so the profile's blank " " appears between C and E.
        EXPECT_EQ(out.substr(c.answers_start, 4), "C E ") << c.id;
    }
}

}  // namespace
}  // namespace kavrin::forms

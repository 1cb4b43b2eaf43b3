/*
 * Tests reading, checking and writing of form packages in JSON. `package_text` builds one valid
 * package, and each test replaces, drops or adds a single top-level member, so every case differs
 * from the good package in one place. The tests cover defaults and the two record forms (object or
 * positional array), read failures reported as a two-link error chain, consistency and template
 * checks with their exact messages and order, choosing a profile by index, and a write-read-write
 * round trip.
 */
#include "omr/form_package.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kavrin::omr {
namespace {

// A small valid package: two marks, a "columns" field of 2 digits x 2 values,
// a "choice" booklet field and an "answers" field of two questions.
std::string package_text(const std::string& edit_key = "", const std::string& edit_value = "") {
    // Members are kept in a vector, not a map, so the text keeps this key order and a replaced
    // member stays in its place.
    struct Member { std::string key, value; };
    std::vector<Member> members = {
        {"id", "\"test-1\""},
        {"name", "\"Deneme\""},
        {"publisher", "\"Yayınevi\""},
        {"version", "3"},
        {"template",
         R"({"id":"test-1","name":"Deneme","ref_width":2480,"ref_height":3508,"radius":20,)"
         R"("marks":[{"x":60,"y":100},[60,200.5]],)"
         R"("fields":[{"name":"ogrenci_no","kind":"columns","rect":[0,0,100,100],"rows":2,"cols":2,"values":["0","1"],)"
         R"("bubbles":[{"row":0,"col":0,"x":10,"y":10,"baseline":1.5},{"row":1,"col":0,"x":10,"y":30,"baseline":1.5},)"
         R"([0,1,30,10,1.5],[1,1,30,30,1.5]]},)"
         R"({"name":"kitapcik","kind":{"choice":null},"rect":[0,0,1,1],"rows":1,"cols":2,"values":["A","B"],)"
         R"("bubbles":[[0,0,5,5,0],[0,1,9,5,0]]},)"
         R"({"name":"cevaplar","kind":{"answers":{}},"rect":[0,0,1,1],"rows":2,"cols":2,"values":["A","B"],"first_question":5,)"
         R"("bubbles":[[0,0,5,50,0],[0,1,9,50,0],[1,0,5,60,0],[1,1,9,60,0]]}]})"},
        {"profiles",
         R"([{"name":"e-Okul","line_width":20,"encoding":"windows-1254","crlf":true,"blank":" ","multi":"*",)"
         R"("columns":[{"field":"ogrenci_no","start":0,"width":2,"map":{"10":"0","10":"X"}}]},)"
         R"(["İkinci",10,"utf-8",false,"ş","*",[["kitapcik",0,1]]]])"},
    };
    // The text starts as "{" alone, so a size above 1 tells the loop that a member is already
    // written and needs a comma before the next.
    std::string text = "{";
    bool replaced = false;
    for (auto& member : members) {
        if (member.key == edit_key) {
            replaced = true;
            // An empty `edit_value` drops the member entirely, which is how tests check defaults
            // such as the missing `publisher` or `radius`.
            if (edit_value.empty()) continue;
            // The edit value is inserted verbatim, so it may hold several members. For example,
            // `"a","name":"b"` yields a duplicate `name` key.
            member.value = edit_value;
        }
        if (text.size() > 1) text += ",";
        text += "\"" + member.key + "\":" + member.value;
    }
    // A key that matches no member is appended at the end, as `extra` is in the round-trip test.
    if (!replaced && !edit_key.empty()) text += ",\"" + edit_key + "\":" + edit_value;
    return text + "}";
}

TEST(FormPackage, ReadsDefaultsAndBothRecordForms) {
    // With `publisher` dropped, reading still succeeds and the field falls back to an empty
    // string.
    auto package = FormPackage::from_json(package_text("publisher", ""));
    ASSERT_TRUE(package) << package.error().full();
    EXPECT_EQ(package->publisher, "");
    EXPECT_EQ(package->version, 3u);
    EXPECT_EQ(package->template_.radius, 20.0f);
    // The second mark is written as the array `[60,200.5]`, yet it reads the same as the object
    // form `{"x":..,"y":..}`.
    EXPECT_EQ(package->template_.marks[1], (Mark{60.0f, 200.5f}));
    const Field& digits = package->template_.fields[0];
    // The columns field gives no `first_question`, so it takes the default of 1. The answers field
    // sets 5 explicitly.
    EXPECT_EQ(digits.first_question, 1u);
    // Index 2 is the first bubble written as a five-element array in the order row, col, x, y,
    // baseline.
    EXPECT_EQ(digits.bubbles[2], (Bubble{0, 1, 30.0f, 10.0f, 1.5f}));
    EXPECT_EQ(package->template_.fields[1].kind, FieldKind::Choice);
    EXPECT_EQ(package->template_.fields[2].kind, FieldKind::Answers);
    EXPECT_EQ(package->template_.fields[2].first_question, 5u);
    ASSERT_EQ(package->profiles.size(), 2u);
    EXPECT_TRUE(package->profiles[0].notes.empty());
    ASSERT_EQ(package->profiles[0].columns[0].map.size(), 1u);
    EXPECT_EQ(package->profiles[0].columns[0].map[0].second, "X");  // last of a repeated key
    EXPECT_EQ(package->profiles[1].blank, "ş");
    // The second profile's column `["kitapcik",0,1]` has only three elements, so its map defaults
    // to empty.
    EXPECT_TRUE(package->profiles[1].columns[0].map.empty());
}

TEST(FormPackage, RefusesWithReaderCause) {
    // The template's one field has no `values` member, which must make reading fail with the
    // missing-field cause.
    const std::string no_values = package_text("template",
        R"({"id":"test-1","name":"D","ref_width":1,"ref_height":1,"radius":1,"marks":[],)"
        R"("fields":[{"name":"f","kind":"columns","rect":[0,0,1,1],"rows":1,"cols":1,"bubbles":[]}]})");
    const std::string no_radius = package_text("template",
        R"({"id":"test-1","name":"D","ref_width":1,"ref_height":1,"marks":[],"fields":[]})");
    // The field's `kind` is spliced between these two halves, so a single template can test a
    // wrong-case variant name, an integer and a map holding an integer.
    const std::string kind_with = R"({"id":"test-1","name":"D","ref_width":1,"ref_height":1,"radius":1,"marks":[],"fields":[{"name":"f","kind":)";
    const std::string kind_tail = R"(,"rect":[0,0,1,1],"rows":1,"cols":1,"values":[],"bubbles":[]}]})";
    const struct { std::string text; std::string cause_start; } cases[] = {
        {no_values, "missing field `values`"},
        {no_radius, "missing field `radius`"},
        {package_text("version", "4.0"), "invalid type: floating point `4.0`, expected u32"},
        {package_text("version", "4294967296"), "invalid value: integer `4294967296`, expected u32"},
        {package_text("name", "\"a\",\"name\":\"b\""), "duplicate field `name`"},
        {package_text("template", kind_with + "\"Answers\"" + kind_tail), "unknown variant `Answers`, expected one of"},
        {package_text("template", kind_with + "3" + kind_tail), "invalid type: integer `3`, expected string or map"},
        {package_text("template", kind_with + "{\"answers\":1}" + kind_tail), "invalid type: integer `1`"},
        {package_text("template", R"({"id":"test-1","name":"D","ref_width":1,"ref_height":1,"radius":1,"marks":[],"fields":[{"name":"f","kind":"columns","rect":[0,0,1],"rows":1,"cols":1,"values":[],"bubbles":[]}]})"),
         "invalid length 3, expected an array of length 4"},
        {package_text("template", R"({"id":"test-1","name":"D","ref_width":1,"ref_height":1,"radius":1,"marks":[],"fields":[["f","columns"]]})"),
         "invalid type: sequence, expected struct Field"},
        {package_text("template", R"(["test-1","D",1,1])"), "invalid length 4, expected struct Template with 7 elements"},
        {package_text("profiles", R"([["p",1,"utf-8",true,"","*",[]]])"), "invalid value: string \"\", expected a character"},
        {package_text("profiles", R"([["p",1,"utf-8",true," ","**",[]]])"), "invalid value: string \"**\", expected a character"},
        {package_text("template", R"({"id":"test-1","name":"D","ref_width":-1})"), "invalid value: integer `-1`, expected u32"},
        {package_text() + " {}", "trailing characters"},
        {"", "EOF while parsing a value"},
        {"\xEF\xBB\xBF" + package_text(), "expected value"},
        {"[]", "invalid length 0, expected struct FormPackage with 6 elements"},
    };
    for (const auto& c : cases) {
        auto package = FormPackage::from_json(c.text);
        ASSERT_FALSE(package) << c.text;
        // Every read failure carries exactly two links: the package-level message followed by the
        // reader's own cause.
        ASSERT_EQ(package.error().chain().size(), 2u) << package.error().full();
        EXPECT_EQ(package.error().message(), "form paketi okunamadı");
        // An `rfind` at position 0 that returns 0 means the cause starts with the expected text.
        // Any detail after that prefix is not checked.
        EXPECT_EQ(package.error().chain()[1].rfind(c.cause_start, 0), 0u) << package.error().chain()[1];
        // Every cause also names a position in the text, even for empty input or a leading
        // byte-order mark.
        EXPECT_NE(package.error().chain()[1].find(" at line "), std::string::npos);
    }
}

TEST(FormPackage, ConsistencyChecksInOrder) {
    // These checks run only after reading succeeds. Each message is prefixed with the package's
    // top-level `id`, and ids compare case-sensitively, so "TEST-1" does not match the template's
    // "test-1".
    const struct { std::string text; const char* message; } cases[] = {
        {package_text("profiles", "[]"), "test-1: çıktı profili yok"},
        {package_text("id", "\"TEST-1\""), "TEST-1: şablon kimliği paketle uyuşmuyor"},
        {package_text("id", "\"other\""), "other: şablon kimliği paketle uyuşmuyor"},
    };
    for (const auto& c : cases) {
        auto package = FormPackage::from_json(c.text);
        ASSERT_FALSE(package);
        EXPECT_EQ(package.error().full(), c.message);
    }
    // No profile and a differing template id: the profiles are reported first.
    std::string both = package_text("profiles", "[]");
    // The 13 characters are exactly `"id":"test-1"`. Because `id` is the first member, this
    // replaces the package id and leaves the template's id untouched.
    both.replace(both.find("\"id\":\"test-1\""), 13, "\"id\":\"x\"");
    auto package = FormPackage::from_json(both);
    ASSERT_FALSE(package);
    EXPECT_EQ(package.error().full(), "x: çıktı profili yok");
}

// Each broken template that reading could not survive is refused with its own message.
TEST(FormPackage, RefusesTemplatesThatReadingCannotSurvive) {
    const std::string head = R"({"id":"test-1","name":"D","ref_width":2480,"ref_height":3508,"radius":20,)";
    const std::string two_marks = R"("marks":[[1,1],[1,2]],)";
    const std::string field_head = R"("fields":[{"name":"f","kind":"columns","rect":[0,0,1,1],)";
    // Two marks with the same y fail the ordering check, so the marks must strictly increase from
    // top to bottom. A `cols` value of 2^64−1 is reported as a cell without a bubble rather than
    // causing an error of its own.
    const struct { std::string tmpl; const char* message; } cases[] = {
        {head + R"("marks":[[1,1]],"fields":[]})", "test-1: şablonda en az iki zamanlama işareti olmalı"},
        {head + R"("marks":[[1,5],[1,5]],"fields":[]})", "test-1: zamanlama işaretleri yukarıdan aşağıya sıralı değil"},
        {R"({"id":"test-1","name":"D","ref_width":0,"ref_height":3508,"radius":20,)" + two_marks + R"("fields":[]})",
         "test-1: şablonun sayfa boyutu sıfır olamaz"},
        {R"({"id":"test-1","name":"D","ref_width":1,"ref_height":1,"radius":0,)" + two_marks + R"("fields":[]})",
         "test-1: kabarcık yarıçapı geçersiz"},
        {R"({"id":"test-1","name":"D","ref_width":1,"ref_height":1,"radius":1e9,)" + two_marks + R"("fields":[]})",
         "test-1: kabarcık yarıçapı geçersiz"},
        {head + two_marks + field_head + R"("rows":1,"cols":1,"values":[],"bubbles":[[0,0,1,1,0]]}]})",
         "test-1: f: kabarcığın karşılığı olan seçenek yok"},
        {head + two_marks + field_head + R"("rows":1,"cols":2,"values":["0"],"bubbles":[[0,0,1,1,0]]}]})",
         "test-1: f: kabarcığı olmayan hücre var"},
        {head + two_marks + field_head + R"("rows":1,"cols":18446744073709551615,"values":["0"],"bubbles":[[0,0,1,1,0]]}]})",
         "test-1: f: kabarcığı olmayan hücre var"},
        {head + two_marks + field_head + R"("rows":1,"cols":1,"values":["0"],"bubbles":[[0,3,1,1,0]]}]})",
         "test-1: f: kabarcık satır ve sütun sayısının dışında"},
        {head + two_marks + R"("fields":[{"name":"f","kind":"answers","rect":[0,0,1,1],"first_question":18446744073709551615,)"
                            R"("rows":2,"cols":1,"values":["A"],"bubbles":[[0,0,1,1,0],[1,0,1,2,0]]}]})",
         "test-1: f: soru numarası çok büyük"},
        {head + two_marks + R"("fields":[{"name":"f","kind":"choice","rect":[0,0,1,1],"rows":1,"cols":1,"values":["A"],"bubbles":[]}]})",
         "test-1: f: kabarcığı olmayan hücre var"},
    };
    for (const auto& c : cases) {
        auto package = FormPackage::from_json(package_text("template", c.tmpl));
        ASSERT_FALSE(package) << c.tmpl;
        EXPECT_EQ(package.error().full(), c.message) << c.tmpl;
    }
    // The line width 10^12 still reads as a number but is refused by the checks. The message names
    // both the package id and the profile `p`.
    auto wide = FormPackage::from_json(package_text("profiles", R"([["p",1000000000000,"utf-8",true," ","*",[]]])"));
    ASSERT_FALSE(wide);
    EXPECT_EQ(wide.error().full(), "test-1: p: satır genişliği çok büyük");
}

TEST(FormPackage, ProfileChoice) {
    auto package = FormPackage::from_json(package_text());
    ASSERT_TRUE(package);
    // Called without an index, `profile()` returns the first profile.
    EXPECT_EQ(package->profile().name, "e-Okul");
    EXPECT_EQ(package->profile(1).name, "İkinci");
    // Index 2 is past the two profiles, and the call returns the first profile again instead of
    // failing.
    EXPECT_EQ(package->profile(2).name, "e-Okul");
}

TEST(FormPackage, WriteReadWriteRoundTrip) {
    // An unknown top-level member with nested content is accepted on reading.
    auto package = FormPackage::from_json(package_text("extra", R"({"unknown":[1,{"x":"y"}]})"));
    ASSERT_TRUE(package) << package.error().full();
    const std::string written = package->to_json();
    // Writing starts with the members in a fixed order, beginning id, name, publisher, version and
    // template.
    EXPECT_EQ(written.rfind(R"({"id":"test-1","name":"Deneme","publisher":"Yayınevi","version":3,"template":{"id")", 0), 0u);
    // Numbers are written as floats, and both marks come out in object form, including the one
    // that was read from an array.
    EXPECT_NE(written.find(R"("radius":20.0,"marks":[{"x":60.0,"y":100.0},{"x":60.0,"y":200.5}])"), std::string::npos);
    EXPECT_NE(written.find(R"("kind":"choice")"), std::string::npos);
    // Defaults are written out explicitly: `first_question` 1, an empty `map` object and an empty
    // `notes` array.
    EXPECT_NE(written.find(R"("first_question":1,"bubbles")"), std::string::npos);
    EXPECT_NE(written.find(R"("map":{}})"), std::string::npos);
    EXPECT_NE(written.find(R"("notes":[])"), std::string::npos);
    auto again = FormPackage::from_json(written);
    ASSERT_TRUE(again) << again.error().full();
    // Reading the written text gives a package equal to the first one, and writing that package
    // again gives identical text, so writing is stable after one pass.
    EXPECT_EQ(*again, *package);
    EXPECT_EQ(again->to_json(), written);
}

}  // namespace
}  // namespace kavrin::omr

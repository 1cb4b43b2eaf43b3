/*
 * Checks the SVG drawings of the printable sheets against their built-in form packages. Each
 * drawing is split into its top-level elements by a small parser, which relies on the drawings
 * being flat, on one line and using double-quoted attributes. The tests pick elements by name and
 * attribute: black rects are timing marks, unfilled circles stroked #F07AAE are rings, and rects
 * with stroke width 2.5 are frames. Their positions are then compared with the package template.
 * The svg helpers for numbers, escaping and character counts are tested directly at the end.
 */
#include "forms/blank_form.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "forms/blank_form_svg_elements.hpp"
#include "forms/builtin_packages.hpp"
#include "omr/form_package.hpp"
#include "builtin_test_packages.hpp"

namespace kavrin::forms {
namespace {

// The only ids blank_form_svg accepts, as the first test shows; every drawing test runs over all
// three.
constexpr const char* kSheetIds[] = {"kavrin-160", "kavrin-40", "kavrin-20"};

// One element of a drawing: its name, attributes and text content.
struct Element {
    std::string name;
    std::map<std::string, std::string> attrs;
    std::string text;

    // at() throws for a missing attribute and stod throws for non-numeric text, so a bad read
    // fails with an exception instead of giving a wrong number.
    double num(const std::string& key) const { return std::stod(attrs.at(key)); }
    bool has(const std::string& key) const { return attrs.count(key) != 0; }
};

// Splits a drawing into its elements (the root's children, in order). The
// drawings are flat: text elements hold text only.
std::vector<Element> parse_children(const std::string& svg) {
    std::vector<Element> out;
    // Starts after the first '>', taken as the end of the root's start tag, so nothing may come
    // before the root tag.
    std::size_t pos = svg.find('>') + 1;  // past the root's start tag
    while (true) {
        pos = svg.find('<', pos);
        // Stops at the root's closing tag, or when no '<' remains; compare clips the length at the
        // end of the string.
        if (pos == std::string::npos || svg.compare(pos, 6, "</svg>") == 0) break;
        Element e;
        std::size_t i = pos + 1;
        while (svg[i] != ' ' && svg[i] != '>' && svg[i] != '/') e.name += svg[i++];
        while (true) {
            while (svg[i] == ' ') ++i;
            if (svg[i] == '/' || svg[i] == '>') break;
            // Each attribute is read as key="value". The value starts two characters past '=' and
            // ends at the next '"', so a value may not contain a quote.
            const std::size_t eq = svg.find('=', i);
            const std::size_t close = svg.find('"', eq + 2);
            e.attrs[svg.substr(i, eq - i)] = svg.substr(eq + 2, close - eq - 2);
            i = close + 1;
        }
        // A '/' means a self-closing tag, and pos skips the "/>". Otherwise the content runs to
        // the matching end tag, which works only because elements do not nest.
        if (svg[i] == '/') {
            pos = i + 2;
        } else {
            const std::string end = "</" + e.name + ">";
            const std::size_t stop = svg.find(end, i);
            e.text = svg.substr(i + 1, stop - i - 1);
            pos = stop + end.size();
        }
        out.push_back(std::move(e));
    }
    return out;
}

std::string drawing(const char* id) {
    auto svg = blank_form_svg(id);
    EXPECT_TRUE(svg) << id;
    return svg ? svg.value() : std::string();
}

const omr::FormPackage& builtin(std::string_view id) { return test::builtin_package(id); }

bool is_ring(const Element& e) {
    // at() throws for a circle without fill or stroke, so every circle in the drawings must carry
    // both.
    return e.name == "circle" && e.attrs.at("fill") == "none" && e.attrs.at("stroke") == "#F07AAE";
}

// The legend's rings and disc sit on the line y = 224 of the header.
bool in_legend(const Element& e) { return e.name == "circle" && e.num("cy") == 224; }

// Ids must match byte for byte: a different case, surrounding spaces and unknown names are all
// refused, with one single-message error.
TEST(BlankForm, PrintsExactlyTheThreeOwnSheets) {
    const struct {
        const char* id;
        bool printable;
    } cases[] = {
        {"kavrin-160", true}, {"kavrin-40", true}, {"kavrin-20", true},
        {"KAVRIN-160", false}, {" kavrin-20", false}, {"kavrin-20 ", false}, {"optik-129", false},
        {"", false}, {"kavrin-80", false},
    };
    for (const auto& c : cases) {
        auto svg = blank_form_svg(c.id);
        EXPECT_EQ(svg.ok(), c.printable) << '"' << c.id << '"';
        if (!svg) {
            EXPECT_EQ(svg.error().message(), "Bu optik form programdan yazdırılamaz.");
            EXPECT_EQ(svg.error().chain().size(), 1u);
        }
    }
    // An id with a byte after a valid one is not that id.
    EXPECT_FALSE(blank_form_svg(std::string_view("kavrin-40\0", 10)));
}

TEST(BlankForm, IsOneLineA4DocumentOnWhite) {
    for (const char* id : kSheetIds) {
        const std::string svg = drawing(id);
        // A 210×297 mm page with a 2480×3508 view box is A4 at 300 dots per inch, so each drawing
        // unit is one 300 dpi pixel.
        EXPECT_TRUE(svg.starts_with("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"210mm\" height=\"297mm\" "
                                    "viewBox=\"0 0 2480 3508\">"))
            << id;
        EXPECT_TRUE(svg.ends_with("</svg>")) << id;
        // The whole drawing is a single line, which the tag parser relies on.
        EXPECT_EQ(svg.find('\n'), std::string::npos) << id;
        const auto elements = parse_children(svg);
        ASSERT_FALSE(elements.empty());
        // The first child must be a white rect covering the whole view box.
        const Element& background = elements.front();
        EXPECT_EQ(background.name, "rect");
        EXPECT_EQ(background.num("x"), 0);
        EXPECT_EQ(background.num("y"), 0);
        EXPECT_EQ(background.num("width"), 2480);
        EXPECT_EQ(background.num("height"), 3508);
        EXPECT_EQ(background.attrs.at("fill"), "#fff");
    }
}

TEST(BlankForm, HeaderAndLastText) {
    const struct {
        const char* id;
        const char* subtitle;
        const char* code;
        const char* exam;
        const char* last_text;
    } cases[] = {
        {"kavrin-160", "Standart Cevap Kağıdı", "KAVRIN-160",
         "Sınav / deneme adı: ..........................................................  Tarih: ...... / ...... / ..........",
         "Kavrin · Tellan"},
        {"kavrin-40", "Cevap Kağıdı — 40 Soru", "KAVRIN-40",
         "Ders / sınav: ...................................................................  Tarih: ...... / ...... / ..........",
         "ÖĞRETMEN NOTU"},
        {"kavrin-20", "Cevap Kağıdı — 20 Soru", "KAVRIN-20",
         "Ders / sınav: ...................................................................  Tarih: ...... / ...... / ..........",
         "ÖĞRETMEN NOTU"},
    };
    for (const auto& c : cases) {
        const auto elements = parse_children(drawing(c.id));
        std::vector<std::string> texts;
        for (const Element& e : elements)
            if (e.name == "text") texts.push_back(e.text);
        // Texts are taken in document order. The first ten are the header in a fixed order, the
        // tenth is the exam line, and the last text differs by sheet.
        ASSERT_GE(texts.size(), 10u);
        EXPECT_EQ(texts[0], "KAVRİN");
        EXPECT_EQ(texts[1], c.subtitle);
        EXPECT_EQ(texts[2],
                  "Yalnızca yumuşak kurşun kalem kullanın. Yuvarlakları taşırmadan tamamen doldurun; düzeltmede "
                  "iyice silin.");
        EXPECT_EQ(texts[3], c.code);
        EXPECT_EQ(texts[4], "Doğru:");
        EXPECT_EQ(texts[5], "Yanlış:");
        EXPECT_EQ(texts[6], "✓");
        EXPECT_EQ(texts[7], "✗");
        EXPECT_EQ(texts[8], "–");
        EXPECT_EQ(texts[9], c.exam);
        EXPECT_EQ(texts.back(), c.last_text) << c.id;
    }
}

TEST(BlankForm, MarksAreTheTimingColumn) {
    const struct {
        // Each mark is a 52×16 black rect at x 95, and mark k lies at y 322 + pitch·k. For
        // example, the last of kavrin-160's 66 marks lies at 322 + 47·65 = 3377.
        const char* id;
        int pitch;
        int count;
    } cases[] = {{"kavrin-160", 47, 66}, {"kavrin-40", 54, 56}, {"kavrin-20", 58, 50}};
    for (const auto& c : cases) {
        std::vector<const Element*> marks;
        const auto elements = parse_children(drawing(c.id));
        for (const Element& e : elements)
            if (e.name == "rect" && e.attrs.at("fill") == "#000") marks.push_back(&e);
        ASSERT_EQ(static_cast<int>(marks.size()), c.count) << c.id;
        for (int k = 0; k < c.count; ++k) {
            EXPECT_EQ(marks[k]->num("x"), 95) << c.id;
            EXPECT_EQ(marks[k]->num("y"), 322 + c.pitch * k) << c.id;
            EXPECT_EQ(marks[k]->num("width"), 52) << c.id;
            EXPECT_EQ(marks[k]->num("height"), 16) << c.id;
        }
    }
}

// Every ring of a field block is a bubble of the sheet's template (and the
// other way round), labelled with the bubble's value.
TEST(BlankForm, EveryRingIsOneBubbleOfTheTemplate) {
    for (const char* id : kSheetIds) {
        const omr::FormPackage& package = builtin(id);
        const auto elements = parse_children(drawing(id));
        // Counts the rings matched to each bubble. Together with the totals checked at the end,
        // this shows the match is one to one.
        std::map<const omr::Bubble*, int> matched;
        std::size_t rings = 0;
        for (std::size_t i = 0; i < elements.size(); ++i) {
            const Element& ring = elements[i];
            if (!is_ring(ring) || in_legend(ring)) continue;
            ++rings;
            const double cx = ring.num("cx"), cy = ring.num("cy");
            const omr::Bubble* found = nullptr;
            const omr::Field* field = nullptr;
            int hits = 0;
            // hits counts every bubble within one unit on both axes, so two bubbles close enough
            // to share a ring fail the test.
            for (const omr::Field& f : package.template_.fields)
                for (const omr::Bubble& b : f.bubbles)
                    if (std::abs(b.x - cx) <= 1.0 && std::abs(b.y - cy) <= 1.0) {
                        found = &b;
                        field = &f;
                        ++hits;
                    }
            ASSERT_EQ(hits, 1) << id << " ring at " << cx << "," << cy;
            ++matched[found];
            EXPECT_EQ(ring.num("r") + 1.0, package.template_.radius) << id;

            // The label must be the element right after its ring.
            ASSERT_LT(i + 1, elements.size());
            const Element& label = elements[i + 1];
            ASSERT_EQ(label.name, "text") << id << " ring at " << cx << "," << cy;
            // The expected label is the bubble's value, found through value_index. A value longer
            // than two characters gets an empty label instead, counted in characters, so "Ş"
            // counts as one.
            const std::string& value = field->values[omr::value_index(*field, *found)];
            EXPECT_EQ(label.text, svg::character_count(value) <= 2 ? value : "") << id << " " << field->name;
            EXPECT_EQ(label.num("x"), cx);
            // The label's y is its font size times 0.36 below the ring centre; a size of 19 puts
            // it at cy + 6.84.
            EXPECT_NEAR(label.num("y"), cy + 0.36 * label.num("font-size"), 0.01);
            EXPECT_FALSE(label.has("font-weight"));
            EXPECT_EQ(label.attrs.at("text-anchor"), "middle");
        }
        std::size_t bubbles = 0;
        for (const omr::Field& f : package.template_.fields) bubbles += f.bubbles.size();
        // With each ring matching exactly one bubble, equal totals plus distinct matches equal to
        // the bubble count mean no ring is left over and none is shared.
        EXPECT_EQ(rings, bubbles) << id;
        EXPECT_EQ(matched.size(), bubbles) << id << ": every bubble has its own ring";
    }
}

// Two-character labels are smaller. kavrin-40's sizes are kavrin-160's scaled by 21/18.5, and
// kavrin-20's by 22/18.5; for example, 19·22/18.5 ≈ 22.59.
TEST(BlankForm, RingLabelsScaleWithTheRing) {
    const struct {
        const char* id;
        const char* value;
        double size;
    } cases[] = {
        {"kavrin-160", "A", 19}, {"kavrin-160", "10", 14}, {"kavrin-40", "Ş", 21.57},
        {"kavrin-40", "12", 15.89}, {"kavrin-20", "7", 22.59}, {"kavrin-20", "11", 16.65},
    };
    for (const auto& c : cases) {
        bool seen = false;
        const auto elements = parse_children(drawing(c.id));
        // Every ring followed by a text with this value must have the given size, and at least one
        // such ring must exist.
        for (std::size_t i = 0; i + 1 < elements.size(); ++i)
            if (is_ring(elements[i]) && !in_legend(elements[i]) && elements[i + 1].text == c.value) {
                EXPECT_EQ(elements[i + 1].num("font-size"), c.size) << c.id << " " << c.value;
                seen = true;
            }
        EXPECT_TRUE(seen) << c.id << " " << c.value;
    }
}

TEST(BlankForm, TextsCarryTheirStyle) {
    // A plain decimal has an optional minus sign, no leading zeros and no exponent, with a
    // fraction only if it ends in a non-zero digit, so "2.50", "1e3" and "07" fail.
    const std::regex plain_number(R"(-?(0|[1-9][0-9]*)(\.[0-9]*[1-9])?)");
    for (const char* id : kSheetIds) {
        const auto elements = parse_children(drawing(id));
        for (std::size_t i = 0; i < elements.size(); ++i) {
            const Element& e = elements[i];
            for (const char* key : {"x", "y", "cx", "cy", "r", "width", "height", "rx", "font-size"}) {
                if (!e.has(key)) continue;
                EXPECT_TRUE(std::regex_match(e.attrs.at(key), plain_number)) << key << "=" << e.attrs.at(key);
            }
            if (e.name != "text") continue;
            EXPECT_EQ(e.attrs.at("font-family"), "Segoe UI, Arial, sans-serif");
            EXPECT_TRUE(e.has("font-size") && e.has("text-anchor") && e.has("fill"));
            // Ring labels are the only texts without a font-weight; every other text must set one.
            const bool ring_label = i > 0 && is_ring(elements[i - 1]) && !in_legend(elements[i - 1]);
            EXPECT_EQ(e.has("font-weight"), !ring_label) << id << " text " << e.text;
        }
    }
}

TEST(BlankForm, InformationBoxEndsWithTheWebAddressInBold) {
    const struct {
        const char* id;
        std::size_t empty_line;
        const char* first_line;
    } cases[] = {
        {"kavrin-160", 6, "Bu kağıt Kavrin ile"},
        {"kavrin-40", 5, "Sol kenardaki siyah"},
        {"kavrin-20", 5, "Sol kenardaki siyah"},
    };
    // The information box lines are the left-anchored texts of size 21. There must be eight, 36
    // units apart, one of them empty, and only the last bold (700).
    for (const auto& c : cases) {
        const auto elements = parse_children(drawing(c.id));
        std::vector<const Element*> lines;
        for (const Element& e : elements)
            if (e.name == "text" && e.attrs.at("font-size") == "21" && e.attrs.at("text-anchor") == "start")
                lines.push_back(&e);
        ASSERT_EQ(lines.size(), 8u) << c.id;
        EXPECT_EQ(lines.front()->text, c.first_line) << c.id;
        for (std::size_t k = 0; k < lines.size(); ++k) {
            EXPECT_EQ(lines[k]->text.empty(), k == c.empty_line) << c.id << " line " << k;
            EXPECT_EQ(lines[k]->attrs.at("font-weight"), k + 1 == lines.size() ? "700" : "400") << c.id;
            if (k == 0) continue;
            EXPECT_EQ(lines[k]->num("y") - lines[k - 1]->num("y"), 36) << c.id;
        }
        EXPECT_NE(lines.back()->text.find('.'), std::string::npos) << c.id;
    }
}

TEST(BlankForm, FramesFollowTheRings) {
    // Every field block's frame ends 32 px below its last ring row.
    for (const char* id : kSheetIds) {
        const omr::FormPackage& package = builtin(id);
        const auto elements = parse_children(drawing(id));
        std::vector<const Element*> frames;
        for (const Element& e : elements)
            if (e.name == "rect" && e.has("stroke-width") && e.attrs.at("stroke-width") == "2.5") frames.push_back(&e);
        for (const omr::Field& field : package.template_.fields) {
            // A field counts as framed if a frame's bottom edge equals the last bubble's y plus 32
            // and the frame reaches from left of the first bubble to right of the last. Using
            // front and back means every field needs at least one bubble.
            const float bottom = field.bubbles.back().y + 32.0f;
            const float left = field.bubbles.front().x;
            bool framed = false;
            for (const Element* f : frames)
                if (f->num("y") + f->num("height") == bottom && f->num("x") < left &&
                    f->num("x") + f->num("width") > field.bubbles.back().x)
                    framed = true;
            EXPECT_TRUE(framed) << id << "/" << field.name;
        }
    }
}

// Covers rounding to two decimals (383.999 gives "384"), dropping trailing zeros, and -0.0 written
// as "0". The two quotients are label sizes from the test above.
TEST(BlankFormSvg, NumbersArePlainDecimals) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {377, "377"}, {0, "0"}, {-0.0, "0"}, {6.84, "6.84"}, {2.4, "2.4"}, {18.5, "18.5"},
        {19.0 * 21 / 18.5, "21.57"}, {14.0 * 22 / 18.5, "16.65"}, {383.999, "384"}, {2480, "2480"}, {0.07, "0.07"},
    };
    for (const auto& c : cases) EXPECT_EQ(svg::number(c.value), c.text) << c.value;
}

TEST(BlankFormSvg, TextIsEscapedAndCountedInCharacters) {
    // Only <, > and & are escaped; quotes and non-ASCII letters pass through unchanged.
    EXPECT_EQ(svg::escape_text("a<b & c>d"), "a&lt;b &amp; c&gt;d");
    EXPECT_EQ(svg::escape_text("ÖĞRENCİ \"NO\""), "ÖĞRENCİ \"NO\"");
    // character_count counts characters and not UTF-8 bytes, so multi-byte "Ç" and "✓" each count
    // as one.
    EXPECT_EQ(svg::character_count("Ç"), 1u);
    EXPECT_EQ(svg::character_count("10"), 2u);
    EXPECT_EQ(svg::character_count("Mezun"), 5u);
    EXPECT_EQ(svg::character_count("✓"), 1u);
}

}  // namespace
}  // namespace kavrin::forms

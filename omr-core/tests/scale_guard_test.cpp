// Packages whose timing marks pass the package checks but can only pair with
// a page at an absurd scale: reading must refuse them as a mismatch of the
// marks, quickly, instead of building rings and searches of unbounded size.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "alignment_fixtures.hpp"
#include "omr/alignment.hpp"
#include "omr/form_package.hpp"
#include "omr/identify.hpp"
#include "omr/read_fields.hpp"

namespace kavrin::omr {
namespace {

using testing::draw_outline;
using testing::fill_rect;

const std::string kMismatch = "zamanlama işaretleri şablonla eşleşmedi";

// A 150 dpi page (A4, 1240 x 1754): 15 timing bars 40 pixels apart whose
// centres lie at x = 34.5 and y = 59.5 + 40 k, and four printed bubbles of
// radius 10 at (300 + 60 i, 300).
RgbImage drawn_page() {
    RgbImage page(1240, 1754);
    for (std::uint32_t k = 0; k < 15; ++k) fill_rect(page, 20, 56 + 40 * k, 49, 63 + 40 * k);
    for (int i = 0; i < 4; ++i) draw_outline(page, 300.0f + 60.0f * static_cast<float>(i), 300.0f, 10.0f, 1.0f);
    return page;
}

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// The package text of a form with 15 marks at x = 69 from y = 119 on, `step`
// reference pixels apart, and the page's four bubbles as a "choice" field; a
// reference page `ref_width` wide. With ref_width 2480 and a step of 80 it is
// the drawn page's own form at 300 dpi.
std::string package_json(const std::string& id, std::uint32_t ref_width, double step) {
    std::string marks;
    for (int k = 0; k < 15; ++k) {
        if (k > 0) marks += ",";
        marks += "[69," + number(119.0 + step * k) + "]";
    }
    return R"({"id":")" + id + R"(","name":"Deneme","publisher":"","version":1,)"
           R"("template":{"id":")" + id + R"(","name":"Deneme","ref_width":)" + std::to_string(ref_width) +
           R"(,"ref_height":3508,"radius":20,"marks":[)" + marks + R"(],)"
           R"("fields":[{"name":"kitapcik","kind":"choice","rect":[560,560,1000,640],"rows":1,"cols":4,)"
           R"("values":["A","B","C","D"],)"
           R"("bubbles":[[0,0,600,600,0],[0,1,720,600,0],[0,2,840,600,0],[0,3,960,600,0]]}]},)"
           R"("profiles":[["p",10,"utf-8",false," ","*",[]]]})";
}

TEST(ScaleGuard, PackagesThatPairOnlyAtAnAbsurdScaleAreAMismatch) {
    const RgbImage page = drawn_page();
    const Result<PreparedScan> scan = prepare_scan(page.view());
    ASSERT_TRUE(scan) << scan.error().full();
    ASSERT_EQ(scan->timing.marks.size(), 15u);

    const Result<FormPackage> own = FormPackage::from_json(package_json("kendi", 2480, 80.0));
    ASSERT_TRUE(own) << own.error().full();
    const auto own_handle = std::make_shared<const FormPackage>(*own);

    // The span ratio makes the scale s = 40 / step whatever the reference
    // width, and the width ratio is g = 1240 / ref_width.
    const struct {
        const char* name;
        std::uint32_t ref_width;
        double step;
    } cases[] = {
        {"marks 0.01 apart: s = 4000", 2480, 0.01},
        {"marks 4 apart: s = 10", 2480, 4.0},
        {"marks 4000 apart: s = 0.01", 2480, 4000.0},
        {"reference 16 times the page's width: g = 1/16", 19840, 80.0},
        {"reference a tenth of the page's width: g = 10", 124, 80.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The package checks have nothing against it.
        const Result<FormPackage> crafted = FormPackage::from_json(package_json("sikisik", c.ref_width, c.step));
        ASSERT_TRUE(crafted) << crafted.error().full();
        const Template& tmpl = crafted->template_;

        const Result<MarkMap> map = align_marks(*scan, tmpl);
        ASSERT_FALSE(map) << "s = " << map->s << ", g = " << map->g;
        EXPECT_EQ(map.error().full(), kMismatch);

        const Result<SheetRead> read = read_fields(*scan, tmpl);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().full(), kMismatch);

        EXPECT_EQ(score_form(*scan, tmpl), 0.0f);
        const std::vector<FormPackageHandle> forms = {std::make_shared<const FormPackage>(*crafted), own_handle};
        const Result<FormIdentification> chosen = identify_form(*scan, forms, std::nullopt);
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->form, own_handle);
    }

    // The page's own form still aligns and reads.
    const Result<MarkMap> map = align_marks(*scan, own->template_);
    ASSERT_TRUE(map) << map.error().full();
    EXPECT_EQ(map->g, 0.5f);
    EXPECT_EQ(map->s, 0.5f);
    EXPECT_EQ(map->pairs.size(), 15u);
    const Result<SheetRead> read = read_fields(*scan, own->template_);
    ASSERT_TRUE(read) << read.error().full();
    ASSERT_EQ(read->fields.size(), 1u);
    ASSERT_EQ(read->fields[0].cells.size(), 1u);
    EXPECT_EQ(read->fields[0].cells[0].status, CellStatus::Blank);
    EXPECT_GT(score_form(*scan, own->template_), 0.0f);
}

}  // namespace
}  // namespace kavrin::omr

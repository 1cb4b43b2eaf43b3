// The committed package files against their source: the generator's tables
// and the printable sheets. A table or drawing changed without rewriting the
// files fails here.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "form_tables.hpp"
#include "forms/blank_form_drawing.hpp"
#include "forms/blank_form_layout.hpp"
#include "forms/builtin_packages.hpp"
#include "omr/form_package.hpp"
#include "package_build.hpp"
#include "svg_raster.hpp"

namespace kavrin::forms {
namespace {

namespace bf = builtin_forms;

// Baselines come from text rendered with the fonts at hand; another set of
// fonts moves them a little (disc-ink units).
constexpr float kBaselineTolerance = 0.5f;

omr::FormPackage embedded(std::string_view id) {
    for (std::string_view text : builtin_package_texts()) {
        auto package = omr::FormPackage::from_json(text);
        if (package && package->id == id) return std::move(package).value();
    }
    ADD_FAILURE() << "no built-in package " << id;
    return {};
}

TEST(BuiltinData, PublisherPackagesAreTheirTables) {
    ASSERT_EQ(bf::publisher_forms().size(), 5u);
    for (const bf::PublisherForm& form : bf::publisher_forms())
        EXPECT_TRUE(bf::publisher_package(form) == embedded(form.header.id)) << form.header.id;
}

TEST(BuiltinData, OwnPackagesAreTheirPrintableSheets) {
    ASSERT_EQ(bf::own_forms().size(), 3u);
    for (const bf::OwnForm& form : bf::own_forms()) {
        const SheetLayout* sheet = find_sheet_layout(form.header.id);
        ASSERT_NE(sheet, nullptr) << form.header.id;
        auto page = bf::rasterise_svg(draw_blank_form(*sheet), bf::a4_pixels(300));
        ASSERT_TRUE(page) << page.error().full();
        omr::FormPackage fresh = bf::own_package(form, *sheet, page->view());
        omr::FormPackage stored = embedded(form.header.id);
        ASSERT_EQ(fresh.template_.fields.size(), stored.template_.fields.size()) << form.header.id;
        for (std::size_t f = 0; f < fresh.template_.fields.size(); ++f) {
            auto& fresh_bubbles = fresh.template_.fields[f].bubbles;
            const auto& stored_bubbles = stored.template_.fields[f].bubbles;
            ASSERT_EQ(fresh_bubbles.size(), stored_bubbles.size());
            for (std::size_t i = 0; i < fresh_bubbles.size(); ++i) {
                EXPECT_NEAR(fresh_bubbles[i].baseline, stored_bubbles[i].baseline, kBaselineTolerance)
                    << form.header.id << "/" << fresh.template_.fields[f].name << " #" << i;
                fresh_bubbles[i].baseline = stored_bubbles[i].baseline;
            }
        }
        EXPECT_TRUE(fresh == stored) << form.header.id;
    }
}

}  // namespace
}  // namespace kavrin::forms

// The road of a page: read_page gives exactly what its steps give when taken
// one by one (turn when no column is found, prepare, identify, align, read),
// though it aligns the chosen form once; and a page that stops on the way
// says where.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/image_codec.hpp"
#include "omr/identify.hpp"
#include "omr/read_fields.hpp"
#include "omr/read_page.hpp"
#include "sheet_kit.hpp"

namespace kavrin::omr {
namespace {

// The reading time is the only part of a sheet that may differ between two reads.
SheetRead untimed(SheetRead sheet) {
    // Clearing the time on a copy lets the sheets from read_page and from the separate steps be
    // compared whole with ==.
    sheet.millis = 0;
    return sheet;
}

// Each case is taken through the steps by hand: prepare the scan, turn it 180 degrees only if that
// fails, identify the form, read its fields and align its marks. The single read_page call must
// then report the same form, confidence, turn, mark map and sheet.
TEST(ReadPage, GivesWhatItsStepsGive) {
    const std::vector<FormPackageHandle> forms = kit::make_forms();
    // Upright and turned pages, a fallback map, and 150 dpi.
    const kit::KitCase cases[] = {
        {.name = "clean_200", .variant = 1, .degrade = {.dpi = 200}, .fill = {.blank_cells = 6, .seed = 301}},
        {.name = "turned_rotated_300",
         .variant = 4,
         .degrade = {.dpi = 300, .rotation_deg = 1.0, .turn_180 = true},
         .fill = {.blank_cells = 6, .seed = 302}},
        {.name = "bottom_marks_cropped",
         .variant = 3,
         .degrade = {.dpi = 200, .crop_bottom_marks = 2},
         .fill = {.blank_cells = 6, .seed = 303}},
        {.name = "clean_150", .variant = 2, .degrade = {.dpi = 150}, .fill = {.blank_cells = 6, .seed = 304}},
    };
    for (const kit::KitCase& kit_case : cases) {
        SCOPED_TRACE(std::string(kit_case.name));
        const Result<kit::Page> page = kit::make_case(kit_case);
        // make_case can fail to build a degraded page, so each case stops here with the full error
        // rather than running the steps on nothing.
        ASSERT_TRUE(page) << page.error().full();

        RgbImage upright = page->image;
        Result<PreparedScan> scan = prepare_scan(upright.view());
        // A failed prepare on the page as given is the only sign taken to turn it. The second
        // prepare_scan, on the turned copy, must then succeed.
        const bool turned = !scan;
        if (turned) {
            upright = rotate_180(page->image.view());
            scan = prepare_scan(upright.view());
        }
        ASSERT_TRUE(scan) << scan.error().full();
        // No form id is passed, so identify_form picks among all kit forms. Its choice and
        // confidence are what read_page must match.
        const Result<FormIdentification> chosen = identify_form(*scan, forms, std::nullopt);
        ASSERT_TRUE(chosen);
        const Result<SheetRead> sheet = read_fields(*scan, chosen->form->template_);
        ASSERT_TRUE(sheet) << sheet.error().full();
        // align_marks runs apart from read_fields here. read_page's map is expected to equal this
        // one even though it aligns the chosen form only once.
        const Result<MarkMap> map = align_marks(*scan, chosen->form->template_);
        ASSERT_TRUE(map);

        // read_page is given the original page, not the upright copy, so it must find and make the
        // same turn itself.
        const PageRead read = read_page(page->image.view(), forms, std::nullopt);
        ASSERT_TRUE(read.sheet) << read.sheet.error().full();
        EXPECT_EQ(read.form, chosen->form);
        EXPECT_EQ(read.form_confident, chosen->confident);
        EXPECT_EQ(read.turned.has_value(), turned);
        if (read.turned) {
            // The turned image is checked only when a turn happened. Its pixels must match those
            // of the local rotate_180 copy.
            EXPECT_EQ(read.turned->pixels, upright.pixels);
        }
        EXPECT_EQ(read.map, *map);
        EXPECT_EQ(untimed(*read.sheet), untimed(*sheet));
    }
}

// Two pages that cannot be read: a blank one, and a good sheet with an empty form list. Each must
// fail with a known message, reporting no form, turn or map.
TEST(ReadPage, SaysWhereAPageStopped) {
    const std::vector<FormPackageHandle> forms = kit::make_forms();
    const Result<kit::Page> sheet = kit::make_case(kit::standard_cases().front());
    ASSERT_TRUE(sheet);
    // A new RgbImage is white, so this page has no timing column in either orientation.
    const RgbImage blank(640, 900);
    const Result<PreparedScan> no_column = prepare_scan(blank.view());
    // This check makes sure the blank page does fail, so its error message can serve as the
    // expected one below.
    ASSERT_FALSE(no_column);

    struct Case {
        const char* name;
        RgbView page;
        std::vector<FormPackageHandle> forms;
        std::string error;
    };
    // The blank page fails upright and turned alike. read_page is expected to pass on
    // prepare_scan's own message unchanged.
    const Case cases[] = {
        {"no timing column either way", blank.view(), forms, no_column.error().message()},
        {"no form installed", sheet->image.view(), {}, "yüklü form yok"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PageRead read = read_page(c.page, c.forms, std::nullopt);
        ASSERT_FALSE(read.sheet);
        EXPECT_EQ(read.sheet.error().message(), c.error);
        // A failure leaves the form handle null and the turn and map empty, so a caller cannot
        // mistake partial results for a read.
        EXPECT_EQ(read.form, nullptr);
        EXPECT_FALSE(read.turned);
        EXPECT_FALSE(read.map);
    }
}

// A given form is read as it is, without identification; a page upside down
// is turned only when the caller lets it be.
TEST(ReadPage, TurnsAnUpsideDownPageOnlyWhenLetTo) {
    const Result<kit::Page> page = kit::make_case(
        {.name = "turned", .variant = 2, .degrade = {.dpi = 200, .turn_180 = true}, .fill = {.blank_cells = 4, .seed = 311}});
    ASSERT_TRUE(page) << page.error().full();
    const Result<PreparedScan> upright = prepare_scan(page->image.view());
    // This check makes sure the turned page cannot be prepared upright, so the only way to read it
    // is to turn it.
    ASSERT_FALSE(upright);
    // The given handle wraps the very form the page was filled from. Passing its id to read_page
    // skips identification.
    const FormPackageHandle given = std::make_shared<const FormPackage>(page->form);

    const struct {
        UpsideDown upside_down;
        bool read;
    } cases[] = {{UpsideDown::Turn, true}, {UpsideDown::Refuse, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.read ? "turn" : "refuse");
        // A one-element span holding the given form, plus its id, makes read_page use that form
        // directly. Only the upside-down policy changes between the two cases.
        const PageRead read = read_page(page->image.view(), std::span(&given, 1), given->id, c.upside_down);
        EXPECT_EQ(static_cast<bool>(read.sheet), c.read);
        EXPECT_EQ(read.turned.has_value(), c.read);
        if (read.sheet) {
            EXPECT_EQ(read.form, given);
            // A form named by the caller is reported as confident, since no identification ran.
            EXPECT_TRUE(read.form_confident);
            // The turned image that read_page returns is prepared and read again here. Its sheet
            // must equal read_page's, except for the time.
            const Result<PreparedScan> turned = prepare_scan(read.turned->view());
            ASSERT_TRUE(turned);
            const Result<SheetRead> sheet = read_fields(*turned, given->template_);
            ASSERT_TRUE(sheet);
            EXPECT_EQ(untimed(*read.sheet), untimed(*sheet));
        } else {
            // When turning is refused, the error is exactly the one from preparing the page
            // upright.
            EXPECT_EQ(read.sheet.error().message(), upright.error().message());
            EXPECT_EQ(read.form, nullptr);
            EXPECT_FALSE(read.map);
        }
    }
}

}  // namespace
}  // namespace kavrin::omr

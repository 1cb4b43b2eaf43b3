/*
 * Checks the rules that decide whether a page's embedded JPEG can be taken as it is.
 * check_embedded_jpeg runs its checks in a fixed order and reports the first that fails. Each
 * table case changes a fitting A4 scan and its page frame just enough to break one check, and
 * cases that break two rules show which check is asked first. images_bilevel, normalized_rotation
 * and embedded_dpi are tested on their own with small tables of inputs and expected results.
 */
#include "embedded_jpeg.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace kavrin::pdf {
namespace {

// A 300 dpi A4 scan that passes every check: one DCTDecode stream in DeviceRGB, 2480 × 3508
// pixels, object id 5 0. Its other fields keep their defaults, which the first case shows are
// accepted.
EmbeddedImage a4_scan() {
    EmbeddedImage image;
    image.filters = {"DCTDecode"};
    image.color_space = "DeviceRGB";
    image.id = {5, 0};
    image.width = 2480;
    image.height = 3508;
    return image;
}

// A readable page whose MediaBox runs from the origin to 595.276 × 841.89 points, with the image
// drawn once over exactly that box. Rotate is left unset, which counts as no rotation.
PageFrame a4_frame() {
    PageFrame frame;
    frame.readable = true;
    frame.media_box = std::vector<float>{0.0f, 0.0f, 595.276f, 841.89f};
    // The six numbers act as a matrix on the unit image square: scales of 595.276 and 841.89, no
    // skew and no offset. The mirrored, upside-down and quarter-turn cases change exactly these
    // entries.
    frame.placement = ImagePlacement{595.276f, 0, 0, 841.89f, 0, 0};
    return frame;
}

// A 1-bit image with every other field at its default, used by the bilevel cases.
EmbeddedImage bilevel_image() {
    EmbeddedImage image;
    image.bits_per_component = 1;
    return image;
}

// An image mask whose depth keeps its default; images_bilevel still counts it as black and white.
EmbeddedImage mask_image() {
    EmbeddedImage image;
    image.image_mask = true;
    return image;
}

// Where a case breaks two rules, the expected result names the earlier check. This pins the order:
// image count, filter, sample depth, soft mask, colour space, page readable, rotation, MediaBox
// count, empty MediaBox, image size, proportions, and placement last.
TEST(PdfEmbeddedJpeg, ChecksRunInOrderAndTheFirstFailureDecides) {
    using Images = std::vector<EmbeddedImage>;
    // Comparisons with not-a-number are false, so the NaN box is expected to fail at proportions
    // and the NaN placement at placement, not to pass.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One row per case: a name for the failure message, the change made to the images and frame,
    // and the result expected.
    const struct {
        std::string name;
        std::function<void(Images&, PageFrame&)> change;
        JpegCheck expected;
    } cases[] = {
        {"fitting A4 scan", [](Images&, PageFrame&) {}, JpegCheck::Taken},
        // 1: exactly one image
        {"no image", [](Images& i, PageFrame&) { i.clear(); }, JpegCheck::ImageCount},
        {"two scans", [](Images& i, PageFrame&) { i.push_back(a4_scan()); }, JpegCheck::ImageCount},
        {"two images, page turned too",
         [](Images& i, PageFrame& f) {
             // The count is checked before rotation, so the turned page does not decide.
             i.push_back(a4_scan());
             f.rotate = 90;
         },
         JpegCheck::ImageCount},
        // 2: exactly DCTDecode
        {"no filter", [](Images& i, PageFrame&) { i[0].filters.clear(); }, JpegCheck::Filter},
        {"Flate then DCT", [](Images& i, PageFrame&) { i[0].filters = {"FlateDecode", "DCTDecode"}; }, JpegCheck::Filter},
        {"DCT twice", [](Images& i, PageFrame&) { i[0].filters = {"DCTDecode", "DCTDecode"}; }, JpegCheck::Filter},
        {"JPEG 2000", [](Images& i, PageFrame&) { i[0].filters = {"JPXDecode"}; }, JpegCheck::Filter},
        {"lower-case name", [](Images& i, PageFrame&) { i[0].filters = {"dctdecode"}; }, JpegCheck::Filter},
        {"wrong filter and depth",
         [](Images& i, PageFrame&) {
             // A CCITTFaxDecode stream fails on its filter before its 1-bit depth is looked at.
             i[0].filters = {"CCITTFaxDecode"};
             i[0].bits_per_component = 1;
         },
         JpegCheck::Filter},
        // 3: 8 bits, no mask
        {"1 bit", [](Images& i, PageFrame&) { i[0].bits_per_component = 1; }, JpegCheck::SampleDepth},
        {"16 bits", [](Images& i, PageFrame&) { i[0].bits_per_component = 16; }, JpegCheck::SampleDepth},
        {"image mask", [](Images& i, PageFrame&) { i[0].image_mask = true; }, JpegCheck::SampleDepth},
        {"depth and colour space",
         [](Images& i, PageFrame&) {
             // Sample depth is checked before colour space, so the CMYK colour space is never
             // reached.
             i[0].bits_per_component = 4;
             i[0].color_space = "DeviceCMYK";
         },
         JpegCheck::SampleDepth},
        // 3b: no mask over the image
        {"soft mask", [](Images& i, PageFrame&) { i[0].masked = true; }, JpegCheck::Masked},
        {"soft mask and wrong colour space",
         [](Images& i, PageFrame&) {
             // The soft mask is reported before the colour space is looked at.
             i[0].masked = true;
             i[0].color_space = "DeviceCMYK";
         },
         JpegCheck::Masked},
        // 4: colour space absent, DeviceRGB or DeviceGray
        {"no colour space", [](Images& i, PageFrame&) { i[0].color_space.reset(); }, JpegCheck::Taken},
        {"DeviceGray", [](Images& i, PageFrame&) { i[0].color_space = "DeviceGray"; }, JpegCheck::Taken},
        {"ICCBased", [](Images& i, PageFrame&) { i[0].color_space = "ICCBased"; }, JpegCheck::ColorSpace},
        {"DeviceCMYK", [](Images& i, PageFrame&) { i[0].color_space = "DeviceCMYK"; }, JpegCheck::ColorSpace},
        {"lower-case DeviceRGB", [](Images& i, PageFrame&) { i[0].color_space = "devicergb"; }, JpegCheck::ColorSpace},
        // 5: page readable
        {"page unreadable", [](Images&, PageFrame& f) { f.readable = false; }, JpegCheck::PageUnreadable},
        {"page unreadable and turned",
         [](Images&, PageFrame& f) {
             // An unreadable page is reported before its rotation.
             f.readable = false;
             f.rotate = 90;
         },
         JpegCheck::PageUnreadable},
        // 6: no rotation
        {"Rotate 90", [](Images&, PageFrame& f) { f.rotate = 90; }, JpegCheck::Rotated},
        {"Rotate 180", [](Images&, PageFrame& f) { f.rotate = 180; }, JpegCheck::Rotated},
        {"Rotate -90", [](Images&, PageFrame& f) { f.rotate = -90; }, JpegCheck::Rotated},
        {"Rotate 0", [](Images&, PageFrame& f) { f.rotate = 0; }, JpegCheck::Taken},
        {"Rotate 360", [](Images&, PageFrame& f) { f.rotate = 360; }, JpegCheck::Taken},
        {"Rotate -360", [](Images&, PageFrame& f) { f.rotate = -360; }, JpegCheck::Taken},
        {"Rotate 720", [](Images&, PageFrame& f) { f.rotate = 720; }, JpegCheck::Taken},
        {"Rotate 45 (not a quarter)", [](Images&, PageFrame& f) { f.rotate = 45; }, JpegCheck::Rotated},
        {"turned and no MediaBox",
         [](Images&, PageFrame& f) {
             // Rotation comes before the MediaBox checks, so the missing box does not decide.
             f.rotate = 270;
             f.media_box.reset();
         },
         JpegCheck::Rotated},
        // 7: four numbers in MediaBox
        {"no MediaBox", [](Images&, PageFrame& f) { f.media_box.reset(); }, JpegCheck::MediaBox},
        {"three numbers", [](Images&, PageFrame& f) { f.media_box = std::vector<float>{0, 0, 595}; }, JpegCheck::MediaBox},
        {"five numbers", [](Images&, PageFrame& f) { f.media_box = std::vector<float>{0, 0, 595, 842, 1}; }, JpegCheck::MediaBox},
        {"empty array", [](Images&, PageFrame& f) { f.media_box = std::vector<float>{}; }, JpegCheck::MediaBox},
        // 8: non-zero width and height
        {"zero width", [](Images&, PageFrame& f) { f.media_box = std::vector<float>{10, 0, 10, 842}; }, JpegCheck::EmptyMediaBox},
        {"zero height", [](Images&, PageFrame& f) { f.media_box = std::vector<float>{0, 5, 595, 5}; }, JpegCheck::EmptyMediaBox},
        {"empty box and empty image",
         [](Images& i, PageFrame& f) {
             // The empty box fails before the zero image width is checked.
             f.media_box = std::vector<float>{0, 0, 0, 0};
             i[0].width = 0;
         },
         JpegCheck::EmptyMediaBox},
        // 9: positive image size
        {"width 0", [](Images& i, PageFrame&) { i[0].width = 0; }, JpegCheck::EmptyImage},
        {"height -1", [](Images& i, PageFrame&) { i[0].height = -1; }, JpegCheck::EmptyImage},
        // 10: proportions within 2 %
        {"2480 x 3437 is just over 2 %", [](Images& i, PageFrame&) { i[0].height = 3437; }, JpegCheck::Proportions},
        {"2480 x 3438 is just under 2 %", [](Images& i, PageFrame&) { i[0].height = 3438; }, JpegCheck::Taken},
        {"2480 x 3577 is just under 2 % taller", [](Images& i, PageFrame&) { i[0].height = 3577; }, JpegCheck::Taken},
        {"2480 x 3578 is just over 2 % taller", [](Images& i, PageFrame&) { i[0].height = 3578; }, JpegCheck::Proportions},
        {"landscape image on a portrait page",
         [](Images& i, PageFrame&) {
             // The swapped sides give a ratio of 2480/3508 ≈ 0.707 against the page's 1.414, far
             // outside 2 %.
             i[0].width = 3508;
             i[0].height = 2480;
         },
         JpegCheck::Proportions},
        {"box given from its far corner",
         [](Images&, PageFrame& f) { f.media_box = std::vector<float>{595.276f, 841.89f, 0, 0}; },
         JpegCheck::Taken},
        {"box offset from the origin",
         [](Images&, PageFrame& f) {
             // The box and the placement offset move by the same (100, 200), so the image still
             // covers the box exactly.
             f.media_box = std::vector<float>{100, 200, 695.276f, 1041.89f};
             f.placement = ImagePlacement{595.276f, 0, 0, 841.89f, 100, 200};
         },
         JpegCheck::Taken},
        {"not-a-number box", [nan](Images&, PageFrame& f) { f.media_box = std::vector<float>{0, 0, nan, 842}; },
         JpegCheck::Proportions},
        // 11: drawn once over the whole page, each edge within 2 % of its side
        {"not drawn by the page", [](Images&, PageFrame& f) { f.placement.reset(); }, JpegCheck::Placement},
        {"drawn over 40 % of the page",
         [](Images&, PageFrame& f) { f.placement = ImagePlacement{376.5f, 0, 0, 532.5f, 100, 150}; },
         JpegCheck::Placement},
        {"shifted by 1.9 % of the width",
         [](Images&, PageFrame& f) { f.placement = ImagePlacement{595.276f, 0, 0, 841.89f, 11.3f, 0}; },
         JpegCheck::Taken},
        {"shifted by 2.1 % of the width",
         [](Images&, PageFrame& f) { f.placement = ImagePlacement{595.276f, 0, 0, 841.89f, 12.5f, 0}; },
         JpegCheck::Placement},
        {"mirrored",
         [](Images&, PageFrame& f) { f.placement = ImagePlacement{-595.276f, 0, 0, 841.89f, 595.276f, 0}; },
         JpegCheck::Placement},
        {"upside down",
         [](Images&, PageFrame& f) { f.placement = ImagePlacement{595.276f, 0, 0, -841.89f, 0, 841.89f}; },
         JpegCheck::Placement},
        {"turned a quarter",
         [](Images&, PageFrame& f) { f.placement = ImagePlacement{0, 595.276f, -841.89f, 0, 841.89f, 0}; },
         JpegCheck::Placement},
        {"drawn over a far-corner box",
         [](Images&, PageFrame& f) { f.media_box = std::vector<float>{595.276f, 841.89f, 0, 0}; },
         JpegCheck::Taken},
        {"not-a-number placement",
         [nan](Images&, PageFrame& f) { f.placement = ImagePlacement{nan, 0, 0, 841.89f, 0, 0}; },
         JpegCheck::Placement},
    };
    // Every case starts from fresh copies, so only its own change matters. Worked numbers: a
    // height of 3437 gives 3437/2480 ≈ 1.3859 against 841.89/595.276 ≈ 1.4143, about 2.01 % short,
    // while 3438 is about 1.98 % short. A shift of 11.3 is 1.90 % of 595.276 and 12.5 is 2.10 %.
    // The 376.5 × 532.5 placement covers 0.4 of the page area.
    for (const auto& c : cases) {
        Images images{a4_scan()};
        PageFrame frame = a4_frame();
        c.change(images, frame);
        // The case name goes into the failure message, so a mismatch shows which row broke.
        EXPECT_EQ(check_embedded_jpeg(images, frame), c.expected) << c.name;
    }
}

// images_bilevel is expected to be true only for a non-empty list in which each image is 1-bit or
// an image mask. One 8-bit image among masks makes it false, and so does an empty list.
TEST(PdfEmbeddedJpeg, BilevelWhenEveryImageIsBlackAndWhite) {
    const struct {
        std::string name;
        std::vector<EmbeddedImage> images;
        bool bilevel;
    } cases[] = {
        {"no image (a drawn page)", {}, false},
        {"one 1-bit image", {bilevel_image()}, true},
        {"two 1-bit images", {bilevel_image(), bilevel_image()}, true},
        {"an image mask", {mask_image()}, true},
        {"an image mask and an 8-bit image", {mask_image(), a4_scan()}, false},
        {"an 8-bit scan", {a4_scan()}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(images_bilevel(c.images), c.bilevel) << c.name;
}

// Any whole number of degrees maps into 0 to 359: -1 gives 359, and -450 gives 270, the same as
// -450 + 720.
TEST(PdfEmbeddedJpeg, RotationIsTakenModuloAFullTurn) {
    const struct {
        std::int64_t rotate, normalized;
    } cases[] = {{0, 0}, {90, 90}, {-90, 270}, {-360, 0}, {360, 0}, {450, 90}, {-450, 270}, {-1, 359}};
    for (const auto& c : cases) EXPECT_EQ(normalized_rotation(c.rotate), c.normalized) << c.rotate;
}

// The resolution is the pixel width over the box width in inches, at 72 points per inch. For
// example, 2480 / (595.276 / 72) = 2480 / 8.2677 ≈ 299.96, and 1700 / (612 / 72) = 200.
TEST(PdfEmbeddedJpeg, ResolutionIsImageWidthOverPageWidthInInches) {
    const struct {
        std::int64_t width;
        std::vector<float> box;
        float dpi;
    } cases[] = {
        {2480, {0, 0, 595.276f, 841.89f}, 299.96f},
        {1700, {0, 0, 612, 792}, 200.0f},
        {850, {0, 0, 612, 792}, 100.0f},
        {1275, {612, 792, 0, 0}, 150.0f},  // width taken without its sign
    };
    // Only the MediaBox is set, so nothing else in the frame affects the result. The 0.005
    // tolerance absorbs float rounding.
    for (const auto& c : cases) {
        PageFrame frame;
        frame.media_box = c.box;
        EXPECT_NEAR(embedded_dpi(c.width, frame), c.dpi, 0.005f) << c.width;
    }
}

}  // namespace
}  // namespace kavrin::pdf

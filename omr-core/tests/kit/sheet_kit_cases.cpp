// Whole pages (form, fills, geometry, pixels, truth) and the fixed table of
// seeded cases that every reader is run over. Each row names one condition of
// real scans; the variants rotate through the rows so that every form is read
// under several conditions.

#include <array>
#include <ostream>

#include "sheet_kit_internal.hpp"

namespace kavrin::kit {

namespace {

// Cells left blank on an ordinary sheet: a few unanswered questions and the
// unused end of the name.
constexpr int kUsualBlanks = 6;

// Twenty-nine rows fill the array exactly; a row added without raising the size fails to compile,
// and a size raised without a row leaves a default case with an empty name and variant 0. Every
// fill seed (101 to 129) is distinct, so no two rows draw the same marks. The degrade seed matters
// only to rows with noise.
constexpr std::array<KitCase, 29> kCases = {{
    {.name = "clean_300", .variant = 0, .degrade = {.dpi = 300}, .fill = {.blank_cells = kUsualBlanks, .seed = 101}},
    {.name = "clean_200", .variant = 1, .degrade = {.dpi = 200}, .fill = {.blank_cells = kUsualBlanks, .seed = 102}},
    {.name = "clean_150", .variant = 2, .degrade = {.dpi = 150}, .fill = {.blank_cells = kUsualBlanks, .seed = 103}},
    {.name = "rotated_plus_2",
     .variant = 3,
     .degrade = {.dpi = 300, .rotation_deg = 2.0},
     .fill = {.blank_cells = kUsualBlanks, .seed = 104}},
    {.name = "rotated_minus_2",
     .variant = 4,
     .degrade = {.dpi = 200, .rotation_deg = -2.0},
     .fill = {.blank_cells = kUsualBlanks, .seed = 105}},
    {.name = "shifted",
     .variant = 5,
     .degrade = {.dpi = 300, .shift_x = 40.0, .shift_y = -30.0},
     .fill = {.blank_cells = kUsualBlanks, .seed = 106}},
    {.name = "shifted_150",
     .variant = 6,
     .degrade = {.dpi = 150, .shift_x = -25.0, .shift_y = 35.0},
     .fill = {.blank_cells = kUsualBlanks, .seed = 107}},
    {.name = "top_marks_cropped",
     .variant = 7,
     .degrade = {.dpi = 300, .crop_top_marks = 2},
     .fill = {.blank_cells = kUsualBlanks, .seed = 108}},
    {.name = "bottom_marks_cropped",
     .variant = 0,
     .degrade = {.dpi = 200, .crop_bottom_marks = 3},
     .fill = {.blank_cells = kUsualBlanks, .seed = 109}},
    {.name = "both_ends_cropped",
     .variant = 1,
     .degrade = {.dpi = 300, .crop_top_marks = 2, .crop_bottom_marks = 2},
     .fill = {.blank_cells = kUsualBlanks, .seed = 110}},
    {.name = "marks_off_left_edge",
     .variant = 4,
     .degrade = {.dpi = 300, .rotation_deg = 2.0, .shift_x = -100.0},
     .fill = {.blank_cells = kUsualBlanks, .seed = 111}},
    {.name = "top_marks_off_left_edge",
     .variant = 2,
     .degrade = {.dpi = 300, .rotation_deg = -2.0, .shift_x = -95.0},
     .fill = {.blank_cells = kUsualBlanks, .seed = 129}},
    {.name = "box_blur",
     .variant = 2,
     .degrade = {.dpi = 300, .blur = BlurKind::Box, .blur_size = 2.0},
     .fill = {.blank_cells = kUsualBlanks, .seed = 112}},
    {.name = "gaussian_blur",
     .variant = 3,
     .degrade = {.dpi = 200, .blur = BlurKind::Gaussian, .blur_size = 1.2},
     .fill = {.blank_cells = kUsualBlanks, .seed = 113}},
    {.name = "noise",
     .variant = 4,
     .degrade = {.dpi = 300, .noise_sigma = 12.0, .seed = 14},
     .fill = {.blank_cells = kUsualBlanks, .seed = 114}},
    {.name = "gray", .variant = 5, .degrade = {.dpi = 300, .gray = true}, .fill = {.blank_cells = kUsualBlanks, .seed = 115}},
    {.name = "black_white",
     .variant = 6,
     .degrade = {.dpi = 300, .black_white = true},
     .fill = {.blank_cells = kUsualBlanks, .seed = 116}},
    {.name = "turned_180",
     .variant = 7,
     .degrade = {.dpi = 300, .turn_180 = true},
     .fill = {.blank_cells = kUsualBlanks, .seed = 117}},
    {.name = "jpeg_50",
     .variant = 0,
     .degrade = {.dpi = 200, .jpeg_quality = 50},
     .fill = {.blank_cells = kUsualBlanks, .seed = 118}},
    {.name = "jpeg_90",
     .variant = 1,
     .degrade = {.dpi = 300, .jpeg_quality = 90},
     .fill = {.blank_cells = kUsualBlanks, .seed = 119}},
    {.name = "letters_in_rings",
     .variant = 2,
     .letters_in_rings = true,
     .degrade = {.dpi = 300},
     .fill = {.blank_cells = kUsualBlanks, .seed = 120}},
    {.name = "letters_in_rings_150",
     .variant = 5,
     .letters_in_rings = true,
     .degrade = {.dpi = 150},
     .fill = {.blank_cells = kUsualBlanks, .seed = 121}},
    {.name = "partial_marks",
     .variant = 3,
     .degrade = {.dpi = 300},
     .fill = {.blank_cells = kUsualBlanks, .partial = 10, .seed = 122}},
    {.name = "light_pencil",
     .variant = 4,
     .degrade = {.dpi = 300},
     .fill = {.blank_cells = kUsualBlanks, .light = 10, .seed = 123}},
    {.name = "erasures",
     .variant = 5,
     .degrade = {.dpi = 300},
     .fill = {.blank_cells = kUsualBlanks, .erasures = 10, .seed = 124}},
    {.name = "stray_marks",
     .variant = 6,
     .degrade = {.dpi = 300},
     .fill = {.blank_cells = kUsualBlanks, .strays = 12, .seed = 125}},
    {.name = "double_marks",
     .variant = 7,
     .degrade = {.dpi = 300},
     .fill = {.blank_cells = kUsualBlanks, .double_marks = 6, .seed = 126}},
    {.name = "everything_mild",
     .variant = 0,
     .degrade = {.dpi = 200,
                 .rotation_deg = 0.7,
                 .shift_x = 12.0,
                 .shift_y = -8.0,
                 .blur = BlurKind::Gaussian,
                 .blur_size = 0.8,
                 .noise_sigma = 6.0,
                 .jpeg_quality = 75,
                 .seed = 27},
     .fill = {.blank_cells = kUsualBlanks, .double_marks = 2, .erasures = 2, .strays = 2, .seed = 127}},
    {.name = "turned_rotated_150",
     .variant = 1,
     .degrade = {.dpi = 150, .rotation_deg = -1.0, .shift_x = 10.0, .turn_180 = true},
     .fill = {.blank_cells = kUsualBlanks, .double_marks = 1, .seed = 128}},
}};

}  // namespace

// The geometry drives both the drawing and the truth, so the truth states where marks land in
// exactly the pixels produced. The pixel steps run only after rendering, and the form is copied
// into the page.
Result<Page> make_page(const omr::FormPackage& form, const SheetFill& fill, bool letters_in_rings,
                       const Degrade& degrade) {
    // This fails when the crop would leave fewer than two timing marks or cut through a mark.
    // Nothing is rendered in that case.
    auto geometry = page_geometry(form.template_, degrade);
    // The form id is prefixed so that a failing layout names the form it came from.
    if (!geometry) return geometry.error().context(form.id + ": the page cannot be laid out");
    // The page is drawn straight into the degraded geometry, at the requested resolution, turn and
    // shift. Blur, noise, colour mode and JPEG then work on those pixels in that order.
    auto image = degrade_pixels(render_sheet(form, fill, RenderOptions{letters_in_rings, *geometry}), degrade);
    // Of the pixel steps, only the JPEG encode or decode can fail. It does so only when a quality
    // above 0 is set.
    if (!image) return image.error();
    // The truth is built from the fill and the geometry, never from the image. The pixel steps
    // move nothing, so its bubble and mark centres hold for the degraded image too.
    return Page{form, std::move(image).value(), make_truth(form, fill, *geometry), *geometry};
}

// The span views a namespace-scope array, so it stays valid for the whole run and every call sees
// the same rows.
std::span<const KitCase> standard_cases() { return kCases; }

// Only the name is printed. Parameterised test output names each row by it rather than by its
// bytes.
void PrintTo(const KitCase& kit_case, std::ostream* out) { *out << kit_case.name; }

// This builds one row of the table into a whole page: form, fill, pixels and truth.
Result<Page> make_case(const KitCase& kit_case) {
    // The same letters flag goes to the form (whose baselines are measured with or without
    // letters) and to the renderer. A mismatch would read a page against baselines of the other
    // print.
    const omr::FormPackage form = make_form(kit_case.variant, kit_case.letters_in_rings);
    // The fill is drawn from this form, so its field and bubble indices point into this form's
    // template.
    auto page = make_page(form, make_fill(form, kit_case.fill), kit_case.letters_in_rings, kit_case.degrade);
    // The row's name is added on top of any form-id context, so a failure names both the case and
    // the form.
    if (!page) return page.error().context(std::string(kit_case.name));
    return page;
}

}  // namespace kavrin::kit

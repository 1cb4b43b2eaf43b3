// Copies varied beyond a school's usual ones, drawn at random from a seed, to
// find where telling a sheet's form breaks: every print from colour to a
// light copy whose rings are gone, printed at 92 to 102 % and stretched
// unequally, placed off the paper's centre as far as its edge, timing marks
// worn away, smeared into their neighbours or faded at the column's ends,
// turned by up to 1.5 degrees with a keystone, and the scanner's edge cutting
// off a strip of the sheet. As with a school copy, every draw is independent
// of the others, so that a page is made again from its form, resolution and
// seed alone.

#include <algorithm>
#include <cmath>

#include "own_sheet_kit.hpp"
#include "sheet_kit_internal.hpp"

namespace kavrin::kit {

namespace {

// The print's share of its size: a printer's "fit to page" with its margins
// shrinks it to 92 %, a copier set a little large enlarges it by 2 %.
constexpr double kPrintShare[2] = {0.92, 1.02};
// A copier's feed stretches the sheet along one axis by up to this share
// more than across it; on some pages both axes differ from the print.
constexpr double kFeedStretch = 0.015;
constexpr double kBothAxesStretchedShare = 0.3;
// How far the drawing lies off the paper's centre, reference pixels: up to
// 5 mm, where a sheet laid askew in a copier's tray puts the column near
// the paper's edge.
constexpr double kOffCentre = 60.0;
// The scanner's own scales and keystone (shares) and its turn (degrees).
constexpr double kScannerScale = 0.005;
constexpr double kKeystone = 0.012;
constexpr double kTurn = 1.5;
// The sheet's place on the scanner, millimetres either way: a feeder's guides
// hold a sheet's side to a millimetre or two, and a sheet laid on the glass
// against its corner guide lies as near. The place is on the paper, so a
// page scanned at 150 dpi moves by half the pixels of one at 300 dpi.
constexpr double kShiftMillimetres = 2.0;
constexpr double kMillimetresPerInch = 25.4;
// On this share of the pages the scanner's edge cuts off up to this share of
// the sheet's right side.
constexpr double kCutPagesShare = 0.2;
constexpr double kMostCutShare = 0.06;
// The scan's optics (sigma, page pixels) and noise (gray levels).
constexpr double kScanBlur[2] = {0.4, 1.4};
constexpr double kScanNoise[2] = {2.0, 5.0};
constexpr int kJpegQuality[2] = {50, 90};
// Specks per million reference pixels.
constexpr double kSpecks[2] = {0.0, 30.0};
// A light hand's gray, on a share of the pages.
constexpr double kLightHand[2] = {150.0, 190.0};
constexpr double kLightHandShare = 0.25;
// A timing mark worn inside the column keeps this share of its ink (none:
// worn away); a share of them smear into a trail towards their neighbour.
constexpr double kWornMarkInk[2] = {0.0, 0.7};
constexpr double kSmearedShare = 0.5;
// On this share of the pages an end mark of the column (or both) fades to a
// share of its ink a person still sees.
constexpr double kFadedEndPagesShare = 0.25;
constexpr double kFadedEndInk[2] = {0.2, 0.7};

Print drawn_print(detail::Rng& rng) {
    const double print = rng.uniform();
    return print < 0.1    ? Print::Colour
           : print < 0.2  ? Print::BlackWhite
           : print < 0.35 ? Print::Copy
           : print < 0.5  ? Print::DarkCopy
                          : Print::LightCopy;
}

}  // namespace

OwnSheetCase harsh_copy(std::string_view form_id, int dpi, std::uint64_t seed) {
    detail::Rng rng(detail::hash_combine(seed, 0x7A61));
    OwnSheetCase c{.name = "harsh_copy", .form_id = form_id, .print = drawn_print(rng)};
    c.copy_generations = 1 + static_cast<int>(rng.below(3));
    const double paper = rng.uniform();
    c.paper = paper < 0.6 ? Paper::White : paper < 0.8 ? Paper::Grey : Paper::Yellowish;
    c.fill = {.blank_cells = 12, .double_marks = 2, .strays = 3, .seed = seed};
    if (rng.uniform() < kLightHandShare) c.fill.pencil = rng.uniform(kLightHand[0], kLightHand[1]);

    c.on_paper.scale = rng.uniform(kPrintShare[0], kPrintShare[1]);
    const double stretch = 1.0 + rng.uniform(-kFeedStretch, kFeedStretch);
    if (rng.uniform() < kBothAxesStretchedShare) {
        c.on_paper.stretch_x = stretch;
        c.on_paper.stretch_y = 1.0 + rng.uniform(-kFeedStretch, kFeedStretch);
    } else if (rng.uniform() < 0.5) {
        c.on_paper.stretch_y = stretch;
    } else {
        c.on_paper.stretch_x = stretch;
    }
    c.on_paper.offset_x = rng.uniform(-kOffCentre, kOffCentre);
    c.on_paper.offset_y = rng.uniform(-kOffCentre, kOffCentre);

    const auto form = installed_form(form_id);
    const int marks = form ? static_cast<int>((*form)->template_.marks.size()) : 0;
    const std::size_t worn = marks > 4 ? rng.below(kMostWornMarks + 1) : 0;
    for (std::size_t k = 0; k < worn; ++k)
        c.worn_marks[k] = {.index = 1 + static_cast<int>(rng.below(static_cast<std::size_t>(marks - 2))),
                           .kept = rng.uniform(kWornMarkInk[0], kWornMarkInk[1]),
                           .smeared = rng.uniform() < kSmearedShare};
    if (rng.uniform() < kFadedEndPagesShare) {
        const double end = rng.uniform();
        c.faded_mark = end < 0.4 ? ColumnEnd::First : end < 0.8 ? ColumnEnd::Last : ColumnEnd::Both;
        c.faded_mark_ink = rng.uniform(kFadedEndInk[0], kFadedEndInk[1]);
    }
    c.handwriting = static_cast<int>(rng.below(3));
    c.pencil_beside = static_cast<int>(rng.below(3));
    c.specks_per_million = rng.uniform(kSpecks[0], kSpecks[1]);

    c.scan.dpi = dpi;
    c.scan.rotation_deg = rng.uniform(-kTurn, kTurn);
    c.scan.scale_across = 1.0 + rng.uniform(-kScannerScale, kScannerScale);
    c.scan.scale_along = 1.0 + rng.uniform(-kScannerScale, kScannerScale);
    c.scan.keystone = rng.uniform(-kKeystone, kKeystone);
    const double shift = kShiftMillimetres * dpi / kMillimetresPerInch;
    c.scan.shift_x = rng.uniform(-shift, shift);
    c.scan.shift_y = rng.uniform(-shift, shift);
    if (rng.uniform() < kCutPagesShare) {
        const double width = kRefWidth * dpi / static_cast<double>(kRefDpi);
        c.scan.cut_right = static_cast<std::uint32_t>(width * rng.uniform(0.0, kMostCutShare));
    }
    c.scan.blur_sigma = rng.uniform(kScanBlur[0], kScanBlur[1]);
    c.scan.noise_sigma = rng.uniform(kScanNoise[0], kScanNoise[1]);
    c.scan.jpeg_quality = kJpegQuality[0] + static_cast<int>(rng.below(kJpegQuality[1] - kJpegQuality[0] + 1));
    return c;
}

}  // namespace kavrin::kit

// Pages whose every condition is drawn at random and independently from a
// seed, from the strengths the kit knows one by one: any print (colour,
// black and white, copies, a copy of a copy, one to three light copies short
// of toner), any paper, plain or light pencil and a light hand, a scanner's
// keystone and scales up to the strongest the kit draws, a print fitted to
// the page and stretched by a copier's feed, off centre, turned and shifted,
// wear (bleed-through, a fold, streaks, uneven light), heavy pencil beside
// fields and handwriting across them, softer or sharper optics. Where each
// condition alone reads well, their combinations show what one condition
// hid behind the margin it left. A failing page is made again from its
// form, resolution and seed alone.

#include <cmath>

#include "own_sheet_kit.hpp"
#include "sheet_kit_internal.hpp"

namespace kavrin::kit {

namespace {

// The scanner's geometry comes in three strengths, a third of the pages
// each: nearly square, keystoned, and strongly keystoned (the kit's
// keystone_scales and strong keystone conditions). Keystone and scale
// spread are shares of the width.
struct ScannerStrength {
    double keystone;
    double scale_spread;
};
constexpr ScannerStrength kScannerStrengths[] = {{0.003, 0.003}, {0.008, 0.012}, {0.013, 0.018}};
// The print as it reached the students, with each print's share of the pages.
constexpr Print kPrints[] = {Print::Colour, Print::BlackWhite, Print::Copy, Print::DarkCopy, Print::LightCopy};
constexpr double kPrintShares[] = {0.15, 0.2, 0.2, 0.2, 0.25};
// Grey and yellowish paper, each on this share of the pages.
constexpr double kTintedPaperShare = 0.2;
// A school's print fitted to the page, stretched and off centre
// (school_print_on_paper), on this share of the pages.
constexpr double kFittedShare = 0.5;
// Another maker's sheet printed smaller than the fit, on this share of the pages.
constexpr double kPrintedSmallerShare = 0.5;
constexpr double kPrintScale[2] = {0.94, 1.0};
// The scanner's turn, degrees, and shift, page pixels.
constexpr double kTurn = 1.0;
constexpr double kShift = 15.0;
// Light pencil among the fills (30 light marks, as the light pencil
// conditions draw them) and a light hand (every fill light), each on this
// share of the pages; the hand's gray.
constexpr double kLightPencilShare = 0.3;
constexpr int kLightMarks = 30;
constexpr double kLightHandShare = 0.25;
constexpr double kLightHand[2] = {150.0, 190.0};
// Each kind of wear on this share of the pages, apart from the others.
constexpr double kWearShare = 0.2;
// The optics (sigma, page pixels), noise (gray levels) and JPEG quality.
constexpr double kScanBlur[2] = {0.4, 1.4};
constexpr double kScanNoise[2] = {2.0, 5.0};
constexpr int kJpegQuality[2] = {40, 90};
// Toner specks per million reference pixels, on copies.
constexpr double kSpecks[2] = {0.0, 30.0};

Print drawn_print(detail::Rng& rng) {
    double at = rng.uniform();
    for (std::size_t k = 0; k + 1 < std::size(kPrints); ++k) {
        if (at < kPrintShares[k]) return kPrints[k];
        at -= kPrintShares[k];
    }
    return kPrints[std::size(kPrints) - 1];
}

}  // namespace

OwnSheetCase varied_copy(std::string_view form_id, int dpi, std::uint64_t seed) {
    detail::Rng rng(detail::hash_combine(seed, 0x7A41));
    OwnSheetCase c{.name = "varied_copy", .form_id = form_id};
    c.print = drawn_print(rng);
    c.copy_generations = 1 + static_cast<int>(rng.below(3));
    const double paper = rng.uniform();
    c.paper = paper < kTintedPaperShare ? Paper::Grey : paper < 2 * kTintedPaperShare ? Paper::Yellowish : Paper::White;

    c.fill = {.blank_cells = 12, .double_marks = 2, .strays = 3, .seed = seed};
    if (rng.uniform() < kLightPencilShare) c.fill.light = kLightMarks;
    if (rng.uniform() < kLightHandShare) c.fill.pencil = rng.uniform(kLightHand[0], kLightHand[1]);

    if (rng.uniform() < kFittedShare) c.on_paper = school_print_on_paper(rng);
    // An own sheet's print ignores it (its drawing fills the page).
    if (rng.uniform() < kPrintedSmallerShare) c.print_scale = rng.uniform(kPrintScale[0], kPrintScale[1]);

    c.wear.bleed_through = rng.uniform() < kWearShare;
    c.wear.fold = rng.uniform() < kWearShare;
    c.wear.streaks = rng.uniform() < kWearShare;
    c.wear.uneven_light = rng.uniform() < kWearShare;
    c.handwriting = static_cast<int>(rng.below(3));
    c.pencil_beside = static_cast<int>(rng.below(3));
    if (c.print != Print::Colour && c.print != Print::BlackWhite)
        c.specks_per_million = rng.uniform(kSpecks[0], kSpecks[1]);

    const ScannerStrength strength = kScannerStrengths[rng.below(std::size(kScannerStrengths))];
    c.scan.dpi = dpi;
    c.scan.rotation_deg = rng.uniform(-kTurn, kTurn);
    c.scan.scale_across = 1.0 + rng.uniform(-strength.scale_spread, strength.scale_spread);
    c.scan.scale_along = 1.0 + rng.uniform(-strength.scale_spread, strength.scale_spread);
    c.scan.keystone = rng.uniform(-strength.keystone, strength.keystone);
    c.scan.shift_x = rng.uniform(-kShift, kShift);
    c.scan.shift_y = rng.uniform(-kShift, kShift);
    c.scan.blur_sigma = rng.uniform(kScanBlur[0], kScanBlur[1]);
    c.scan.noise_sigma = rng.uniform(kScanNoise[0], kScanNoise[1]);
    c.scan.jpeg_quality = kJpegQuality[0] + static_cast<int>(rng.below(kJpegQuality[1] - kJpegQuality[0] + 1));
    return c;
}

}  // namespace kavrin::kit

// Faded copies as schools make them, drawn at random from a seed: the blank
// sheet printed to fit the page, copied on a worn copier short of toner
// once to three times, filled, and scanned. Every draw is independent of the
// others, so that a failing page is made again from its form, resolution
// and seed alone.

#include <algorithm>
#include <cmath>

#include "own_sheet_kit.hpp"
#include "sheet_kit_internal.hpp"

namespace kavrin::kit {

namespace {

// A printer's "fit to page" prints the drawing at this share of its size or up to whole.
constexpr double kFitToPage[2] = {0.94, 1.0};
// A copier's feed stretches the sheet along one axis by this share more than across it.
constexpr double kFeedStretch[2] = {0.005, 0.015};
// How far the drawing lies off the paper's centre, reference pixels (some 3 mm).
constexpr double kOffCentre = 36.0;
// The scanner's own scales and keystone, shares, and its turn, degrees.
constexpr double kScannerScale = 0.003;
constexpr double kKeystone = 0.008;
constexpr double kTurn = 1.0;
// The scan's optics (sigma, page pixels) and noise (gray levels).
constexpr double kScanBlur[2] = {0.5, 1.4};
constexpr double kScanNoise[2] = {2.0, 5.0};
constexpr int kJpegQuality[2] = {50, 90};
// Specks per million reference pixels on a copy.
constexpr double kSpecks[2] = {0.0, 30.0};
// A light hand's gray, on a share of the pages.
constexpr double kLightHand[2] = {150.0, 190.0};
constexpr double kLightHandShare = 0.25;
// A worn timing mark keeps this share of its ink.
constexpr double kWornMarkInk[2] = {0.3, 0.7};

}  // namespace

OnPaper school_print_on_paper(detail::Rng& rng) {
    OnPaper on_paper;
    on_paper.scale = rng.uniform(kFitToPage[0], kFitToPage[1]);
    const double stretch = 1.0 + (rng.uniform() < 0.5 ? -1.0 : 1.0) * rng.uniform(kFeedStretch[0], kFeedStretch[1]);
    if (rng.uniform() < 0.5) on_paper.stretch_y = stretch;
    else on_paper.stretch_x = stretch;
    on_paper.offset_x = rng.uniform(-kOffCentre, kOffCentre);
    on_paper.offset_y = rng.uniform(-kOffCentre, kOffCentre);
    return on_paper;
}

OwnSheetCase school_copy(std::string_view form_id, int dpi, std::uint64_t seed) {
    detail::Rng rng(detail::hash_combine(seed, 0x5C00));
    OwnSheetCase c{.name = "school_copy", .form_id = form_id, .print = Print::LightCopy};
    c.copy_generations = 1 + static_cast<int>(rng.below(3));
    const double paper = rng.uniform();
    c.paper = paper < 0.7 ? Paper::White : paper < 0.85 ? Paper::Grey : Paper::Yellowish;
    c.fill = {.blank_cells = 12, .double_marks = 2, .strays = 3, .seed = seed};
    if (rng.uniform() < kLightHandShare) c.fill.pencil = rng.uniform(kLightHand[0], kLightHand[1]);

    c.on_paper = school_print_on_paper(rng);

    const auto form = installed_form(form_id);
    const int marks = form ? static_cast<int>((*form)->template_.marks.size()) : 0;
    const std::size_t worn = marks > 4 ? rng.below(kMostWornMarks) : 0;
    for (std::size_t k = 0; k < worn; ++k)
        c.worn_marks[k] = {.index = 1 + static_cast<int>(rng.below(static_cast<std::size_t>(marks - 2))),
                           .kept = rng.uniform(kWornMarkInk[0], kWornMarkInk[1]),
                           .smeared = rng.uniform() < 0.5};
    c.handwriting = static_cast<int>(rng.below(3));
    c.pencil_beside = static_cast<int>(rng.below(3));
    c.specks_per_million = rng.uniform(kSpecks[0], kSpecks[1]);

    c.scan.dpi = dpi;
    c.scan.rotation_deg = rng.uniform(-kTurn, kTurn);
    c.scan.scale_across = 1.0 + rng.uniform(-kScannerScale, kScannerScale);
    c.scan.scale_along = 1.0 + rng.uniform(-kScannerScale, kScannerScale);
    c.scan.keystone = rng.uniform(-kKeystone, kKeystone);
    c.scan.shift_x = rng.uniform(-15.0, 15.0);
    c.scan.shift_y = rng.uniform(-15.0, 15.0);
    c.scan.blur_sigma = rng.uniform(kScanBlur[0], kScanBlur[1]);
    c.scan.noise_sigma = rng.uniform(kScanNoise[0], kScanNoise[1]);
    c.scan.jpeg_quality = kJpegQuality[0] + static_cast<int>(rng.below(kJpegQuality[1] - kJpegQuality[0] + 1));
    return c;
}

}  // namespace kavrin::kit

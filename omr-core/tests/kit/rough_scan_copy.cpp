// A varied copy (see varied_copy.cpp) scanned more roughly than the kit's
// other conditions draw: real school scanners feed sheets askew by two
// degrees and more, their cheap optics blur more, and a scan saved small
// keeps less of the JPEG quality. Each roughness is its own draw, so a page
// that fails under one is made again from its form, resolution and seed
// alone, with the rest of the page as varied_copy drew it.

#include "own_sheet_kit.hpp"
#include "sheet_kit_internal.hpp"

namespace kavrin::kit {

namespace {

// A sheet fed askew: the turn's size, degrees, either way; beyond the
// varied copy's one degree.
constexpr double kAskewTurn[2] = {1.0, 3.0};
// Soft optics, sigma in page pixels, beyond the varied copy's 1.4.
constexpr double kSoftBlur[2] = {1.2, 2.2};
// A scan saved small: JPEG quality below the varied copy's 40.
constexpr int kLowJpegQuality[2] = {20, 45};

}  // namespace

OwnSheetCase askew_copy(std::string_view form_id, int dpi, std::uint64_t seed) {
    OwnSheetCase c = varied_copy(form_id, dpi, seed);
    detail::Rng rng(detail::hash_combine(seed, 0x7A71));
    const double turn = rng.uniform(kAskewTurn[0], kAskewTurn[1]);
    c.scan.rotation_deg = rng.uniform() < 0.5 ? -turn : turn;
    return c;
}

OwnSheetCase soft_small_scan_copy(std::string_view form_id, int dpi, std::uint64_t seed) {
    OwnSheetCase c = varied_copy(form_id, dpi, seed);
    detail::Rng rng(detail::hash_combine(seed, 0x7A81));
    c.scan.blur_sigma = rng.uniform(kSoftBlur[0], kSoftBlur[1]);
    c.scan.jpeg_quality =
        kLowJpegQuality[0] + static_cast<int>(rng.below(kLowJpegQuality[1] - kLowJpegQuality[0] + 1));
    return c;
}

}  // namespace kavrin::kit

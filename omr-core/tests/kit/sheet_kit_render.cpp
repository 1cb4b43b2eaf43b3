// Printing a form onto a page. Every element is drawn directly in page pixels
// through the page geometry: each page pixel near an element is mapped back to
// reference pixels and its coverage taken from the element's signed distance
// (one page pixel of edge ramp, a box filter's worth of anti-aliasing) or, for
// the letters, from a 4 x 4 grid of samples. Only the pixels near an element
// are visited, which keeps a 300 dpi page well under a second.
//
// Order: timing bars, rings, letters, then the pencil marks on top.

#include <cmath>

#include "sheet_kit_internal.hpp"

namespace kavrin::kit {

namespace {

using detail::Ink;
using detail::RefBox;

// Printer black of the timing bars.
constexpr Ink kMarkInk{18, 18, 20};
// Light pink of the rings: about 80 of ink in gray, under 20 on the red channel
// (drop-out ink, as the reader measures fill on red only).
constexpr Ink kRingInk{238, 140, 172};
// Width of a printed ring's line, reference pixels.
constexpr double kRingLine = 2.5;
// Dark ink of the option letters that some publishers print inside the rings.
constexpr Ink kLetterInk{50, 50, 60};
// Height of a letter's body as a share of the bubble radius.
constexpr double kLetterBody = 0.8;
// Samples per page pixel side for letters, whose cells are only a few pixels.
constexpr int kLetterSamples = 4;
// Edge ramp of printed elements, reference pixels (crisp print).
constexpr double kPrintEdge = 1.0;

void print_bars(RgbImage& page, const PageGeometry& g, const omr::Template& tmpl) {
    const double hw = kMarkBarWidth / 2.0;
    const double hh = kMarkBarHeight / 2.0;
    for (const omr::Mark& mark : tmpl.marks) {
        const double cx = mark.x, cy = mark.y;
        detail::paint_sdf(
            page, g, RefBox{cx - hw, cy - hh, cx + hw, cy + hh}, kPrintEdge,
            [&](double x, double y) { return detail::sdf_rect(x, y, cx, cy, hw, hh); },
            [](std::uint32_t, std::uint32_t) { return kMarkInk; });
    }
}

void print_rings(RgbImage& page, const PageGeometry& g, const omr::Template& tmpl) {
    const double r = tmpl.radius;
    const double half_line = kRingLine / 2.0;
    for (const omr::Field& field : tmpl.fields) {
        for (const omr::Bubble& bubble : field.bubbles) {
            const double cx = bubble.x, cy = bubble.y;
            const double reach = r + half_line;
            detail::paint_sdf(
                page, g, RefBox{cx - reach, cy - reach, cx + reach, cy + reach}, kPrintEdge,
                [&](double x, double y) { return std::abs(std::hypot(x - cx, y - cy) - r) - half_line; },
                [](std::uint32_t, std::uint32_t) { return kRingInk; });
        }
    }
}

void print_letters(RgbImage& page, const PageGeometry& g, const omr::Template& tmpl) {
    const double cell = kLetterBody * tmpl.radius / detail::kGlyphBodyRows;
    const double half_cols = detail::kGlyphColumns / 2.0;
    const double half_rows = detail::kGlyphBodyRows / 2.0;
    for (const omr::Field& field : tmpl.fields) {
        for (const omr::Bubble& bubble : field.bubbles) {
            const std::uint64_t value = omr::value_index(field, bubble);
            if (value >= field.values.size()) continue;
            const detail::Glyph* glyph = detail::find_glyph(field.values[value]);
            if (glyph == nullptr) continue;
            const double cx = bubble.x, cy = bubble.y;
            // Rows -3 .. 8: accents above, cedilla below.
            const RefBox box{cx - half_cols * cell, cy - (half_rows + 3) * cell, cx + half_cols * cell,
                             cy + (half_rows + 2) * cell};
            detail::paint_sampled(
                page, g, box, kLetterSamples,
                [&](double x, double y) {
                    const auto col = static_cast<int>(std::floor((x - cx) / cell + half_cols));
                    const auto row = static_cast<int>(std::floor((y - cy) / cell + half_rows));
                    return detail::glyph_cell(*glyph, col, row);
                },
                kLetterInk);
        }
    }
}

}  // namespace

RgbImage render_sheet(const omr::FormPackage& form, const SheetFill& fill, const RenderOptions& options) {
    const PageGeometry& g = options.geometry;
    RgbImage page(g.width, g.height, 255);
    const omr::Template& tmpl = form.template_;
    print_bars(page, g, tmpl);
    print_rings(page, g, tmpl);
    if (options.letters_in_rings) print_letters(page, g, tmpl);
    for (const FillMark& mark : fill.marks) detail::draw_mark(page, g, tmpl, mark, fill.seed, fill.pencil);
    return page;
}

}  // namespace kavrin::kit

// The geometric part of a scan: the affine map from the reference page to the
// delivered page. Steps, in order: scale to the output resolution (pixel
// centres stay pixel centres, so a reference point p lands at
// (p + 0.5) * k - 0.5), rotation about the centre of the scaled page, shift,
// crop of whole rows at the top and bottom between two timing bars, and the
// 180-degree turn. The renderer draws through this map and the truth is read
// off it, so both agree by construction.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "sheet_kit_internal.hpp"

namespace kavrin::kit {

namespace {

// Highest output resolution the kit draws (dpi); beyond it a page is no longer a scan we test.
constexpr int kMaxDpi = 1200;
// A cut needs this much blank paper (page pixels) between the bars it falls between.
constexpr double kMinCutGap = 4.0;

struct Extent {
    double top = 0.0;
    double bottom = 0.0;
};

// Vertical extent on the page of the bar of timing mark `mark`.
Extent bar_extent(const PageGeometry& geometry, const omr::Mark& mark) {
    const double hw = kMarkBarWidth / 2.0;
    const double hh = kMarkBarHeight / 2.0;
    Extent extent{1e300, -1e300};
    for (const double dx : {-hw, hw}) {
        for (const double dy : {-hh, hh}) {
            const Point p = to_page(geometry, {mark.x + dx, mark.y + dy});
            extent.top = std::min(extent.top, p.y);
            extent.bottom = std::max(extent.bottom, p.y);
        }
    }
    return extent;
}

// The row at which to cut, halfway through the paper between the bars of `above` and `below`.
Result<long> cut_row(const PageGeometry& geometry, const omr::Mark& above, const omr::Mark& below) {
    const Extent upper = bar_extent(geometry, above);
    const Extent lower = bar_extent(geometry, below);
    if (lower.top - upper.bottom < kMinCutGap) return Error("timing marks too close together to crop between them");
    return std::lround((upper.bottom + lower.top) / 2.0);
}

}  // namespace

Point to_page(const PageGeometry& g, Point ref) {
    return {g.a11 * ref.x + g.a12 * ref.y + g.bx, g.a21 * ref.x + g.a22 * ref.y + g.by};
}

Point to_reference(const PageGeometry& g, Point page) {
    const double det = g.a11 * g.a22 - g.a12 * g.a21;
    const double x = page.x - g.bx;
    const double y = page.y - g.by;
    return {(g.a22 * x - g.a12 * y) / det, (-g.a21 * x + g.a11 * y) / det};
}

Result<PageGeometry> page_geometry(const omr::Template& tmpl, const Degrade& degrade) {
    if (degrade.dpi <= 0 || degrade.dpi > kMaxDpi) return Error("output resolution out of range");
    if (tmpl.ref_width == 0 || tmpl.ref_height == 0) return Error("template without a reference page");
    const double k = static_cast<double>(degrade.dpi) / kRefDpi;
    const long width = std::lround(static_cast<double>(tmpl.ref_width) * k);
    const long full_height = std::lround(static_cast<double>(tmpl.ref_height) * k);
    if (width <= 0 || full_height <= 0) return Error("output page is empty");

    const double angle = degrade.rotation_deg * std::numbers::pi / 180.0;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double centre_x = (static_cast<double>(width) - 1.0) / 2.0;
    const double centre_y = (static_cast<double>(full_height) - 1.0) / 2.0;
    // Scaled point minus the centre, before rotation: k * p + q.
    const double qx = 0.5 * k - 0.5 - centre_x;
    const double qy = 0.5 * k - 0.5 - centre_y;

    PageGeometry g;
    g.a11 = k * c;
    g.a12 = -k * s;
    g.a21 = k * s;
    g.a22 = k * c;
    g.bx = c * qx - s * qy + centre_x + degrade.shift_x;
    g.by = s * qx + c * qy + centre_y + degrade.shift_y;
    g.width = static_cast<std::uint32_t>(width);
    g.height = static_cast<std::uint32_t>(full_height);
    g.scale = k;

    const auto& marks = tmpl.marks;
    const long top = degrade.crop_top_marks;
    const long bottom = degrade.crop_bottom_marks;
    if (top < 0 || bottom < 0) return Error("negative crop");
    if (top + bottom > 0 && top + bottom + 2 > static_cast<long>(marks.size()))
        return Error("crop would leave fewer than two timing marks");
    long height = full_height;
    if (top > 0) {
        auto row = cut_row(g, marks[static_cast<std::size_t>(top - 1)], marks[static_cast<std::size_t>(top)]);
        if (!row) return row.error();
        if (*row <= 0 || *row >= height) return Error("top crop falls outside the page");
        g.by -= static_cast<double>(*row);
        height -= *row;
        g.cut_top_rows = static_cast<std::uint32_t>(*row);
    }
    if (bottom > 0) {
        const std::size_t first_cut = marks.size() - static_cast<std::size_t>(bottom);
        auto row = cut_row(g, marks[first_cut - 1], marks[first_cut]);
        if (!row) return row.error();
        if (*row <= 0 || *row >= height) return Error("bottom crop falls outside the page");
        g.cut_bottom_rows = static_cast<std::uint32_t>(height - *row);
        height = *row;
    }
    g.height = static_cast<std::uint32_t>(height);

    if (degrade.turn_180) {
        // (x, y) -> (W - 1 - x, H - 1 - y), folded into the map.
        g.a11 = -g.a11;
        g.a12 = -g.a12;
        g.a21 = -g.a21;
        g.a22 = -g.a22;
        g.bx = static_cast<double>(g.width) - 1.0 - g.bx;
        g.by = static_cast<double>(g.height) - 1.0 - g.by;
        g.turned = true;
    }
    return g;
}

namespace detail {

PixelSpan page_span(const PageGeometry& geometry, const RefBox& box, double margin_px) {
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (const double x : {box.x0, box.x1}) {
        for (const double y : {box.y0, box.y1}) {
            const Point p = to_page(geometry, {x, y});
            x0 = std::min(x0, p.x);
            x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y);
            y1 = std::max(y1, p.y);
        }
    }
    PixelSpan span;
    const double max_x = static_cast<double>(geometry.width) - 1.0;
    const double max_y = static_cast<double>(geometry.height) - 1.0;
    span.x0 = std::lround(std::clamp(std::floor(x0 - margin_px), 0.0, max_x + 1.0));
    span.y0 = std::lround(std::clamp(std::floor(y0 - margin_px), 0.0, max_y + 1.0));
    span.x1 = std::lround(std::clamp(std::ceil(x1 + margin_px), -1.0, max_x));
    span.y1 = std::lround(std::clamp(std::ceil(y1 + margin_px), -1.0, max_y));
    return span;
}

}  // namespace detail

}  // namespace kavrin::kit

#pragma once
// Small pages, templates and mark columns drawn in code for the alignment and
// identification tests.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/image.hpp"
#include "omr/alignment.hpp"
#include "omr/form_package.hpp"
#include "omr/image_ops.hpp"
#include "omr/timing_marks.hpp"

namespace kavrin::omr::testing {

// A mark box of the given inclusive bounds.
inline MarkBox box(std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1) {
    return {x0, y0, x1, y1, (x1 - x0 + 1) * (y1 - y0 + 1)};
}

// A mark 21 x 11 pixels whose centre is (cx, cy); cx and cy must be whole or
// half pixels (a half pixel makes the box one pixel wider or taller).
inline MarkBox mark_at(float cx, float cy) {
    const auto x0 = static_cast<std::uint32_t>(std::floor(cx - 10.0f));
    const auto x1 = static_cast<std::uint32_t>(std::ceil(cx + 10.0f));
    const auto y0 = static_cast<std::uint32_t>(std::floor(cy - 5.0f));
    const auto y1 = static_cast<std::uint32_t>(std::ceil(cy + 5.0f));
    return box(x0, y0, x1, y1);
}

// A mark column with the given centres; pitch and line are given, not fitted.
inline TimingColumn column(const std::vector<float>& ys, float x, float pitch, float intercept, float slope) {
    TimingColumn timing;
    for (float y : ys) timing.marks.push_back(mark_at(x, y));
    timing.pitch = pitch;
    timing.intercept = intercept;
    timing.slope = slope;
    return timing;
}

// first, first + step, ... (count values).
inline std::vector<float> ladder(float first, float step, std::size_t count) {
    std::vector<float> ys;
    for (std::size_t k = 0; k < count; ++k) ys.push_back(first + step * static_cast<float>(k));
    return ys;
}

inline Template make_template(std::uint32_t ref_width, std::uint32_t ref_height, float mark_x,
                              const std::vector<float>& mark_ys, float radius = 10.0f) {
    Template tmpl;
    tmpl.id = "t";
    tmpl.ref_width = ref_width;
    tmpl.ref_height = ref_height;
    tmpl.radius = radius;
    for (float y : mark_ys) tmpl.marks.push_back({mark_x, y});
    return tmpl;
}

// A "choice" field with one bubble per given centre, in one row.
inline Field field_of(std::string name, const std::vector<std::pair<float, float>>& centres) {
    Field field;
    field.name = std::move(name);
    field.kind = FieldKind::Choice;
    field.rows = 1;
    field.cols = centres.size();
    for (std::size_t i = 0; i < centres.size(); ++i) {
        field.values.push_back(std::to_string(i));
        field.bubbles.push_back({0, i, centres[i].first, centres[i].second, 0.0f});
    }
    return field;
}

// Sets every pixel whose distance from (cx, cy) lies within `half_width` of
// `radius` to the gray value `gray`: a printed bubble outline.
inline void draw_outline(RgbImage& page, float cx, float cy, float radius, float half_width, std::uint8_t gray = 0) {
    const float reach = radius + half_width + 1.0f;
    const auto lo = [](float v) { return static_cast<std::uint32_t>(std::max(0.0f, std::floor(v))); };
    const std::uint32_t x_end = std::min(page.width, static_cast<std::uint32_t>(std::max(0.0f, cx + reach + 1.0f)));
    const std::uint32_t y_end = std::min(page.height, static_cast<std::uint32_t>(std::max(0.0f, cy + reach + 1.0f)));
    for (std::uint32_t y = lo(cy - reach); y < y_end; ++y) {
        for (std::uint32_t x = lo(cx - reach); x < x_end; ++x) {
            const float dx = static_cast<float>(x) - cx;
            const float dy = static_cast<float>(y) - cy;
            if (std::fabs(std::sqrt(dx * dx + dy * dy) - radius) <= half_width) {
                std::uint8_t* p = page.at(x, y);
                p[0] = p[1] = p[2] = gray;
            }
        }
    }
}

inline void fill_rect(RgbImage& page, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1,
                      std::uint8_t gray = 0) {
    for (std::uint32_t y = y0; y <= y1 && y < page.height; ++y)
        for (std::uint32_t x = x0; x <= x1 && x < page.width; ++x) {
            std::uint8_t* p = page.at(x, y);
            p[0] = p[1] = p[2] = gray;
        }
}

// A prepared scan of the page with a given mark column (no detection).
inline PreparedScan scan_with(const RgbImage& page, TimingColumn timing) {
    ByteMap ink = to_gray(page.view());
    for (std::uint8_t& b : ink.bytes) b = static_cast<std::uint8_t>(255 - b);
    return PreparedScan{std::move(ink), std::move(timing), page.view()};
}

// A prepared scan of a blank page of the given size with a given mark column;
// only the page size is taken from `rgb` (no pixels are read).
inline PreparedScan blank_scan(std::uint32_t width, std::uint32_t height, TimingColumn timing) {
    return PreparedScan{ByteMap(width, height, 0), std::move(timing), RgbView{nullptr, width, height}};
}

}  // namespace kavrin::omr::testing

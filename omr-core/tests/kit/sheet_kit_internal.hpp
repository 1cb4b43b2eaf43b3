#pragma once
// Pieces shared by the kit's source files: seeded random numbers, the painter
// that draws shapes through the page geometry, the small bitmap font and the
// drawing of pencil marks.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "sheet_kit.hpp"

namespace kavrin::kit::detail {

// ---------------------------------------------------------------- random numbers

// SplitMix64: a fixed, portable generator, so that seeds mean the same page everywhere.
inline std::uint64_t mix64(std::uint64_t value) {
    value += 0x9E3779B97F4A7C15ull;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
    return value ^ (value >> 31);
}

inline std::uint64_t hash_combine(std::uint64_t seed, std::uint64_t value) { return mix64(seed ^ mix64(value)); }

class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(mix64(seed)) {}
    std::uint64_t next() {
        state_ += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1).
    double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    // Uniform in [lo, hi).
    double uniform(double lo, double hi) { return lo + (hi - lo) * uniform(); }
    // Uniform integer in [0, n); n must be above 0.
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }

private:
    std::uint64_t state_;
};

// ---------------------------------------------------------------- painting

struct Ink {
    double r = 0.0, g = 0.0, b = 0.0;
};

// Printed and pencil inks darken the paper: each channel is multiplied by the
// ink's transmission, weighted by coverage (0 .. 1).
inline void blend(std::uint8_t* pixel, const Ink& ink, double coverage) {
    if (coverage <= 0.0) return;
    const double a = std::min(coverage, 1.0);
    const double channels[3] = {ink.r, ink.g, ink.b};
    for (int c = 0; c < 3; ++c) {
        const double transmission = 1.0 - a * (1.0 - std::clamp(channels[c], 0.0, 255.0) / 255.0);
        pixel[c] = static_cast<std::uint8_t>(std::lround(static_cast<double>(pixel[c]) * transmission));
    }
}

// An axis-aligned box in reference pixels.
struct RefBox {
    double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
};

// The page pixels whose centres may be touched by a shape inside `box`,
// clipped to the page; empty when x0 > x1 or y0 > y1.
struct PixelSpan {
    long x0 = 0, y0 = 0, x1 = -1, y1 = -1;
};
PixelSpan page_span(const PageGeometry& geometry, const RefBox& box, double margin_px);

// Draws a shape given by its signed distance in reference pixels (negative
// inside) with an edge ramp `edge_ref` reference pixels wide (at least one
// page pixel). `ink_at(px, py)` gives the ink at a pixel of the upright page.
template <class Sdf, class InkAt>
void paint_sdf(RgbImage& page, const PageGeometry& geometry, const RefBox& box, double edge_ref, Sdf sdf,
               InkAt ink_at) {
    const double edge_px = std::max(1.0, edge_ref * geometry.scale);
    const PixelSpan span = page_span(geometry, box, edge_px + 1.0);
    for (long py = span.y0; py <= span.y1; ++py) {
        for (long px = span.x0; px <= span.x1; ++px) {
            const Point ref = to_reference(geometry, {static_cast<double>(px), static_cast<double>(py)});
            const double distance_px = sdf(ref.x, ref.y) * geometry.scale;
            const double coverage = std::clamp(0.5 - distance_px / edge_px, 0.0, 1.0);
            if (coverage <= 0.0) continue;
            const auto x = static_cast<std::uint32_t>(px);
            const auto y = static_cast<std::uint32_t>(py);
            // Grain belongs to the paper: a turned page shows the same grain turned.
            const std::uint32_t paper_x = geometry.turned ? geometry.width - 1 - x : x;
            const std::uint32_t paper_y = geometry.turned ? geometry.height - 1 - y : y;
            blend(page.at(x, y), ink_at(paper_x, paper_y), coverage);
        }
    }
}

// Draws a shape given by an inside test in reference pixels, with the coverage
// of each page pixel estimated from an n x n grid of samples.
template <class Inside>
void paint_sampled(RgbImage& page, const PageGeometry& geometry, const RefBox& box, int samples, Inside inside,
                   const Ink& ink) {
    const PixelSpan span = page_span(geometry, box, 1.0);
    const double step = 1.0 / samples;
    for (long py = span.y0; py <= span.y1; ++py) {
        for (long px = span.x0; px <= span.x1; ++px) {
            int hits = 0;
            for (int j = 0; j < samples; ++j) {
                for (int i = 0; i < samples; ++i) {
                    const Point p{static_cast<double>(px) - 0.5 + (i + 0.5) * step,
                                  static_cast<double>(py) - 0.5 + (j + 0.5) * step};
                    const Point ref = to_reference(geometry, p);
                    if (inside(ref.x, ref.y)) ++hits;
                }
            }
            if (hits == 0) continue;
            blend(page.at(static_cast<std::uint32_t>(px), static_cast<std::uint32_t>(py)), ink,
                  static_cast<double>(hits) / (samples * samples));
        }
    }
}

// Signed distances of basic shapes, reference pixels.
inline double sdf_circle(double x, double y, double cx, double cy, double r) { return std::hypot(x - cx, y - cy) - r; }

inline double sdf_rect(double x, double y, double cx, double cy, double half_w, double half_h) {
    const double qx = std::abs(x - cx) - half_w;
    const double qy = std::abs(y - cy) - half_h;
    return std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0);
}

inline double sdf_capsule(double x, double y, double ax, double ay, double bx, double by, double half_width) {
    const double px = x - ax, py = y - ay, dx = bx - ax, dy = by - ay;
    const double length2 = dx * dx + dy * dy;
    const double t = length2 > 0.0 ? std::clamp((px * dx + py * dy) / length2, 0.0, 1.0) : 0.0;
    return std::hypot(px - t * dx, py - t * dy) - half_width;
}

// ---------------------------------------------------------------- font

// A 5 x 7 bitmap glyph with rows for accents: rows -3 .. -1 above the body and
// 7 .. 8 below it (cedilla).
inline constexpr int kGlyphColumns = 5;
inline constexpr int kGlyphBodyRows = 7;

struct Glyph {
    std::array<std::string_view, kGlyphBodyRows> body{};
    std::array<std::string_view, 3> above{};  // rows -3, -2, -1
    std::array<std::string_view, 2> below{};  // rows 7, 8
};

// The glyph of a one-character value (digits, A..Z, the Turkish letters), or
// none for any other text.
const Glyph* find_glyph(std::string_view value);

// Whether cell (col, row) of the glyph is inked; rows from -3 to 8.
bool glyph_cell(const Glyph& glyph, int col, int row);

// ---------------------------------------------------------------- pencil marks

// Draws one filled mark of a fill at its bubble, full marks in the fill's `pencil`.
void draw_mark(RgbImage& page, const PageGeometry& geometry, const omr::Template& tmpl, const FillMark& mark,
               std::uint64_t seed, double pencil);

// Where a stray mark beside bubble `bubble` of `field` goes: the middle of the
// gap diagonally below and to the right, clear of every ring of the grid.
Point stray_anchor(const omr::Template& tmpl, std::size_t field, std::size_t bubble);

// Per-pixel pencil grain in [-1, 1], a fixed function of the page pixel and seed.
inline double grain(std::uint64_t seed, std::uint32_t x, std::uint32_t y) {
    const std::uint64_t h = hash_combine(seed, (static_cast<std::uint64_t>(y) << 32) | x);
    return static_cast<double>(h >> 11) * 0x1.0p-52 - 1.0;
}

}  // namespace kavrin::kit::detail

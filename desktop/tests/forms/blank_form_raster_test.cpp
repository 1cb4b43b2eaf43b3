// The printed sheets against their templates: each drawing is rendered at
// 300 dpi by librsvg, as a printer driver would, and the marks and rings are
// measured on the pixels, so that what is checked is what prints, not what the
// drawing code meant.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "forms/blank_form.hpp"
#include "forms/builtin_packages.hpp"
#include "omr/form_package.hpp"
#include "omr/image_ops.hpp"
#include "omr/timing_marks.hpp"
#include "svg_raster.hpp"
#include "builtin_test_packages.hpp"

namespace kavrin::forms {
namespace {

// The drawing's coordinates are continuous; the centre of pixel i lies at i + 0.5.
constexpr double kPixelCentre = 0.5;
// Drawn and template centres agree within this (pixels).
constexpr double kTolerance = 1.0;

const omr::FormPackage& builtin(std::string_view id) { return test::builtin_package(id); }

struct Measured {
    double x = 0.0;
    double y = 0.0;
    double weight = 0.0;
};

// Ink of the pink print in the green channel, with the faint row shading
// (under 10) left out.
double ring_ink(RgbView page, std::uint32_t x, std::uint32_t y) {
    const double ink = 255.0 - page.at(x, y)[1];
    return ink > 20.0 ? ink : 0.0;
}

// The centre of the ring of radius `r` near (x, y): the ink-weighted centroid
// of the annulus around the current estimate, repeated until it settles. The
// label inside the ring and everything outside lie beyond the annulus.
Measured ring_centre(RgbView page, double x, double y, double r) {
    constexpr double kBand = 2.5;  // half-width of the annulus, pixels
    constexpr int kRounds = 8;
    Measured m{x, y, 0.0};
    for (int round = 0; round < kRounds; ++round) {
        double sx = 0, sy = 0, sw = 0;
        const int x0 = static_cast<int>(m.x - r - kBand - 1), x1 = static_cast<int>(m.x + r + kBand + 1);
        const int y0 = static_cast<int>(m.y - r - kBand - 1), y1 = static_cast<int>(m.y + r + kBand + 1);
        for (int py = y0; py <= y1; ++py)
            for (int px = x0; px <= x1; ++px) {
                if (px < 0 || py < 0 || px >= static_cast<int>(page.width) || py >= static_cast<int>(page.height)) continue;
                const double cx = px + kPixelCentre, cy = py + kPixelCentre;
                const double d = std::hypot(cx - m.x, cy - m.y);
                if (std::abs(d - r) > kBand) continue;
                const double w = ring_ink(page, static_cast<std::uint32_t>(px), static_cast<std::uint32_t>(py));
                sx += w * cx;
                sy += w * cy;
                sw += w;
            }
        if (sw == 0) return {x, y, 0.0};
        m = {sx / sw, sy / sw, sw};
    }
    return m;
}

class BlankFormRaster : public ::testing::TestWithParam<const char*> {
protected:
    static RgbImage render(const char* id) {
        auto svg = blank_form_svg(id);
        EXPECT_TRUE(svg);
        auto image = builtin_forms::rasterise_svg(svg.value(), builtin_forms::a4_pixels(300));
        EXPECT_TRUE(image) << (image ? "" : image.error().full());
        return image ? std::move(image).value() : RgbImage();
    }
};

TEST_P(BlankFormRaster, TheReaderFindsEveryMarkWhereTheTemplateHasIt) {
    const omr::FormPackage& package = builtin(GetParam());
    const RgbImage page = render(GetParam());
    ASSERT_EQ(page.width, package.template_.ref_width);
    ASSERT_EQ(page.height, package.template_.ref_height);
    auto column = omr::detect_timing_marks(page.view());
    ASSERT_TRUE(column) << column.error().full();
    const auto& marks = package.template_.marks;
    ASSERT_EQ(column->marks.size(), marks.size());
    for (std::size_t k = 0; k < marks.size(); ++k) {
        const omr::PointF found = column->marks[k].centre();
        EXPECT_NEAR(found.x + kPixelCentre, marks[k].x, kTolerance) << "mark " << k;
        EXPECT_NEAR(found.y + kPixelCentre, marks[k].y, kTolerance) << "mark " << k;
    }
}

TEST_P(BlankFormRaster, EveryBubbleIsCentredOnAPrintedRing) {
    const omr::FormPackage& package = builtin(GetParam());
    const RgbImage page = render(GetParam());
    // The drawn ring is one pixel smaller than the template's radius.
    const double ring_radius = package.template_.radius - 1.0;
    for (const omr::Field& field : package.template_.fields)
        for (const omr::Bubble& b : field.bubbles) {
            const Measured m = ring_centre(page.view(), b.x, b.y, ring_radius);
            ASSERT_GT(m.weight, 0.0) << field.name << " no ring at " << b.x << "," << b.y;
            EXPECT_NEAR(m.x, b.x, kTolerance) << field.name << " row " << b.row << " col " << b.col;
            EXPECT_NEAR(m.y, b.y, kTolerance) << field.name << " row " << b.row << " col " << b.col;
        }
}

INSTANTIATE_TEST_SUITE_P(OwnSheets, BlankFormRaster, ::testing::Values("kavrin-160", "kavrin-40", "kavrin-20"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                             std::string name = param.param;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

}  // namespace
}  // namespace kavrin::forms

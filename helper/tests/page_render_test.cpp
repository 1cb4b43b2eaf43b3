#include "page_render.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace kavrin::pdf {
namespace {

TEST(PdfPageRender, DestinationWidthIs300DpiOfThePageWidth) {
    const struct {
        std::string name;
        float points;
        std::uint32_t pixels;
    } cases[] = {
        {"A4", 595.276f, 2480},
        {"US Letter", 612.0f, 2550},
        {"A3", 841.89f, 3508},
        {"one pixel", 0.24f, 1},
        {"under half a pixel", 0.1f, 0},
        {"zero", 0.0f, 0},
        {"negative", -595.0f, 0},
        {"not a number", std::numeric_limits<float>::quiet_NaN(), 0},
        {"infinite", std::numeric_limits<float>::infinity(), 4294967295u},
    };
    for (const auto& c : cases) EXPECT_EQ(destination_width(c.points), c.pixels) << c.name;
}

TEST(PdfPageRender, RenderSizeKeepsProportionsAndRefusesAbsurdPages) {
    const struct {
        std::string name;
        double width, height;
        std::optional<RenderSize> size;
        std::string error;
    } cases[] = {
        {"A4 portrait", 595.276, 841.89, RenderSize{2480, 3507}, ""},
        {"A4 landscape", 841.89, 595.276, RenderSize{3508, 2480}, ""},
        {"US Letter", 612, 792, RenderSize{2550, 3300}, ""},
        {"no width", 0, 792, std::nullopt, "cannot encode an empty image as JPEG"},
        {"no height", 612, 0, std::nullopt, "cannot encode an empty image as JPEG"},
        {"a hair of height", 612, 0.01, std::nullopt, "cannot encode an empty image as JPEG"},
        {"wider than a JPEG", 20000, 10, std::nullopt, "image too large for JPEG: 83333x42"},
        {"higher than a JPEG", 10, 20000, std::nullopt, "image too large for JPEG: 42x84000"},
        {"a hostile box", 1e30, 1e30, std::nullopt, "image too large for JPEG: 4294967295x4294967295"},
        {"the largest PDF page", 14400, 14400, std::nullopt, "page too large to render: 60000x60000 pixels"},
        {"exactly the pixel cap", 2400, 2400, RenderSize{10000, 10000}, ""},
        {"one pixel row over the cap", 2400, 2400.24, std::nullopt, "page too large to render: 10000x10001 pixels"},
    };
    for (const auto& c : cases) {
        const Result<RenderSize> size = render_size(c.width, c.height);
        if (c.size) {
            ASSERT_TRUE(size.ok()) << c.name << ": " << size.error().full();
            EXPECT_EQ(*size, *c.size) << c.name;
        } else {
            ASSERT_FALSE(size.ok()) << c.name;
            EXPECT_EQ(size.error().full(), c.error) << c.name;
        }
    }
}

}  // namespace
}  // namespace kavrin::pdf

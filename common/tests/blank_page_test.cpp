/*
 * Tests is_blank_page on generated RGB images. The cases are single pixels around the darkness
 * threshold, empty images, a centred black square on an A4-sized page, dark-sample counts right at
 * the limit, and dark pixels that fall between samples or in the margins. The helpers mirror the
 * grid the tests assume: a margin of a 33rd of each side and a sample every third pixel. A freshly
 * made RgbImage must count as light, since the page with no square is expected blank.
 */
#include "common/blank_page.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace kavrin {
namespace {

struct Gray {
    std::uint8_t r, g, b;
};

RgbImage filled(std::uint32_t width, std::uint32_t height, Gray colour) {
    RgbImage image(width, height);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* p = image.at(x, y);
            p[0] = colour.r;
            p[1] = colour.g;
            p[2] = colour.b;
        }
    }
    return image;
}

void paint_square(RgbImage& image, std::uint32_t side) {
    // Centres the square. `side` must not exceed either dimension.
    const std::uint32_t x0 = (image.width - side) / 2;
    const std::uint32_t y0 = (image.height - side) / 2;
    for (std::uint32_t y = y0; y < y0 + side; ++y) {
        for (std::uint32_t x = x0; x < x0 + side; ++x) {
            std::uint8_t* p = image.at(x, y);
            p[0] = p[1] = p[2] = 0;
        }
    }
}

// Darkens the first `count` sample positions (row by row) of the grid that
// starts at the margins and steps by three pixels.
void darken_samples(RgbImage& image, std::uint64_t count) {
    // The margins use integer division: 2480/33 = 75 and 3508/33 = 106.
    const std::uint32_t mx = image.width / 33;
    const std::uint32_t my = image.height / 33;
    for (std::uint32_t y = my; y < image.height - my && count > 0; y += 3) {
        // Samples run while x < width - margin, stepping by 3. Each darkened sample uses up one of
        // `count`.
        for (std::uint32_t x = mx; x < image.width - mx && count > 0; x += 3, --count) {
            std::uint8_t* p = image.at(x, y);
            p[0] = p[1] = p[2] = 0;
        }
    }
}

TEST(PdfBlankPage, SinglePixelsAndEmptyImages) {
    const struct {
        std::string name;
        std::uint32_t width, height;
        Gray colour;
        bool blank;
    } cases[] = {
        {"white 1x1", 1, 1, {255, 255, 255}, true},
        {"black 1x1", 1, 1, {0, 0, 0}, false},
        {"gray 160 is not dark", 1, 1, {160, 160, 160}, true},
        {"gray 159 is dark", 1, 1, {159, 159, 159}, false},
        // 299 * 255 + 587 * 165 = 173,100 is light although the plain mean (140) is dark
        {"yellowish light", 1, 1, {255, 165, 0}, true},
        // 114 * 255 = 29,070
        {"pure blue is dark", 1, 1, {0, 0, 255}, false},
        {"0x0 has no sample", 0, 0, {0, 0, 0}, false},
        {"width 0", 0, 5, {255, 255, 255}, false},
        {"height 0", 5, 0, {255, 255, 255}, false},
    };
    for (const auto& c : cases) {
        const RgbImage image = filled(c.width, c.height, c.colour);
        EXPECT_EQ(is_blank_page(image.view()), c.blank) << c.name;
    }
}

TEST(PdfBlankPage, A4PageWithASquareInTheMiddle) {
    // 2480 x 3508: margins 75 and 106, 777 x 1099 samples.
    const struct {
        std::uint32_t side;
        bool blank;
    } cases[] = {
        {0, true},
        {100, true},   // 1089 dark samples
        {200, false},  // 4489 dark samples
    };
    // Blank means dark samples stay below 0.3 % of all samples. 1089 of 853,923 is about 0.13 %
    // and 4489 about 0.53 %.
    for (const auto& c : cases) {
        RgbImage image(2480, 3508);
        paint_square(image, c.side);
        EXPECT_EQ(is_blank_page(image.view()), c.blank) << c.side;
    }
}

TEST(PdfBlankPage, ShareOfDarkSamplesAtTheLimit) {
    const struct {
        std::uint32_t width, height;
        std::uint64_t dark;
        bool blank;
    } cases[] = {
        // 853,923 samples: 2561 dark stay below 0.3 %, 2562 do not
        {2480, 3508, 2561, true},
        {2480, 3508, 2562, false},
        // 126 x 78: 40 x 25 = 1000 samples; exactly 0.3 % is not blank
        {126, 78, 2, true},
        {126, 78, 3, false},
    };
    // For 126 x 78, x runs 3..120 in 40 steps and y runs 2..74 in 25 steps. Three dark samples out
    // of 1000 reach 0.3 % exactly, so the limit is strict.
    for (const auto& c : cases) {
        RgbImage image(c.width, c.height);
        darken_samples(image, c.dark);
        EXPECT_EQ(is_blank_page(image.view()), c.blank) << c.width << "x" << c.height << " dark " << c.dark;
    }
}

TEST(PdfBlankPage, PixelsOffTheSampleGridAndInTheMarginsAreNotSeen) {
    RgbImage image(126, 78);
    // Margins are 3 and 2 pixels; every pixel between samples is darkened.
    for (std::uint32_t y = 0; y < image.height; ++y) {
        for (std::uint32_t x = 0; x < image.width; ++x) {
            // Mirrors the sample grid, so every darkened pixel is one the check never reads.
            const bool sampled = x >= 3 && x < 123 && (x - 3) % 3 == 0 && y >= 2 && y < 76 && (y - 2) % 3 == 0;
            if (sampled) continue;
            std::uint8_t* p = image.at(x, y);
            p[0] = p[1] = p[2] = 0;
        }
    }
    EXPECT_TRUE(is_blank_page(image.view()));
}

}  // namespace
}  // namespace kavrin

/*
 * Tests for finding the printed answer rings on a page, and for the single steps that finding
 * rests on. Each whole-page test paints rings, discs or boxes in pink drop-out ink or black onto a
 * white in-memory page, runs detect_printed_bubbles on its view, and checks the boxes it lists,
 * their order and the common radius. The step tests call the size, shape, overlap and spread
 * checks directly with hand-built boxes, at the exact values where each judgement turns. Sizes are
 * in pixels of a page 2480 wide unless a case gives another width.
 */
#include "omr/printed_bubbles.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kavrin::omr {
namespace {

// ---------------------------------------------------------------- drawing

struct Colour {
    std::uint8_t r, g, b;
};
// The pale drop-out ink of printed rings: gray 172.
constexpr Colour kPink{238, 140, 172};
constexpr Colour kBlack{0, 0, 0};

// The full error text every refused page must produce, compared with found.error().full().
const std::string kNoBubbles = "baskılı baloncuk bulunamadı";

// Writes the same colour into the three channels of one pixel.
void put(RgbImage& page, std::uint32_t x, std::uint32_t y, Colour c) {
    std::uint8_t* p = page.at(x, y);
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
}

// A circular ring whose dark pixels fill exactly the box x0 .. x0 + side - 1,
// y0 .. y0 + side - 1, with a line `thickness` pixels wide.
void draw_ring(RgbImage& page, std::uint32_t x0, std::uint32_t y0, std::uint32_t side, Colour c = kPink,
               double thickness = 2.0) {
    // For an even side the centre falls between pixels, e.g. side 40 gives 19.5. The ring is then
    // symmetric in its box, and its dark pixels reach columns 0 and side - 1.
    const double centre = (static_cast<double>(side) - 1.0) / 2.0;
    const double outer = static_cast<double>(side) / 2.0;
    const double inner = outer - thickness;
    for (std::uint32_t y = 0; y < side; ++y) {
        for (std::uint32_t x = 0; x < side; ++x) {
            const double dx = x - centre, dy = y - centre;
            const double d2 = dx * dx + dy * dy;
            // A pixel is dark when its squared distance lies in (inner², outer²]. For side 40 and
            // thickness 2 that is distances above 18 up to 20.
            if (d2 <= outer * outer && d2 > inner * inner) put(page, x0 + x, y0 + y, c);
        }
    }
}

// A disc of pixels within `radius` of (cx, cy).
void draw_disc(RgbImage& page, double cx, double cy, double radius, Colour c = kBlack) {
    // Scans the whole page, so only pixels within the radius are painted wherever the disc lies.
    for (std::uint32_t y = 0; y < page.height; ++y) {
        for (std::uint32_t x = 0; x < page.width; ++x) {
            const double dx = x - cx, dy = y - cy;
            if (dx * dx + dy * dy <= radius * radius) put(page, x, y, c);
        }
    }
}

void fill_box(RgbImage& page, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1,
              Colour c = kBlack) {
    // Both bounds are inclusive: x1 and y1 are painted too.
    for (std::uint32_t y = y0; y <= y1; ++y)
        for (std::uint32_t x = x0; x <= x1; ++x) put(page, x, y, c);
}

MarkBox square(std::uint32_t x0, std::uint32_t y0, std::uint32_t side) {
    // The corners are inclusive, so the box is `side` wide: square(0, 0, 28) ends at 27. Area is
    // left 0 for callers to set.
    return {x0, y0, x0 + side - 1, y0 + side - 1, 0};
}

// ---------------------------------------------------------------- whole pages

TEST(DetectPrintedBubbles, FailsWithoutAHollowRing) {
    struct Case {
        const char* what;
        void (*draw)(RgbImage&);
    };
    const Case cases[] = {
        {"white page", [](RgbImage&) {}},
        {"solid bubbles only", [](RgbImage& p) {
             // Discs of radius 18 have no hollow, so they cannot count as rings.
             draw_disc(p, 400, 100, 18);
             draw_disc(p, 500, 100, 18);
         }},
        {"timing bars only", [](RgbImage& p) {
             // Five dark bars, each 52 by 16 pixels, stacked 40 apart.
             for (std::uint32_t k = 0; k < 5; ++k) fill_box(p, 20, 20 + 40 * k, 71, 35 + 40 * k);
         }},
        {"rings too small for the page", [](RgbImage& p) { draw_ring(p, 400, 50, 20); }},
        {"a square outline", [](RgbImage& p) {
             // A 40-pixel square with 2-pixel sides. Its box is as large as an accepted ring's,
             // yet the page must still fail.
             fill_box(p, 400, 50, 439, 51, kPink);
             fill_box(p, 400, 88, 439, 89, kPink);
             fill_box(p, 400, 50, 401, 89, kPink);
             fill_box(p, 438, 50, 439, 89, kPink);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A white page 2480 wide, so the ring size limits apply at scale 1.
        RgbImage page(2480, 220, 255);
        c.draw(page);
        const Result<PrintedBubbles> found = detect_printed_bubbles(page.view());
        ASSERT_FALSE(found);
        EXPECT_EQ(found.error().full(), kNoBubbles);
    }
}

TEST(DetectPrintedBubbles, AcceptsRingsOfTheSizeOfThePage) {
    struct Case {
        std::uint32_t width;
        std::uint32_t side;
        bool ring;
    };
    // At width 2480, sides 28 to 52 are accepted. At 1240 the limits halve to 14 to 26, so each
    // pair of cases sits on both sides of a bound.
    const Case cases[] = {
        {2480, 27, false}, {2480, 28, true}, {2480, 40, true}, {2480, 52, true}, {2480, 53, false},
        {1240, 13, false}, {1240, 14, true}, {1240, 20, true}, {1240, 26, true}, {1240, 27, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " wide, ring of " + std::to_string(c.side));
        RgbImage page(c.width, 120, 255);
        draw_ring(page, 300, 30, c.side);
        const Result<PrintedBubbles> found = detect_printed_bubbles(page.view());
        ASSERT_EQ(found.ok(), c.ring);
        if (!c.ring) continue;
        ASSERT_EQ(found->boxes.size(), 1u);
        const MarkBox& box = found->boxes[0];
        EXPECT_EQ(box.x0, 300u);
        EXPECT_EQ(box.y0, 30u);
        EXPECT_EQ(box.width(), c.side);
        EXPECT_EQ(box.height(), c.side);
        // The radius is half the side, e.g. side 40 gives 20.
        EXPECT_EQ(found->radius, static_cast<float>(c.side) / 2.0f);
    }
}

TEST(DetectPrintedBubbles, RefusesRingsWithDarkPixelsBeyondTheirCircle) {
    // A 40-pixel ring (radius 20, line 2) with dark squares in the corners of
    // its box, wholly beyond the radius plus 1.5, or one in its middle.
    struct Case {
        const char* what;
        int corners;               // number of corner squares
        std::uint32_t corner_side;
        bool middle;               // a dark letter-sized block in the middle
        bool ring;
    };
    const Case cases[] = {
        {"clean ring", 0, 0, false, true},
        {"a letter in the middle", 0, 0, true, true},
        {"one small speck in a corner", 1, 3, false, true},
        {"four corner squares", 4, 5, false, false},
        {"two corner squares", 2, 5, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RgbImage page(2480, 120, 255);
        const std::uint32_t x0 = 300, y0 = 30, side = 40;
        draw_ring(page, x0, y0, side);
        const std::uint32_t last = side - 1;
        const std::uint32_t s = c.corner_side;
        for (int k = 0; k < c.corners; ++k) {
            // Even k puts the square at the box's left edge, odd k flush with its right edge; k
            // below 2 puts it at the top, else at the bottom. With s = 5 the right squares span x
            // 335 to 339.
            const std::uint32_t cx = (k % 2 == 0) ? x0 : x0 + last - (s - 1);
            const std::uint32_t cy = (k / 2 == 0) ? y0 : y0 + last - (s - 1);
            fill_box(page, cx, cy, cx + s - 1, cy + s - 1);
        }
        // An 8 by 10 block inside the ring's hollow, like a printed letter. The ring must still be
        // accepted.
        if (c.middle) fill_box(page, x0 + 16, y0 + 15, x0 + 23, y0 + 24);
        const Result<PrintedBubbles> found = detect_printed_bubbles(page.view());
        EXPECT_EQ(found.ok(), c.ring);
    }
}

TEST(DetectPrintedBubbles, TakesTheUpperMedianOfTheRingRadii) {
    struct Case {
        const char* what;
        std::vector<std::uint32_t> sides;  // on a page 1240 wide
        float radius;
    };
    // Radii are sorted and the upper median is taken: for four rings 10, 11, 12, 13 that is 12,
    // for three rings 10, 11, 13 it is 11. Drawing order must not matter.
    const Case cases[] = {
        {"radii 10, 11, 12 and 13", {20, 22, 24, 26}, 12.0f},
        {"in another order", {26, 20, 24, 22}, 12.0f},
        {"a single ring", {21}, 10.5f},
        {"odd count", {20, 26, 22}, 11.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RgbImage page(1240, 100, 255);
        // Rings start 60 pixels apart from x 200, so their boxes never touch.
        for (std::size_t i = 0; i < c.sides.size(); ++i)
            draw_ring(page, 200 + 60 * static_cast<std::uint32_t>(i), 30, c.sides[i]);
        const Result<PrintedBubbles> found = detect_printed_bubbles(page.view());
        ASSERT_TRUE(found);
        EXPECT_EQ(found->boxes.size(), c.sides.size());
        EXPECT_EQ(found->radius, c.radius);
    }
}

TEST(DetectPrintedBubbles, ListsRingsInScanOrderThenTheSolidBubblesNotOnARing) {
    // Rings of side 40 (radius 20): solid bubbles are 28 to 52 pixels across.
    RgbImage page(2480, 400, 255);
    // Scan order goes by the top edge: C at y 100, B at 120, A at 200, the filled ring at 250, D
    // at 300.
    draw_ring(page, 900, 200, 40);   // ring A, met third
    draw_ring(page, 600, 120, 40);   // ring B, met second
    draw_ring(page, 1200, 100, 40);  // ring C, met first
    draw_ring(page, 100, 300, 40);   // ring D in the left margin, met last: rings are sought everywhere
    // A ring filled in on the blank copy: its outline is a ring, its filling not another bubble.
    draw_ring(page, 1500, 250, 40);
    // The radius-15 disc stays inside the ring's inner edge at 18. It must not add a second box:
    // the filled ring is listed once, at index 3.
    draw_disc(page, 1519.5, 269.5, 15);
    // Solid bubbles: one met before every ring, one after; one left of 9 % of the width.
    draw_disc(page, 1800, 40, 18);
    draw_disc(page, 2000, 330, 18);
    draw_disc(page, 150, 100, 18);

    const Result<PrintedBubbles> found = detect_printed_bubbles(page.view());
    ASSERT_TRUE(found) << found.error().full();
    std::vector<std::pair<std::uint32_t, std::uint32_t>> corners;
    for (const MarkBox& box : found->boxes) corners.push_back({box.x0, box.y0});
    // Five rings and two solid bubbles.
    ASSERT_EQ(corners.size(), 7u);
    EXPECT_EQ(corners[0], (std::pair<std::uint32_t, std::uint32_t>{1200, 100}));
    EXPECT_EQ(corners[1], (std::pair<std::uint32_t, std::uint32_t>{600, 120}));
    EXPECT_EQ(corners[2], (std::pair<std::uint32_t, std::uint32_t>{900, 200}));
    EXPECT_EQ(corners[3], (std::pair<std::uint32_t, std::uint32_t>{1500, 250}));
    EXPECT_EQ(corners[4], (std::pair<std::uint32_t, std::uint32_t>{100, 300}));
    // The solid ones, measured on the smoothed page, reach one pixel further.
    const auto near = [](std::pair<std::uint32_t, std::uint32_t> got, std::uint32_t x, std::uint32_t y) {
        // True when both corner coordinates are within one pixel of the expected ones.
        return got.first + 1 >= x && got.first <= x + 1 && got.second + 1 >= y && got.second <= y + 1;
    };
    EXPECT_TRUE(near(corners[5], 1782, 22)) << corners[5].first << "," << corners[5].second;
    EXPECT_TRUE(near(corners[6], 1982, 312)) << corners[6].first << "," << corners[6].second;
    // The rings are all 40 across, so the radius is 20.
    EXPECT_EQ(found->radius, 20.0f);
}

// ---------------------------------------------------------------- the steps

TEST(IsRingShape, JudgesSizeProportionsAndFillInUnitsOfThePage) {
    struct Case {
        const char* what;
        MarkBox box;
        float scale;
        bool ring;
    };
    // Returns a copy of the box with its dark-pixel count set.
    const auto with_area = [](MarkBox box, std::uint32_t area) {
        box.area = area;
        return box;
    };
    // At scale 1 both sides must be 28 to 52, differ by at most 8 (40 and 32 pass, 40 and 31
    // fail), and the fill must stay below 60 % of the box: for 1600 pixels, 959 passes and 960
    // fails. Scale 0.5 halves the size limits, and scale 0 refuses everything.
    const Case cases[] = {
        {"28 square", with_area(square(0, 0, 28), 200), 1.0f, true},
        {"27 wide", with_area({0, 0, 26, 27, 200}, 200), 1.0f, false},
        {"27 high", with_area({0, 0, 27, 26, 200}, 200), 1.0f, false},
        {"52 square", with_area(square(0, 0, 52), 400), 1.0f, true},
        {"53 wide", with_area({0, 0, 52, 51, 400}, 400), 1.0f, false},
        {"sides 40 and 32", with_area({0, 0, 39, 31, 300}, 300), 1.0f, true},
        {"sides 40 and 31", with_area({0, 0, 39, 30, 300}, 300), 1.0f, false},
        {"just under 60 % of the box", with_area(square(0, 0, 40), 959), 1.0f, true},
        {"60 % of the box", with_area(square(0, 0, 40), 960), 1.0f, false},
        {"half scale: 14", with_area(square(0, 0, 14), 60), 0.5f, true},
        {"half scale: 26", with_area(square(0, 0, 26), 100), 0.5f, true},
        {"half scale: 27", with_area(square(0, 0, 27), 100), 0.5f, false},
        {"no page", with_area(square(0, 0, 40), 100), 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(is_ring_shape(c.box, c.scale), c.ring);
    }
}

TEST(IsSolidBubble, JudgesSizeProportionsAndFillAgainstTheDiameter) {
    // Radius 20: diameter 40, sides 28 to 52, sides differing by less than 12.
    struct Case {
        const char* what;
        MarkBox box;
        bool solid;
    };
    // With radius 20, sides must be 28 to 52 and differ by less than 12. {0, 0, 41, 28} is 42 by
    // 29, a difference of 13. The fill must be 60 % to 95 % of the box: of 1600 pixels, 960 and
    // 1520 pass, 959 and 1521 fail.
    const Case cases[] = {
        {"a disc", {0, 0, 39, 39, 1257}, true},
        {"28 across", {0, 0, 27, 27, 616}, true},
        {"27 across", {0, 0, 26, 26, 573}, false},
        {"52 across", {0, 0, 51, 51, 2124}, true},
        {"53 across", {0, 0, 52, 52, 2206}, false},
        {"sides differ by 11", {0, 0, 39, 28, 800}, true},
        {"sides differ by 13", {0, 0, 41, 28, 900}, false},
        {"60 % of its box", {0, 0, 39, 39, 960}, true},
        {"under 60 %", {0, 0, 39, 39, 959}, false},
        {"95 % of its box", {0, 0, 39, 39, 1520}, true},
        {"over 95 %", {0, 0, 39, 39, 1521}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(is_solid_bubble(c.box, 20.0f), c.solid);
    }
}

TEST(CoveredByRing, NeedsARingCentreWithinTheRadiusInBothDirections) {
    // The solid box's centre is (119.5, 119.5); radius 20.
    const MarkBox solid = square(100, 100, 40);
    struct Case {
        const char* what;
        std::vector<MarkBox> rings;
        bool covered;
    };
    // A ring covers the solid box only if its centre lies strictly less than the radius away on
    // both axes: 19 passes, exactly 20 fails. Any one such ring in the list is enough.
    const Case cases[] = {
        {"no rings", {}, false},
        {"same centre", {square(100, 100, 40)}, true},
        {"19 right and 19 below", {square(119, 119, 40)}, true},
        {"near in x, far in y", {square(105, 130, 40)}, false},
        {"19 right", {square(119, 100, 40)}, true},
        {"exactly 20 right", {square(120, 100, 40)}, false},
        {"20 right of one, on another", {square(120, 100, 40), square(101, 101, 40)}, true},
        {"exactly 20 above", {square(100, 80, 40)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(covered_by_ring(solid, c.rings, 20.0f), c.covered);
    }
}

TEST(PrintedBubbleSteps, MeasureRadiusAndSolidBand) {
    // The radius is a quarter of width plus height: 20 + 22 gives 10.5.
    EXPECT_EQ(ring_radius({0, 0, 19, 21, 0}), 10.5f);
    EXPECT_EQ(ring_radius(square(5, 5, 40)), 20.0f);
    struct Case {
        std::uint32_t width;
        std::uint32_t start;
    };
    // The solid band starts at 9 % of the width, rounded down: 2480 gives 223, 1240 gives 111
    // (from 111.6), 1653 gives 148, and 11 gives 0.
    const Case cases[] = {{2480, 223}, {1240, 111}, {1653, 148}, {0, 0}, {11, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(solid_start_column(c.width), c.start);
    }
    // The scale is the width relative to 2480.
    EXPECT_EQ(bubble_scale(2480), 1.0f);
    EXPECT_EQ(bubble_scale(1240), 0.5f);
}

TEST(IsRingSpread, CountsEveryDarkPixelOfTheBoxAndStaysInsideTheMask) {
    ByteMap mask(60, 60, 0);
    // A ring of radius 20 around (29.5, 29.5) drawn into the mask.
    for (std::uint32_t y = 10; y < 50; ++y)
        for (std::uint32_t x = 10; x < 50; ++x) {
            const double dx = x - 29.5, dy = y - 29.5, d2 = dx * dx + dy * dy;
            // Marks pixels between distances 18 and 20 of the centre: a 2-pixel ring filling the
            // box 10 to 49.
            if (d2 <= 400.0 && d2 > 324.0) mask.bytes[std::size_t{y} * 60 + x] = 1;
        }
    const MarkBox box = square(10, 10, 40);
    EXPECT_TRUE(is_ring_spread(mask, box));
    // A box reaching past the mask is clipped, never read outside it.
    EXPECT_FALSE(is_ring_spread(mask, {10, 10, 1000, 1000, 0}));
    EXPECT_FALSE(is_ring_spread(mask, {100, 100, 140, 140, 0}));
    EXPECT_FALSE(is_ring_spread(ByteMap{}, box));
}

}  // namespace
}  // namespace kavrin::omr

/*
 * Checks how review rings are styled, sized and drawn over a read sheet. review_ring_style picks a
 * colour and line width from a bubble's score against the threshold and from its cell's status;
 * review_ring_radius scales the template radius by page width over reference width. render_review,
 * which draws on a copy, and draw_review_rings, which draws in place, are both compared byte for
 * byte with reference_review. reference_review paints every pixel whose distance from a bubble's
 * centre lies within half the line width of the radius. Further tests cover worked pixels of one
 * ring, an untouched input page, and a zero reference width.
 */
#include "omr/review_image.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "common/f32.hpp"

namespace kavrin::omr {
namespace {

using Colour = std::array<std::uint8_t, 3>;
constexpr Colour kGreen{0, 190, 0};
constexpr Colour kRed{230, 0, 0};
constexpr Colour kOrange{255, 140, 0};
constexpr Colour kBlue{120, 170, 255};
constexpr Colour kWhite{255, 255, 255};

// Pixels are read as packed RGB rows of width × 3 bytes with no padding, the same layout
// reference_review writes through image.at.
Colour pixel(const RgbImage& image, std::uint32_t x, std::uint32_t y) {
    const std::size_t at = 3 * (std::size_t{y} * image.width + x);
    return {image.pixels[at], image.pixels[at + 1], image.pixels[at + 2]};
}

// ---------------------------------------------------------------- styles

TEST(ReviewRingStyle, ColourAndWidthByScoreAndCell) {
    constexpr float kThr = 60.0f;  // 0.55 x 60 = 33
    const struct {
        const char* name;
        float score;
        CellStatus status;
        Colour colour;
        float width;
    } cases[] = {
        {"marked in an ok cell", 80.0f, CellStatus::Ok, kGreen, 4.0f},
        {"at the threshold counts as marked", 60.0f, CellStatus::Ok, kGreen, 4.0f},
        {"marked in a multi cell", 80.0f, CellStatus::Multi, kRed, 4.0f},
        {"marked in a doubtful cell", 80.0f, CellStatus::Doubtful, kOrange, 4.0f},
        {"marked in a blank cell", 80.0f, CellStatus::Blank, kGreen, 4.0f},
        {"nearly marked in an ok cell", 59.9f, CellStatus::Ok, kOrange, 4.0f},
        {"nearly marked in a multi cell", 40.0f, CellStatus::Multi, kOrange, 4.0f},
        {"at 0.55 thr", 33.0f, CellStatus::Blank, kOrange, 4.0f},
        {"below 0.55 thr", 32.9f, CellStatus::Blank, kBlue, 1.5f},
        {"empty in a multi cell", 0.0f, CellStatus::Multi, kBlue, 1.5f},
        {"negative", -12.0f, CellStatus::Ok, kBlue, 1.5f},
    };
    // Going by the cases, a score at or above the threshold takes its colour from the cell: red
    // for Multi, orange for Doubtful, green otherwise. A score from 0.55 × threshold up is orange.
    // Any lower score, a negative one included, gets the thin blue ring. Only the blue ring is 1.5
    // wide; the rest are 4.
    for (const auto& c : cases) {
        const ReviewRingStyle style = review_ring_style(c.score, kThr, c.status);
        EXPECT_EQ(style.colour, c.colour) << c.name;
        EXPECT_EQ(style.width, c.width) << c.name;
    }
}

TEST(ReviewRingRadius, PageWidthOverReferenceWidth) {
    Template tmpl;
    tmpl.radius = 20.0f;
    tmpl.ref_width = 2480;
    EXPECT_EQ(review_ring_radius(2480, tmpl), 20.0f);
    EXPECT_EQ(review_ring_radius(4960, tmpl), 40.0f);
    EXPECT_EQ(review_ring_radius(1240, tmpl), 10.0f);
    // The last case is compared with the same float expression, about 13.34, so the radius must be
    // computed in that exact order to match bit for bit.
    EXPECT_EQ(review_ring_radius(1654, tmpl), 1654.0f * 20.0f / 2480.0f);
}

// ---------------------------------------------------------------- rings on small pages

// The rings drawn pixel by pixel, every offset of the square tested on its own.
RgbImage reference_review(RgbView page, const SheetRead& sheet, const Template& tmpl) {
    RgbImage image(page.width, page.height);
    image.pixels.assign(page.pixels, page.pixels + page.byte_count());
    // This is the same scaling as review_ring_radius. A reference width of 0 makes rr infinite or
    // NaN, which the distance test further down never matches.
    const float rr = static_cast<float>(page.width) * tmpl.radius / static_cast<float>(tmpl.ref_width);
    for (const FieldRead& field : sheet.fields) {
        // A field missing from the template counts its answers from question 1, as the "unknown
        // answer field" case expects.
        std::uint64_t fq = 1;
        for (const Field& f : tmpl.fields) {
            if (f.name == field.name) {
                fq = f.first_question;
                break;
            }
        }
        for (const BubbleRead& b : field.bubbles) {
            CellStatus status = CellStatus::Blank;
            for (const Cell& cell : field.cells) {
                // A Choice field takes its first cell, whatever the index. An Answers bubble takes
                // cell first_question + row, and a Columns bubble takes cell column + 1. With no
                // matching cell the status stays Blank, so a marked score there is green.
                const bool match = field.kind == FieldKind::Choice ||
                                   (field.kind == FieldKind::Answers && cell.index == fq + b.row) ||
                                   (field.kind == FieldKind::Columns && cell.index == b.col + 1);
                if (match) {
                    status = cell.status;
                    break;
                }
            }
            Colour colour;
            float w;
            if (b.score >= sheet.threshold) {
                colour = status == CellStatus::Multi ? kRed : status == CellStatus::Doubtful ? kOrange : kGreen;
                w = 4.0f;
            } else if (b.score >= 0.55f * sheet.threshold) {
                colour = kOrange;
                w = 4.0f;
            } else {
                colour = kBlue;
                w = 1.5f;
            }
            // The search square reaches ceil(rr + w) from the centre, beyond the outermost painted
            // distance rr + w/2. For rr 5 and w 4 that is 9, where paint stops at 7.
            const int e = saturating_cast<std::int32_t>(std::ceil(rr + w));
            // The square is centred on the integer-converted centre, so a fractional centre paints
            // the same pixels as its converted one.
            const int cx = saturating_cast<std::int32_t>(b.x);
            const int cy = saturating_cast<std::int32_t>(b.y);
            for (int dy = -e; dy <= e; ++dy) {
                for (int dx = -e; dx <= e; ++dx) {
                    const float d = std::sqrt(static_cast<float>(dx * dx + dy * dy));
                    // The test is written negated so that a NaN radius, which makes the comparison
                    // false, paints nothing instead of everything.
                    if (!(std::fabs(d - rr) <= w / 2.0f)) continue;
                    const int x = cx + dx;
                    const int y = cy + dy;
                    // Pixels outside the page are skipped one by one, so a ring half off the page
                    // still draws its visible part.
                    if (x < 0 || y < 0 || x >= static_cast<int>(page.width) || y >= static_cast<int>(page.height))
                        continue;
                    // Later bubbles and fields overwrite earlier ones, so where rings overlap the
                    // last drawn decides the colour.
                    std::uint8_t* p = image.at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
                    p[0] = colour[0];
                    p[1] = colour[1];
                    p[2] = colour[2];
                }
            }
        }
    }
    return image;
}

// The one template field is an Answers field starting at question 5. Only a read field of the same
// name picks up that start.
Template review_template(std::uint32_t ref_width, float radius) {
    Template tmpl;
    tmpl.ref_width = ref_width;
    tmpl.radius = radius;
    Field answers;
    answers.name = "cevap";
    answers.kind = FieldKind::Answers;
    answers.first_question = 5;
    tmpl.fields.push_back(answers);
    return tmpl;
}

FieldRead field_read(std::string name, FieldKind kind, std::vector<Cell> cells, std::vector<BubbleRead> bubbles) {
    FieldRead field;
    field.name = std::move(name);
    field.kind = kind;
    field.cells = std::move(cells);
    field.bubbles = std::move(bubbles);
    return field;
}

Cell cell(std::uint64_t index, CellStatus status) {
    Cell c;
    c.index = index;
    c.status = status;
    return c;
}

// A page with a gray gradient, so that untouched pixels are told from a copy of white.
RgbImage gradient_page(std::uint32_t width, std::uint32_t height) {
    // The channels wrap through the uint8_t cast, as x × 3 passes 255 after column 85.
    // Neighbouring pixels still differ from each other and from white.
    RgbImage page(width, height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* p = page.at(x, y);
            p[0] = static_cast<std::uint8_t>(x * 3);
            p[1] = static_cast<std::uint8_t>(y * 5);
            p[2] = static_cast<std::uint8_t>(x + y);
        }
    return page;
}

// Each case gives a page size, the template's reference width and radius, and the sheet's
// threshold and fields. By the answer and column cases, a bubble brace reads row, column, x, y,
// score.
struct ReviewCase {
    const char* name;
    std::uint32_t width, height;
    std::uint32_t ref_width;
    float radius;
    float threshold;
    std::vector<FieldRead> fields;
};

// Some worked cases: the page twice the reference doubles the radius to 10. With threshold 35, the
// score 20 is at least 19.25 and so orange, while 35 is green. The ring at x −50 lies wholly off
// the page. The 0×0 page must give an empty image.
std::vector<ReviewCase> review_cases() {
    return {
        {"one ok mark", 40, 40, 40, 5.0f, 60.0f,
         {field_read("secim", FieldKind::Choice, {cell(0, CellStatus::Ok)}, {{0, 0, 20.0f, 20.0f, 80.0f}})}},
        {"page twice the reference", 80, 60, 40, 5.0f, 60.0f,
         {field_read("secim", FieldKind::Choice, {cell(0, CellStatus::Ok)}, {{0, 0, 40.0f, 30.0f, 80.0f}})}},
        {"thin empty ring", 40, 40, 40, 6.5f, 60.0f,
         {field_read("secim", FieldKind::Choice, {cell(0, CellStatus::Blank)}, {{0, 0, 20.0f, 20.0f, 3.0f}})}},
        {"fractional and negative centres truncate", 50, 40, 50, 4.0f, 60.0f,
         {field_read("secim", FieldKind::Choice, {cell(0, CellStatus::Ok)},
                     {{0, 0, 20.9f, 19.99f, 80.0f}, {0, 1, -0.5f, 10.5f, 70.0f}, {0, 2, 35.5f, -0.7f, 0.0f}})}},
        {"rings clipped at every border", 30, 24, 30, 6.0f, 60.0f,
         {field_read("secim", FieldKind::Choice, {cell(0, CellStatus::Multi)},
                     {{0, 0, 1.0f, 1.0f, 80.0f}, {0, 1, 29.0f, 23.0f, 80.0f}, {0, 2, 15.0f, 40.0f, 80.0f},
                      {0, 3, -50.0f, 10.0f, 80.0f}})}},
        {"later ring wins where rings overlap", 60, 40, 60, 8.0f, 60.0f,
         {field_read("secim", FieldKind::Choice, {cell(0, CellStatus::Doubtful)},
                     {{0, 0, 25.0f, 20.0f, 80.0f}, {0, 1, 33.0f, 20.0f, 10.0f}}),
          field_read("no", FieldKind::Columns, {cell(1, CellStatus::Multi)}, {{0, 0, 29.0f, 20.0f, 90.0f}})}},
        // Answers use the template's first question: question 5 + row 1 is cell 6.
        {"answer cells by first question", 80, 40, 80, 5.0f, 60.0f,
         {field_read("cevap", FieldKind::Answers, {cell(5, CellStatus::Ok), cell(6, CellStatus::Multi)},
                     {{0, 0, 10.0f, 10.0f, 80.0f}, {1, 0, 30.0f, 10.0f, 80.0f}, {1, 1, 50.0f, 10.0f, 80.0f}})}},
        // A field the template does not know counts from question 1; no cell 2 exists, so blank.
        {"unknown answer field", 60, 30, 60, 5.0f, 60.0f,
         {field_read("baska", FieldKind::Answers, {cell(1, CellStatus::Multi)},
                     {{0, 0, 10.0f, 10.0f, 80.0f}, {1, 0, 30.0f, 10.0f, 80.0f}})}},
        {"column cells by column + 1", 80, 30, 80, 5.0f, 60.0f,
         {field_read("no", FieldKind::Columns, {cell(1, CellStatus::Doubtful), cell(2, CellStatus::Multi)},
                     {{3, 0, 10.0f, 10.0f, 80.0f}, {3, 1, 30.0f, 10.0f, 80.0f}, {3, 5, 50.0f, 10.0f, 80.0f}})}},
        {"field without cells", 40, 40, 40, 5.0f, 60.0f,
         {field_read("secim", FieldKind::Choice, {}, {{0, 0, 20.0f, 20.0f, 80.0f}})}},
        {"threshold 35 and nearly marked", 40, 40, 40, 5.0f, 35.0f,
         {field_read("secim", FieldKind::Choice, {cell(0, CellStatus::Ok)},
                     {{0, 0, 12.0f, 12.0f, 20.0f}, {0, 1, 28.0f, 28.0f, 35.0f}})}},
        {"empty page", 0, 0, 40, 5.0f, 60.0f,
         {field_read("secim", FieldKind::Choice, {cell(0, CellStatus::Ok)}, {{0, 0, 20.0f, 20.0f, 80.0f}})}},
    };
}

// Each case is drawn twice, once by render_review into a new image and once by draw_review_rings
// onto a copy of the page. Both must equal the reference.
TEST(RenderReview, MatchesPixelByPixelDrawing) {
    for (const ReviewCase& c : review_cases()) {
        const RgbImage page = gradient_page(c.width, c.height);
        SheetRead sheet;
        sheet.threshold = c.threshold;
        sheet.fields = c.fields;
        const Template tmpl = review_template(c.ref_width, c.radius);
        const RgbImage got = render_review(page.view(), sheet, tmpl);
        EXPECT_EQ(got.width, c.width) << c.name;
        EXPECT_EQ(got.height, c.height) << c.name;
        const RgbImage expected = reference_review(page.view(), sheet, tmpl);
        EXPECT_TRUE(got.pixels == expected.pixels) << c.name;

        RgbImage drawn_on = page;
        draw_review_rings(drawn_on, sheet, tmpl);
        EXPECT_TRUE(drawn_on.pixels == expected.pixels) << c.name << " (drawn on the page)";
    }
}

// Worked pixels of one ring of radius 5 at (20, 20) on a white page.
TEST(RenderReview, RingCoversDistancesWithinHalfTheLineWidth) {
    // With reference width 40 equal to the page width, the ring radius stays 5.
    const RgbImage page(40, 40);
    const Template tmpl = review_template(40, 5.0f);
    const struct {
        const char* name;
        float score;
        std::vector<std::uint32_t> painted_x;  // columns of row 20 that take the colour
        Colour colour;
    } cases[] = {
        // Width 4: distances 3 to 7.
        {"thick", 80.0f, {13, 14, 15, 16, 17, 23, 24, 25, 26, 27}, kGreen},
        // Width 1.5: distances 4.25 to 5.75, on row 20 only 5.
        {"thin", 0.0f, {15, 25}, kBlue},
    };
    for (const auto& c : cases) {
        SheetRead sheet;
        sheet.threshold = 60.0f;
        sheet.fields = {field_read("s", FieldKind::Choice, {cell(0, CellStatus::Ok)}, {{0, 0, 20.0f, 20.0f, c.score}})};
        const RgbImage got = render_review(page.view(), sheet, tmpl);
        // On row 20 the distance is |x − 20|. For the thick ring, columns 13–17 and 23–27 lie from
        // 3 to 7; for the thin ring only 15 and 25, at exactly 5.
        for (std::uint32_t x = 0; x < 40; ++x) {
            const bool painted = std::find(c.painted_x.begin(), c.painted_x.end(), x) != c.painted_x.end();
            EXPECT_EQ(pixel(got, x, 20), painted ? c.colour : kWhite) << c.name << " x " << x;
        }
        // Nothing at the centre or beyond the ring.
        EXPECT_EQ(pixel(got, 20, 20), kWhite) << c.name;
        // Point (20, 10) is 10 from the centre, beyond the thick ring's outer edge at 7.
        EXPECT_EQ(pixel(got, 20, 10), kWhite) << c.name;
    }
}

// render_review must copy, never write through the view. The page stays as it was while the result
// gains a ring.
TEST(RenderReview, LeavesTheInputPage) {
    const RgbImage page = gradient_page(30, 30);
    const RgbImage before = page;
    SheetRead sheet;
    sheet.threshold = 60.0f;
    sheet.fields = {field_read("s", FieldKind::Choice, {cell(0, CellStatus::Ok)}, {{0, 0, 15.0f, 15.0f, 80.0f}})};
    const RgbImage got = render_review(page.view(), sheet, review_template(30, 5.0f));
    EXPECT_TRUE(page.pixels == before.pixels);
    EXPECT_FALSE(got.pixels == page.pixels);
    // Outside the ring the copy keeps the page's pixels.
    EXPECT_EQ(pixel(got, 0, 0), pixel(page, 0, 0));
    // The centre is 0 from itself, well inside the radius-5 ring, so it keeps the gradient pixel.
    EXPECT_EQ(pixel(got, 15, 15), pixel(page, 15, 15));
}

// A reference width of 0 gives no finite ring radius: nothing is drawn and nothing hangs.
TEST(RenderReview, NoRingWithoutFiniteRadius) {
    const RgbImage page = gradient_page(20, 20);
    SheetRead sheet;
    sheet.threshold = 60.0f;
    sheet.fields = {field_read("s", FieldKind::Choice, {cell(0, CellStatus::Ok)}, {{0, 0, 10.0f, 10.0f, 80.0f}})};
    // Here the radius is 20 × 5 / 0, which is infinite. render_review must return an exact copy of
    // the page and still finish.
    const RgbImage got = render_review(page.view(), sheet, review_template(0, 5.0f));
    EXPECT_TRUE(got.pixels == page.pixels);
}

}  // namespace
}  // namespace kavrin::omr

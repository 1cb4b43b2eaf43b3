// Checks of the sheet kit itself: the forms are valid and distinct, the
// printed page agrees with the truth the kit reports (measured on the pixels,
// not taken from the kit's own arithmetic), the fills darken the red channel as
// the reader expects, and the truth and read check say what they should.

#include "sheet_kit.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string>

#include "common/image_codec.hpp"
#include "placement_truth.hpp"

namespace kavrin::kit {
namespace {

// Band of the page in which readers look for timing marks.
constexpr double kBandShare = 0.09;

// Converts one pixel to gray with integer weights of 299, 587 and 114 per thousand for red, green
// and blue, flooring the result. The weights sum to 1000, so white stays 255, and pure red (255,
// 0, 0) gives 76. Callers must pass a point inside the image; `measure_bar` clamps its window, and
// the other callers pick points on the page.
std::uint8_t gray_at(const RgbImage& image, long x, long y) {
    const std::uint8_t* p = image.view().at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
    return static_cast<std::uint8_t>((299u * p[0] + 587u * p[1] + 114u * p[2]) / 1000u);
}

// Centre of the bounding box of the dark pixels near `expected`, as a reader
// would measure a timing bar; none when nothing dark is there.
std::optional<Point> measure_bar(const RgbImage& image, Point expected, double scale) {
    // The search window reaches past the bar's scaled size by 6 pixels on each side. A bar whose
    // truth is off by a few pixels is still caught whole, while the window stays small enough to
    // miss the neighbouring bars.
    const long reach_x = std::lround(kMarkBarWidth * scale) + 6;
    const long reach_y = std::lround(kMarkBarHeight * scale) + 6;
    const long cx = std::lround(expected.x), cy = std::lround(expected.y);
    // Minimums start far above any page size and maximums start at -1. If no pixel is dark, `x1`
    // stays -1, and that is the "nothing found" test below.
    long x0 = 1L << 30, y0 = 1L << 30, x1 = -1, y1 = -1;
    // The window is clamped to the image, so a mark near an edge is measured only on the pixels
    // that exist, and `gray_at` never sees a point outside.
    for (long y = std::max(0L, cy - reach_y); y <= std::min<long>(image.height - 1, cy + reach_y); ++y) {
        for (long x = std::max(0L, cx - reach_x); x <= std::min<long>(image.width - 1, cx + reach_x); ++x) {
            // A pixel counts as ink when its gray is below 128, half the range. Faint specks and
            // light ring ink above that level do not widen the box.
            if (gray_at(image, x, y) >= 128) continue;
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
        }
    }
    if (x1 < 0) return std::nullopt;
    // This is the box's centre, not the ink's centroid. Dark columns 10 to 13 give x = 11.5, so
    // one stray dark pixel at the window's edge can move the result by half its distance.
    return Point{static_cast<double>(x0 + x1) / 2.0, static_cast<double>(y0 + y1) / 2.0};
}

// A failing geometry is recorded as a non-fatal test failure and replaced by a default
// `PageGeometry`, so the calling test runs on and reports its other checks.
PageGeometry geometry_of(const omr::Template& tmpl, const Degrade& degrade) {
    auto geometry = page_geometry(tmpl, degrade);
    EXPECT_TRUE(geometry) << geometry.error().full();
    return geometry ? *geometry : PageGeometry{};
}

// Returns the first field with this name. When there is none, it records a failure and returns 0,
// so the caller goes on with field 0 rather than indexing past the end.
std::size_t field_index(const omr::FormPackage& form, const std::string& name) {
    for (std::size_t i = 0; i < form.template_.fields.size(); ++i)
        if (form.template_.fields[i].name == name) return i;
    ADD_FAILURE() << "no field " << name;
    return 0;
}

// Forms are rendered once per variant and print style; the tests share them.
const omr::FormPackage& form_of(int variant, bool letters = false) {
    // Each (variant, letters) pair is built once per test run. The references handed out stay
    // valid across later insertions because `std::map` never moves its nodes.
    static std::map<std::pair<int, bool>, omr::FormPackage> forms;
    auto it = forms.find({variant, letters});
    if (it == forms.end()) it = forms.emplace(std::pair{variant, letters}, make_form(variant, letters)).first;
    return it->second;
}

// ------------------------------------------------------------------ forms

TEST(KitForms, EveryVariantIsAValidPackageThatReadsBackEqual) {
    // Mark counts and ids are gathered over all variants, so the checks after the loop can prove
    // that no two variants share either.
    std::set<std::size_t> mark_counts;
    std::set<std::string> ids;
    for (int v = 0; v < kVariantCount; ++v) {
        SCOPED_TRACE(v);
        const omr::FormPackage& form = form_of(v);
        // Serialising to JSON and parsing it back must give an equal package. A field left out of
        // either direction would fail here.
        auto back = omr::FormPackage::from_json(form.to_json());
        ASSERT_TRUE(back) << back.error().full();
        EXPECT_EQ(*back, form);
        EXPECT_EQ(form.id, "sentetik-" + std::to_string(v));
        ids.insert(form.id);
        const omr::Template& tmpl = form.template_;
        mark_counts.insert(tmpl.marks.size());
        // Every variant must have 30 to 60 timing marks and a ring radius of 18 to 22 reference
        // pixels.
        EXPECT_GE(tmpl.marks.size(), 30u);
        EXPECT_LE(tmpl.marks.size(), 60u);
        EXPECT_GE(tmpl.radius, 18.0f);
        EXPECT_LE(tmpl.radius, 22.0f);
        ASSERT_EQ(tmpl.fields.size(), 4u);
        // The field order is fixed, and the tests below rely on it. Index 1 is the name columns,
        // and index 3 is the answers that other tests pick by index.
        const std::vector<std::pair<std::string, omr::FieldKind>> expected = {
            {"ogrenci_no", omr::FieldKind::Columns},
            {"ad_soyad", omr::FieldKind::Columns},
            {"kitapcik", omr::FieldKind::Choice},
            {"cevaplar", omr::FieldKind::Answers}};
        for (std::size_t f = 0; f < expected.size(); ++f) {
            EXPECT_EQ(tmpl.fields[f].name, expected[f].first);
            EXPECT_EQ(tmpl.fields[f].kind, expected[f].second);
            // A field's bubbles fill its grid exactly, rows times columns, with none missing and
            // none extra.
            EXPECT_EQ(tmpl.fields[f].bubbles.size(), tmpl.fields[f].rows * tmpl.fields[f].cols);
        }
        // The name field offers 29 values; the fourth must be "Ç", as the assertion on the next
        // line states.
        EXPECT_EQ(tmpl.fields[1].values.size(), 29u);
        EXPECT_EQ(tmpl.fields[1].values[3], "Ç");
        EXPECT_EQ(tmpl.fields[3].values, (std::vector<std::string>{"A", "B", "C", "D", "E"}));
        ASSERT_EQ(form.profiles.size(), 1u);
        EXPECT_EQ(form.profiles[0].encoding, "windows-1254");
        EXPECT_TRUE(form.profiles[0].crlf);
        EXPECT_EQ(form.profiles[0].blank, " ");
        EXPECT_EQ(form.profiles[0].multi, "*");
    }
    // After all variants are seen, the sets must be as large as the variant count. Each variant
    // therefore has a mark count of its own and an id of its own.
    EXPECT_EQ(mark_counts.size(), static_cast<std::size_t>(kVariantCount));
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(kVariantCount));
}

TEST(KitForms, RingsStayClearOfEachOtherTheMarkBandAndTheEndMarks) {
    for (int v = 0; v < kVariantCount; ++v) {
        SCOPED_TRACE(v);
        const omr::Template& tmpl = form_of(v).template_;
        const double r = tmpl.radius;
        // This is where the search band ends, in reference pixels: 9 % of the reference width.
        const double band_end = kBandShare * kRefWidth;
        // Bubbles must lie vertically between the fifth mark from the top and the fifth from the
        // bottom. The four marks at each end of the column then have no bubble row beside them,
        // and those are the marks that crop cases remove.
        const double top = tmpl.marks[4].y, bottom = tmpl.marks[tmpl.marks.size() - 5].y;
        std::vector<Point> centres;
        for (const omr::Field& field : tmpl.fields) {
            for (const omr::Bubble& b : field.bubbles) {
                // Every ring keeps 20 reference pixels clear of the mark band on its left and 60
                // pixels clear of the page's right edge.
                EXPECT_GT(b.x - r, band_end + 20.0);
                EXPECT_LT(b.x + r, kRefWidth - 60.0);
                EXPECT_GE(b.y, top);
                EXPECT_LE(b.y, bottom);
                centres.push_back({b.x, b.y});
            }
        }
        // This pairwise search over all bubbles of all fields finds the closest two centres.
        // Requiring 2r + 6 leaves at least a 6-pixel gap between any two rings, across fields too.
        double closest = 1e9;
        for (std::size_t i = 0; i < centres.size(); ++i)
            for (std::size_t j = i + 1; j < centres.size(); ++j)
                closest = std::min(closest, std::hypot(centres[i].x - centres[j].x, centres[i].y - centres[j].y));
        EXPECT_GE(closest, 2.0 * r + 6.0);
    }
}

TEST(KitForms, LayoutsDifferBetweenVariants) {
    // Share of one form's bubbles that another form prints at nearly the same place.
    constexpr double kMostShared = 0.25;
    // Every ordered pair of variants is checked both ways. The share is taken over form a's
    // bubbles, and a's total can differ from b's.
    for (int a = 0; a < kVariantCount; ++a) {
        for (int b = 0; b < kVariantCount; ++b) {
            if (a == b) continue;
            const omr::Template& ta = form_of(a).template_;
            const omr::Template& tb = form_of(b).template_;
            std::size_t shared = 0, total = 0;
            for (const omr::Field& fa : ta.fields) {
                for (const omr::Bubble& p : fa.bubbles) {
                    ++total;
                    bool near = false;
                    for (const omr::Field& fb : tb.fields)
                        for (const omr::Bubble& q : fb.bubbles)
                            near = near || std::hypot(p.x - q.x, p.y - q.y) < 0.5f * ta.radius;
                    shared += near ? 1 : 0;
                }
            }
            // This fails when a quarter or more of a's bubbles have a near twin on b. The message
            // names the pair as "a on b".
            EXPECT_LT(static_cast<double>(shared) / static_cast<double>(total), kMostShared) << a << " on " << b;
        }
    }
}

// The plain and lettered forms are indexed with the same field and bubble numbers. The check
// therefore assumes both print their fields and bubbles in the same order.
TEST(KitForms, BaselinesCountRingInkAndPrintedLetters) {
    for (int v = 0; v < kVariantCount; ++v) {
        SCOPED_TRACE(v);
        const omr::FormPackage& plain = form_of(v);
        const omr::FormPackage& lettered = form_of(v, true);
        for (std::size_t f = 0; f < plain.template_.fields.size(); ++f) {
            const auto& a = plain.template_.fields[f].bubbles;
            const auto& b = lettered.template_.fields[f].bubbles;
            for (std::size_t i = 0; i < a.size(); ++i) {
                // An empty ring without a letter sets a baseline between 0 and 5. A letter adds
                // more than 10 but stays below 90.
                EXPECT_GE(a[i].baseline, 0.0f);
                EXPECT_LT(a[i].baseline, 5.0f);
                // Every option text has a glyph, and its dark ink lands in the measured disc.
                EXPECT_GT(b[i].baseline, a[i].baseline + 10.0f);
                EXPECT_LT(b[i].baseline, 90.0f);
            }
        }
    }
}

// ------------------------------------------------------------------ geometry against pixels

struct BarCase {
    const char* name;
    int variant;
    Degrade degrade;
};

// These cases cover the three resolutions, both turn directions with shifts, a half turn, and a
// crop at each end. Each names the variant it prints.
const BarCase kBarCases[] = {
    {"clean_300", 0, {.dpi = 300}},
    {"rotated_shifted_200", 3, {.dpi = 200, .rotation_deg = 2.0, .shift_x = 15.0, .shift_y = -10.0}},
    {"rotated_shifted_150", 6, {.dpi = 150, .rotation_deg = -1.5, .shift_x = -8.0, .shift_y = 12.0}},
    {"turned_rotated_300", 7, {.dpi = 300, .rotation_deg = 1.0, .turn_180 = true}},
    {"cropped_200", 2, {.dpi = 200, .rotation_deg = -0.5, .crop_top_marks = 3, .crop_bottom_marks = 1}},
};

// Each truth mark is checked against the ink actually printed, with the bar measured on the
// rendered pixels. Truth and renderer must agree within one pixel in both axes.
TEST(KitGeometry, PrintedBarsSitAtTheTruthPositions) {
    for (const BarCase& c : kBarCases) {
        SCOPED_TRACE(c.name);
        const omr::FormPackage& form = form_of(c.variant);
        const PageGeometry g = geometry_of(form.template_, c.degrade);
        const RgbImage page = render_sheet(form, {}, {false, g});
        const SheetTruth truth = make_truth(form, {}, g);
        ASSERT_EQ(page.width, truth.width);
        ASSERT_EQ(page.height, truth.height);
        ASSERT_FALSE(truth.marks.empty());
        for (const MarkTruth& mark : truth.marks) {
            // Crops remove whole marks, so even the cropped case must report every kept mark as
            // whole.
            ASSERT_TRUE(mark.whole);
            const auto found = measure_bar(page, mark.centre, g.scale);
            ASSERT_TRUE(found) << "mark " << mark.index;
            EXPECT_NEAR(found->x, mark.centre.x, 1.0) << "mark " << mark.index;
            EXPECT_NEAR(found->y, mark.centre.y, 1.0) << "mark " << mark.index;
        }
    }
}

// These are A4 sizes at each resolution. At 200 dpi the width 2480 × 2/3 = 1653.33 becomes 1653,
// and the height 3508 × 2/3 = 2338.67 becomes 2339. Rounding must therefore be to nearest and not
// a truncation.
TEST(KitGeometry, PageSizeFollowsTheResolution) {
    const struct {
        int dpi;
        std::uint32_t width, height;
    } rows[] = {{300, 2480, 3508}, {200, 1653, 2339}, {150, 1240, 1754}};
    for (const auto& row : rows) {
        const PageGeometry g = geometry_of(form_of(0).template_, {.dpi = row.dpi});
        EXPECT_EQ(g.width, row.width) << row.dpi;
        EXPECT_EQ(g.height, row.height) << row.dpi;
        EXPECT_DOUBLE_EQ(g.scale, row.dpi / 300.0);
    }
}

// Each row crops some marks from the top and bottom at a resolution and turn. The cut page is
// compared with the same page left whole.
TEST(KitGeometry, CroppingRemovesExactlyTheRequestedMarks) {
    const struct {
        int variant, top, bottom, dpi;
        double rotation;
    } rows[] = {{7, 2, 0, 300, 0.0}, {0, 0, 3, 200, 0.0}, {1, 2, 2, 150, 1.0}, {4, 4, 4, 300, -2.0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.variant);
        const omr::FormPackage& form = form_of(row.variant);
        const std::size_t count = form.template_.marks.size();
        const Degrade uncut{.dpi = row.dpi, .rotation_deg = row.rotation};
        Degrade cut = uncut;
        cut.crop_top_marks = row.top;
        cut.crop_bottom_marks = row.bottom;
        const PageGeometry g = geometry_of(form.template_, cut);
        const PageGeometry full = geometry_of(form.template_, uncut);
        const SheetTruth truth = make_truth(form, {}, g);
        const SheetTruth whole = make_truth(form, {}, full);

        // Exactly the requested marks are gone. The kept ones keep their template index, so truth
        // mark i is template mark i + top.
        ASSERT_EQ(truth.marks.size(), count - static_cast<std::size_t>(row.top + row.bottom));
        for (std::size_t i = 0; i < truth.marks.size(); ++i) {
            EXPECT_EQ(truth.marks[i].index, i + static_cast<std::size_t>(row.top));
            EXPECT_TRUE(truth.marks[i].whole);
        }
        // The page loses exactly the cut rows from its height, and a row is cut at an end only
        // when marks are cropped there.
        EXPECT_EQ(g.height, full.height - g.cut_top_rows - g.cut_bottom_rows);
        EXPECT_EQ(row.top > 0, g.cut_top_rows > 0);
        EXPECT_EQ(row.bottom > 0, g.cut_bottom_rows > 0);
        // Everything that stays moves up by the rows cut from the top.
        const double up = static_cast<double>(g.cut_top_rows);
        // This spot-checks bubble 7 of the answers field and the first kept mark. Each must sit
        // exactly `cut_top_rows` higher than on the whole page.
        EXPECT_NEAR(truth.fields[3].bubbles[7].y, whole.fields[3].bubbles[7].y - up, 1e-9);
        EXPECT_NEAR(truth.marks[0].centre.y, whole.marks[static_cast<std::size_t>(row.top)].centre.y - up, 1e-9);

        // On the pixels: the kept end marks are whole bars, nothing of the cut ones is left.
        const RgbImage page = render_sheet(form, {}, {false, g});
        // The first and last kept marks must still print as full bars at their truth height. A
        // crop that cut into a kept bar would move its measured centre.
        for (const MarkTruth* mark : {&truth.marks.front(), &truth.marks.back()}) {
            const auto found = measure_bar(page, mark->centre, g.scale);
            ASSERT_TRUE(found);
            EXPECT_NEAR(found->y, mark->centre.y, 1.0);
        }
        // The band's width in page pixels is 9 % of the width, so 223 pixels at 300 dpi. The top
        // and bottom rows of the band must be pure white, leaving no sliver of a cut mark at
        // either edge.
        const long band = std::lround(kBandShare * page.width);
        for (const long y : {0L, static_cast<long>(page.height) - 1}) {
            for (long x = 0; x < band; ++x) EXPECT_EQ(gray_at(page, x, y), 255) << x << "," << y;
        }
    }
}

// Crops that leave too few marks fail. With n marks, n − 1 from the top leaves one; n/2 from each
// end leaves none (n even) or one (n odd); a negative count is refused. One fewer from each end
// leaves two or three marks and is accepted.
TEST(KitGeometry, CropThatLeavesTooFewMarksIsRefused) {
    const omr::Template& tmpl = form_of(7).template_;
    const auto n = static_cast<int>(tmpl.marks.size());
    EXPECT_FALSE(page_geometry(tmpl, {.crop_top_marks = n - 1}));
    EXPECT_FALSE(page_geometry(tmpl, {.crop_top_marks = n / 2, .crop_bottom_marks = n / 2}));
    EXPECT_FALSE(page_geometry(tmpl, {.crop_top_marks = -1}));
    EXPECT_TRUE(page_geometry(tmpl, {.crop_top_marks = n / 2 - 1, .crop_bottom_marks = n / 2 - 1}));
}

// The half turn is checked against the upright page in both truth and pixels, once on a plain page
// and once with rotation, shift and a crop.
TEST(KitGeometry, TurnMapsTruthAndPixelsByHalfATurn) {
    const struct {
        int variant;
        Degrade degrade;
    } rows[] = {{5, {.dpi = 300}}, {2, {.dpi = 150, .rotation_deg = 1.2, .shift_x = 9.0, .crop_top_marks = 1}}};
    for (const auto& row : rows) {
        const omr::FormPackage& form = form_of(row.variant);
        Degrade turned = row.degrade;
        turned.turn_180 = true;
        const SheetFill fill = make_fill(form, {.blank_cells = 3, .double_marks = 1, .seed = 9});
        const PageGeometry g = geometry_of(form.template_, row.degrade);
        const PageGeometry gt = geometry_of(form.template_, turned);
        ASSERT_EQ(g.width, gt.width);
        ASSERT_EQ(g.height, gt.height);
        const SheetTruth upright_truth = make_truth(form, fill, g);
        const SheetTruth turned_truth = make_truth(form, fill, gt);
        EXPECT_TRUE(turned_truth.turned);
        // The mirror uses the last pixel index, so pixel centres map onto pixel centres. At a
        // width of 2480, w = 2479 and x = 100 maps to 2379.
        const double w = g.width - 1.0, h = g.height - 1.0;
        ASSERT_EQ(upright_truth.marks.size(), turned_truth.marks.size());
        for (std::size_t i = 0; i < upright_truth.marks.size(); ++i) {
            EXPECT_NEAR(turned_truth.marks[i].centre.x, w - upright_truth.marks[i].centre.x, 1e-6);
            EXPECT_NEAR(turned_truth.marks[i].centre.y, h - upright_truth.marks[i].centre.y, 1e-6);
        }
        // Bubble 40 of the name field serves as the spot check. `upright` must map the turned
        // truth back onto the upright one.
        const Point a = upright_truth.fields[1].bubbles[40], b = turned_truth.fields[1].bubbles[40];
        EXPECT_NEAR(b.x, w - a.x, 1e-6);
        EXPECT_NEAR(b.y, h - a.y, 1e-6);
        const SheetTruth back = upright(turned_truth);
        EXPECT_FALSE(back.turned);
        EXPECT_NEAR(back.fields[1].bubbles[40].x, a.x, 1e-6);
        EXPECT_NEAR(back.fields[1].bubbles[40].y, a.y, 1e-6);

        // The turned page is the upright page with its pixels in reverse order.
        const RgbImage up = render_sheet(form, fill, {false, g});
        const RgbImage down = render_sheet(form, fill, {false, gt});
        // The turned render is compared with the upright render rotated by half a turn. No channel
        // of any pixel may differ by more than 2 gray levels.
        const RgbImage reversed = rotate_180(up.view());
        ASSERT_EQ(down.pixels.size(), reversed.pixels.size());
        int worst = 0;
        for (std::size_t i = 0; i < down.pixels.size(); ++i)
            worst = std::max(worst, std::abs(int{down.pixels[i]} - int{reversed.pixels[i]}));
        EXPECT_LE(worst, 2);
    }
}

// ------------------------------------------------------------------ fills on the red channel

TEST(KitFills, FullMarkDarkensTheRedDiscWhileAnEmptyRingBarelyDoes) {
    const struct {
        int variant, dpi;
        double rotation;
    } rows[] = {{0, 300, 0.0}, {2, 150, 0.0}, {4, 200, -1.5}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.variant);
        const omr::FormPackage& form = form_of(row.variant);
        const std::size_t answers = field_index(form, "cevaplar");
        SheetFill fill;
        // Every even bubble among the first 20 of the answers is filled full, and the odd ones are
        // left as bare rings. Each filled disc then has an empty ring beside it in the same rows.
        for (std::size_t b = 0; b < 20; b += 2) fill.marks.push_back({answers, b, MarkStyle::Full});
        const PageGeometry g = geometry_of(form.template_, {.dpi = row.dpi, .rotation_deg = row.rotation});
        const RgbImage page = render_sheet(form, fill, {false, g});
        const SheetTruth truth = make_truth(form, fill, g);
        // The measured disc is 0.6 of the ring's radius on the page, so it lies inside the ring's
        // stroke. At radius 20 and 150 dpi (scale 0.5) that is 6 pixels.
        const auto disc = static_cast<float>(0.6 * form.template_.radius * g.scale);
        for (std::size_t b = 0; b < 20; ++b) {
            const Point at = truth.fields[answers].bubbles[b];
            const float ink = disc_ink(page.view(), static_cast<float>(at.x), static_cast<float>(at.y), disc);
            // A full mark must exceed 150 units of ink and an empty ring stay under 30. This is
            // the margin a red-channel reader separates the two by.
            if (b % 2 == 0) {
                EXPECT_GT(ink, 150.0f) << b;
            } else {
                EXPECT_LT(ink, 30.0f) << b;
            }
        }
        // The ring itself: plain in gray (the reader's ring search), faint on red.
        const omr::Bubble& ring = form.template_.fields[answers].bubbles[1];
        // The point on the right edge of bubble 1's ring is taken in template units and then
        // placed on the page.
        const Point edge = to_page(g, {ring.x + form.template_.radius, ring.y});
        const auto x = static_cast<std::uint32_t>(std::lround(edge.x));
        const auto y = static_cast<std::uint32_t>(std::lround(edge.y));
        // On the ring's edge the gray must be more than 40 levels dark while the red channel is
        // under 25 dark. The ring's ink is visible to a gray search but hardly to the red-channel
        // reading.
        EXPECT_GT(255 - gray_at(page, x, y), 40);
        EXPECT_LT(255 - page.view().at(x, y)[0], 25);
    }
}

// Each style gets its own expected range of red-channel ink, and the range must hold for six
// seeds. Seeded styles vary from page to page, and the ranges cover all six.
TEST(KitFills, EachStyleLeavesItsOwnAmountOfRedInk) {
    const omr::FormPackage& form = form_of(1);
    const std::size_t answers = field_index(form, "cevaplar");
    const struct {
        MarkStyle style;
        float lo, hi;
    } rows[] = {{MarkStyle::Full, 170.0f, 215.0f},
                {MarkStyle::Partial, 40.0f, 170.0f},
                {MarkStyle::LightPencil, 80.0f, 125.0f},
                {MarkStyle::Erasure, 15.0f, 45.0f},
                {MarkStyle::Stray, -1.0f, 3.0f},
                {MarkStyle::Dot, 40.0f, 120.0f},
                {MarkStyle::HalfErased, 60.0f, 170.0f},
                {MarkStyle::CrossedOut, 170.0f, 220.0f},
                // Some ink from the smallest and faintest, never a full mark's.
                {MarkStyle::SmallDot, 3.0f, 165.0f},
                {MarkStyle::VariedTick, 3.0f, 150.0f},
                // A light fill crossed out, or a dark one; half of a mark or two thirds of it kept.
                {MarkStyle::VariedCross, 90.0f, 225.0f},
                {MarkStyle::VariedHalfErased, 50.0f, 175.0f}};
    for (std::uint64_t seed = 1; seed <= 6; ++seed) {
        SheetFill fill{{}, seed};
        // Style i goes on bubble 10·i. The answers have five bubbles per row, so that lands in
        // cell 2·i, giving each style its own cell with no neighbour's ink in its disc.
        for (std::size_t i = 0; i < std::size(rows); ++i) fill.marks.push_back({answers, 10 * i, rows[i].style});
        const RgbImage page = render_sheet(form, fill, {});
        for (std::size_t i = 0; i < std::size(rows); ++i) {
            const omr::Bubble& b = form.template_.fields[answers].bubbles[10 * i];
            // The page is rendered with the default geometry, and the disc is taken at the
            // template's own bubble coordinates. The test relies on that geometry leaving
            // coordinates unchanged.
            const float ink = disc_ink(page.view(), b.x, b.y, 0.6f * form.template_.radius);
            EXPECT_GE(ink, rows[i].lo) << "style " << i << " seed " << seed;
            EXPECT_LE(ink, rows[i].hi) << "style " << i << " seed " << seed;
        }
    }
}

// For a given pattern, each style count and each cell outcome is checked against the pattern's
// numbers.
TEST(KitFills, PatternHasTheRequestedCounts) {
    const omr::FormPackage& form = form_of(3);
    const FillPattern pattern{.blank_cells = 7, .double_marks = 4, .partial = 3, .light = 2, .erasures = 4,
                              .strays = 5, .seed = 77};
    const SheetFill fill = make_fill(form, pattern);
    std::map<MarkStyle, int> styles;
    for (const FillMark& m : fill.marks) ++styles[m.style];
    std::size_t cells = 0;
    for (const omr::Field& f : form.template_.fields) cells += omr::cell_count(f);
    const SheetTruth truth = make_truth(form, fill, PageGeometry{});
    std::map<omr::CellStatus, int> plain;
    int lenient = 0;
    for (const FieldTruth& f : truth.fields) {
        for (const CellTruth& c : f.cells) {
            if (c.lenient)
                ++lenient;
            else
                ++plain[c.status];
        }
    }
    EXPECT_EQ(styles[MarkStyle::Partial], 3);
    EXPECT_EQ(styles[MarkStyle::LightPencil], 2);
    EXPECT_EQ(styles[MarkStyle::Erasure], 4);
    EXPECT_EQ(styles[MarkStyle::Stray], 5);
    // Each cell gets one full mark except the 7 blank, 3 partial and 2 light ones, and each double
    // mark adds a second. With 100 cells that gives 100 − 7 − 3 − 2 + 4 = 92. Erasures take no
    // full mark away.
    EXPECT_EQ(styles[MarkStyle::Full], static_cast<int>(cells) - 7 - 3 - 2 + 4);
    // Double marks make the only plain Multi cells. Two of the four erasures land in blank cells,
    // which turns those two lenient and leaves 5 plain blanks.
    EXPECT_EQ(plain[omr::CellStatus::Multi], 4);
    EXPECT_EQ(plain[omr::CellStatus::Blank], 7 - 2);  // two blank cells hold an erasure
    // Every partial, light and erasure cell is lenient: 3 + 2 + 4 = 9.
    EXPECT_EQ(lenient, 3 + 2 + 4);
    // The same pattern gives the same marks.
    const SheetFill again = make_fill(form, pattern);
    ASSERT_EQ(again.marks.size(), fill.marks.size());
    for (std::size_t i = 0; i < fill.marks.size(); ++i) {
        EXPECT_EQ(again.marks[i].field, fill.marks[i].field);
        EXPECT_EQ(again.marks[i].bubble, fill.marks[i].bubble);
        EXPECT_EQ(again.marks[i].style, fill.marks[i].style);
    }
}

// With every_field, each field (the booklet's single cell among them) holds
// one of the lone marks, and every cell holding one must be flagged.
TEST(KitFills, EveryFieldHoldsALoneMark) {
    const omr::FormPackage& form = form_of(2);
    // The test runs once for each lone-mark style. Eight marks must spread over all of the form's
    // fields, and each cell holding one must be must-flag.
    for (const MarkStyle style : {MarkStyle::VariedCross, MarkStyle::VariedHalfErased}) {
        FillPattern pattern{.blank_cells = 12, .every_field = true, .seed = 31};
        if (style == MarkStyle::VariedCross) pattern.varied_crosses = 8;
        else pattern.varied_half_erased = 8;
        const SheetFill fill = make_fill(form, pattern);
        std::set<std::size_t> fields;
        int lone = 0;
        for (const FillMark& m : fill.marks) {
            if (m.style != style) continue;
            fields.insert(m.field);
            ++lone;
        }
        EXPECT_EQ(lone, 8);
        // The eight marks must touch as many distinct fields as the form has, the booklet's single
        // cell included.
        EXPECT_EQ(fields.size(), form.template_.fields.size());
        const SheetTruth truth = make_truth(form, fill, PageGeometry{});
        int must_flag = 0;
        for (const FieldTruth& f : truth.fields)
            for (const CellTruth& c : f.cells) must_flag += c.must_flag ? 1 : 0;
        EXPECT_EQ(must_flag, 8);
    }
}

// ------------------------------------------------------------------ truth of cells

struct CellCase {
    // Each case names the field it marks and lists the marks to put there. It then states what the
    // truth must say of the one cell given by `index`.
    const char* name;
    std::string field;
    std::vector<std::pair<std::size_t, MarkStyle>> marks;  // bubble index in the field, style
    std::uint64_t index;
    omr::CellStatus status;
    std::optional<std::string> value;
    // The cell must be lenient: some read other than the truth's is accepted. `ok_values` lists
    // the values such a read may give.
    bool lenient;
    std::vector<std::string> ok_values;
};

TEST(KitTruth, CellsFollowTheirMarks) {
    using S = MarkStyle;
    using C = omr::CellStatus;
    // Form 0: kitapcik is one row A, B; cevaplar rows of A..E from question 1;
    // ogrenci_no has 10 columns, bubble 10 * r + c holds digit r of column c.
    const CellCase rows[] = {
        {"empty", "kitapcik", {}, 0, C::Blank, std::nullopt, false, {}},
        {"one full", "kitapcik", {{1, S::Full}}, 0, C::Ok, "B", false, {}},
        {"double mark", "kitapcik", {{0, S::Full}, {1, S::Full}}, 0, C::Multi, std::nullopt, false, {}},
        {"same bubble twice", "kitapcik", {{0, S::Full}, {0, S::Full}}, 0, C::Ok, "A", false, {}},
        {"stray only", "kitapcik", {{0, S::Stray}}, 0, C::Blank, std::nullopt, false, {}},
        {"answer row", "cevaplar", {{5 * 4 + 3, S::Full}}, 5, C::Ok, "D", false, {}},
        {"number column", "ogrenci_no", {{10 * 7 + 2, S::Full}}, 3, C::Ok, "7", false, {}},
        {"changed answer", "cevaplar", {{0, S::Erasure}, {2, S::Full}}, 1, C::Ok, "C", true, {"C"}},
        {"erased answer", "cevaplar", {{4, S::Erasure}}, 1, C::Blank, std::nullopt, true, {}},
        {"light pencil", "cevaplar", {{6, S::LightPencil}}, 2, C::Ok, "B", true, {"B"}},
        // Neither a lone partial mark nor one beside a fill is a value the user could judge.
        {"partial", "cevaplar", {{9, S::Partial}}, 2, C::Ok, "E", true, {}},
        {"partial beside full", "cevaplar", {{5, S::Partial}, {6, S::Full}}, 2, C::Multi, std::nullopt, true, {}},
        {"dot", "cevaplar", {{7, S::Dot}}, 2, C::Ok, "C", true, {}},
        {"half-erased", "cevaplar", {{8, S::HalfErased}}, 2, C::Ok, "D", true, {}},
        {"crossed out beside new", "cevaplar", {{5, S::CrossedOut}, {6, S::Full}}, 2, C::Multi, std::nullopt, true, {}},
        {"two light", "cevaplar", {{5, S::LightPencil}, {6, S::LightPencil}}, 2, C::Multi, std::nullopt, true, {}},
    };
    // Cell indexes count from 1. Answer bubble 5·4 + 3 = 23 is row 4, column 3, so question 5 with
    // "D". Number bubble 10·7 + 2 = 72 is digit 7 of column 2, and that is cell 3.
    const omr::FormPackage& form = form_of(0);
    for (const CellCase& row : rows) {
        SCOPED_TRACE(row.name);
        const std::size_t f = field_index(form, row.field);
        SheetFill fill;
        for (const auto& [bubble, style] : row.marks) fill.marks.push_back({f, bubble, style});
        const SheetTruth truth = make_truth(form, fill, PageGeometry{});
        const auto& cells = truth.fields[f].cells;
        // The cell is looked up by its index, not by its position, because the two differ by one.
        const auto cell = std::find_if(cells.begin(), cells.end(), [&](const CellTruth& c) { return c.index == row.index; });
        ASSERT_NE(cell, cells.end());
        EXPECT_EQ(cell->status, row.status);
        EXPECT_EQ(cell->value, row.value);
        EXPECT_EQ(cell->lenient, row.lenient);
        EXPECT_EQ(cell->ok_values, row.ok_values);
        // No other cell of the field is touched.
        for (const CellTruth& other : cells)
            if (other.index != row.index) {
                EXPECT_EQ(other.status, omr::CellStatus::Blank) << other.index;
            }
    }
}

// ------------------------------------------------------------------ checking a read

// A read that says exactly what the truth says.
omr::SheetRead perfect_read(const SheetTruth& truth) {
    // Builds the read a flawless reader would give. Must-flag cells are reported Doubtful, because
    // that is the only answer the check accepts for them. Bubbles are read at their truth
    // positions with the other read values zero.
    omr::SheetRead read;
    for (const FieldTruth& ft : truth.fields) {
        omr::FieldRead fr;
        fr.name = ft.name;
        for (const CellTruth& ct : ft.cells) {
            omr::Cell cell;
            cell.index = ct.index;
            cell.status = ct.must_flag ? omr::CellStatus::Doubtful : ct.status;
            cell.value = ct.value;
            fr.cells.push_back(cell);
        }
        for (const Point& p : ft.bubbles)
            fr.bubbles.push_back({0, 0, static_cast<float>(p.x), static_cast<float>(p.y), 0.0f});
        read.fields.push_back(fr);
    }
    return read;
}

// Each row edits one cell of a perfect read. The counters then show how `check_read` sorts each
// kind of wrong answer.
TEST(KitReadCheck, CountsMisreadsFlagsAndMissesApart) {
    using C = omr::CellStatus;
    const omr::FormPackage& form = form_of(0);
    const std::size_t booklet = field_index(form, "kitapcik");
    const std::size_t answers = field_index(form, "cevaplar");
    SheetFill fill;
    fill.marks = {{booklet, 0, MarkStyle::Full},        {answers, 0, MarkStyle::Full},
                  {answers, 5, MarkStyle::Full},        {answers, 6, MarkStyle::Full},
                  {answers, 11, MarkStyle::LightPencil}, {answers, 15, MarkStyle::CrossedOut}};
    // Cells of cevaplar: 1 ok "A", 2 multi, 3 lenient light "B", 4 a lone
    // crossed-out fill that must be flagged, 5 and on blank.
    SheetTruth truth = make_truth(form, fill, PageGeometry{});
    // Cell 8 left blank, but a stroke of handwriting crosses its "B" (as the
    // own sheets' kit marks it): "B" may be read, and blank is right.
    CellTruth& written = truth.fields[answers].cells[7];
    // Cells are indexed from 1, so `cells[7]` is cell 8. It is marked lenient with "B" accepted,
    // and the rows below read it as blank, as "B", flagged, and as another value.
    written.lenient = true;
    written.ok_values = {"B"};
    struct Edit {
        const char* name;
        std::size_t field;
        std::uint64_t index;
        C status;
        std::optional<std::string> value;
        std::size_t misreads, flags, missed, spurious;
        std::size_t unflagged = 0, faint_missed = 0;
    };
    // A wrong value, or a value over a blank or Multi cell, counts as a misread. Doubtful or Multi
    // over an Ok cell is a flag, and blank over a marked cell is a miss. Doubtful over a blank is
    // spurious. Blank over a lenient light mark is `faint_missed`, and blank over a must-flag cell
    // is `unflagged`.
    const Edit rows[] = {
        {"unchanged", answers, 1, C::Ok, "A", 0, 0, 0, 0},
        {"wrong value", answers, 1, C::Ok, "C", 1, 0, 0, 0},
        {"doubtful over ok", answers, 1, C::Doubtful, "A", 0, 1, 0, 0},
        {"multi over ok", booklet, 0, C::Multi, std::nullopt, 0, 1, 0, 0},
        {"missed mark", answers, 1, C::Blank, std::nullopt, 0, 0, 1, 0},
        {"ok over blank", answers, 7, C::Ok, "A", 1, 0, 0, 0},
        {"doubtful over blank", answers, 7, C::Doubtful, "A", 0, 0, 0, 1},
        {"ok over multi", answers, 2, C::Ok, "A", 1, 0, 0, 0},
        {"blank over multi", answers, 2, C::Blank, std::nullopt, 0, 0, 1, 0},
        {"light read ok", answers, 3, C::Ok, "B", 0, 0, 0, 0},
        {"light read blank", answers, 3, C::Blank, std::nullopt, 0, 0, 0, 0, 0, 1},
        {"light read doubtful", answers, 3, C::Doubtful, "B", 0, 0, 0, 0},
        {"light read wrong", answers, 3, C::Ok, "A", 1, 0, 0, 0},
        {"crossed-out fill flagged", answers, 4, C::Doubtful, "D", 0, 0, 0, 0},
        {"crossed-out fill read blank", answers, 4, C::Blank, std::nullopt, 0, 0, 0, 0, 1, 0},
        {"crossed-out fill read ok", answers, 4, C::Ok, "D", 1, 0, 0, 0},
        {"empty bubble under handwriting read blank", answers, 8, C::Blank, std::nullopt, 0, 0, 0, 0},
        {"empty bubble under handwriting read as its value", answers, 8, C::Ok, "B", 0, 0, 0, 0},
        {"empty bubble under handwriting flagged", answers, 8, C::Doubtful, "B", 0, 0, 0, 0},
        {"empty bubble under handwriting read as another value", answers, 8, C::Ok, "C", 1, 0, 0, 0},
    };
    for (const Edit& row : rows) {
        SCOPED_TRACE(row.name);
        omr::SheetRead read = perfect_read(truth);
        for (omr::Cell& cell : read.fields[row.field].cells) {
            if (cell.index != row.index) continue;
            cell.status = row.status;
            cell.value = row.value;
        }
        const ReadCheck check = check_read(truth, read);
        EXPECT_EQ(check.misreads, row.misreads);
        EXPECT_EQ(check.flags, row.flags);
        EXPECT_EQ(check.missed, row.missed);
        EXPECT_EQ(check.spurious, row.spurious);
        EXPECT_EQ(check.mismatches, 0u);
        EXPECT_EQ(check.unflagged, row.unflagged);
        EXPECT_EQ(check.faint_missed, row.faint_missed);
        // The check writes one note for each counted event, so a clean read leaves no notes.
        EXPECT_EQ(check.notes.size(), row.misreads + row.missed + row.flags + row.spurious + row.unflagged + row.faint_missed);
        std::size_t cells = 0;
        // Every truth cell is counted once, however its read went.
        for (const FieldTruth& f : truth.fields) cells += f.cells.size();
        EXPECT_EQ(check.cells, cells);
    }
}

TEST(KitReadCheck, MissingFieldsAndCellsAreMismatches) {
    const omr::FormPackage& form = form_of(2);
    const SheetTruth truth = make_truth(form, make_fill(form, {.seed = 3}), PageGeometry{});
    omr::SheetRead read = perfect_read(truth);
    // Dropping the first field and then the last cell of the field now first makes two mismatches.
    // Neither counts as a misread.
    read.fields.erase(read.fields.begin());
    read.fields[0].cells.pop_back();
    const ReadCheck check = check_read(truth, read);
    EXPECT_EQ(check.mismatches, 2u);
    EXPECT_EQ(check.misreads, 0u);
}

// A field counts as placed off its print where its bubbles lie, in the
// median, more than a third of its pitch from the truth; it is unflagged
// where some cell of it still reads as a value.
TEST(KitPlacementCheck, FieldsPlacedAThirdOfAPitchOffAreCounted) {
    struct Case {
        std::string_view name;
        double shift_pitches;  // across, the whole field
        bool flag_field;
        std::size_t off;
        std::size_t off_unflagged;
    };
    const Case cases[] = {
        {"on_its_print", 0.0, false, 0, 0},
        {"a_quarter_pitch_off", 0.25, false, 0, 0},
        {"nearly_half_a_pitch_off", 0.4, false, 1, 1},
        {"a_pitch_off", 1.0, false, 1, 1},
        {"a_pitch_off_and_flagged", 1.0, true, 1, 0},
    };
    // Field 1 of variant 4 is moved sideways by shares of its pitch, and the check must count it
    // off its print only past a third of a pitch.
    const omr::FormPackage& form = form_of(4);
    const SheetTruth truth = make_truth(form, make_fill(form, {.seed = 5}), geometry_of(form.template_, {.dpi = 200}));
    const std::size_t f = 1;
    ASSERT_GE(truth.fields[f].bubbles.size(), 2u);
    double pitch = std::numeric_limits<double>::infinity();
    // The pitch is the smallest distance from bubble 0 to any other bubble of the field. Bubbles
    // on exactly the same spot are skipped so the pitch cannot become zero.
    for (const Point& p : truth.fields[f].bubbles)
        if (p.x != truth.fields[f].bubbles[0].x || p.y != truth.fields[f].bubbles[0].y)
            pitch = std::min(pitch, std::hypot(p.x - truth.fields[f].bubbles[0].x, p.y - truth.fields[f].bubbles[0].y));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        omr::SheetRead read = perfect_read(truth);
        // Every read bubble of the field moves the same distance across. 0.25 pitch stays inside
        // the third and 0.4 lies outside it.
        for (omr::BubbleRead& b : read.fields[f].bubbles) b.x += static_cast<float>(c.shift_pitches * pitch);
        // When every cell of the shifted field is Doubtful, the field still counts as off but no
        // longer as unflagged.
        if (c.flag_field)
            for (omr::Cell& cell : read.fields[f].cells) cell.status = omr::CellStatus::Doubtful;
        const PlacementCheck check = check_placement(truth, read);
        // Other fields are checked too, so a count limited to the shifted field would fail.
        EXPECT_GT(check.fields, 1u);
        EXPECT_EQ(check.off, c.off);
        EXPECT_EQ(check.off_unflagged, c.off_unflagged);
    }
}

TEST(KitReadCheck, PositionsWithinTolerance) {
    const omr::FormPackage& form = form_of(4);
    const SheetTruth truth = make_truth(form, {}, geometry_of(form.template_, {.dpi = 200, .rotation_deg = 1.0}));
    omr::SheetRead read = perfect_read(truth);
    // One bubble is moved 1.5 pixels, beyond the 1.0 tolerance, and another 0.5, within it. The
    // count beyond must be 1 and the largest error 1.5.
    read.fields[1].bubbles[3].x += 1.5f;
    read.fields[2].bubbles[0].y -= 0.5f;
    const PositionCheck check = check_positions(truth, read, 1.0);
    std::size_t bubbles = 0;
    for (const FieldTruth& f : truth.fields) bubbles += f.bubbles.size();
    EXPECT_EQ(check.bubbles, bubbles);
    EXPECT_EQ(check.beyond, 1u);
    EXPECT_NEAR(check.max_error, 1.5, 1e-3);
}

// ------------------------------------------------------------------ cases and seeds

TEST(KitCases, EveryStandardCaseLaysOutAReadablePage) {
    // Names must be unique, since `insert` reports a duplicate with `second` false.
    std::set<std::string_view> names;
    for (const KitCase& c : standard_cases()) {
        SCOPED_TRACE(std::string(c.name));
        EXPECT_TRUE(names.insert(c.name).second);
        const omr::FormPackage& form = form_of(c.variant, c.letters_in_rings);
        const PageGeometry g = geometry_of(form.template_, c.degrade);
        const SheetTruth truth = make_truth(form, make_fill(form, c.fill), g);
        // The ring's radius in page pixels. Every bubble's whole ring must lie strictly inside the
        // page.
        const double r = form.template_.radius * g.scale;
        for (const FieldTruth& f : truth.fields) {
            for (const Point& p : f.bubbles) {
                EXPECT_GT(p.x - r, 0.0);
                EXPECT_GT(p.y - r, 0.0);
                EXPECT_LT(p.x + r, g.width - 1.0);
                EXPECT_LT(p.y + r, g.height - 1.0);
            }
        }
        // Cropped marks are gone from the truth, so the count is the template's marks less both
        // crops.
        const std::size_t expected_marks =
            form.template_.marks.size() - static_cast<std::size_t>(c.degrade.crop_top_marks + c.degrade.crop_bottom_marks);
        EXPECT_EQ(truth.marks.size(), expected_marks);
        // The bars stay inside the band where marks are looked for, except where a case pushes them off the edge.
        const bool off_left = c.name == "marks_off_left_edge" || c.name == "top_marks_off_left_edge";
        std::size_t broken = 0;
        for (const MarkTruth& m : truth.marks) {
            if (!m.whole) ++broken;
            // A bar must clear the band's boundary by half its width plus 4 reference pixels, all
            // scaled to the page.
            const double reach = (kMarkBarWidth / 2.0 + 4.0) * g.scale;
            // On a turned page the band is the rightmost 9 % of the width, and the bars must lie
            // to its right. Otherwise they must lie left of the upright band's end.
            const double band = c.degrade.turn_180 ? g.width - kBandShare * g.width : kBandShare * g.width;
            if (c.degrade.turn_180) {
                EXPECT_GT(m.centre.x - reach, band);
            } else {
                EXPECT_LT(m.centre.x + reach, band);
            }
        }
        if (off_left) {
            EXPECT_GE(broken, 2u);
        } else {
            EXPECT_EQ(broken, 0u);
        }
    }
}

TEST(KitCases, CasesPrintByName) {
    // Printing a case in a test message gives its name alone. The fourth standard case is
    // "rotated_plus_2".
    EXPECT_EQ(::testing::PrintToString(standard_cases()[3]), "rotated_plus_2");
}

TEST(KitCases, CasesBuildPagesThatMatchTheirTruth) {
    for (const std::string_view name : {"double_marks", "turned_180", "jpeg_50", "noise"}) {
        SCOPED_TRACE(std::string(name));
        const auto& cases = standard_cases();
        // Cases are found by name, and each must exist in the standard list.
        const auto c = std::find_if(cases.begin(), cases.end(), [&](const KitCase& k) { return k.name == name; });
        ASSERT_NE(c, cases.end());
        auto page = make_case(*c);
        ASSERT_TRUE(page) << page.error().full();
        EXPECT_EQ(page->image.width, page->truth.width);
        EXPECT_EQ(page->image.height, page->truth.height);
        EXPECT_EQ(page->form.id, "sentetik-" + std::to_string(c->variant));
        int multi = 0;
        for (const FieldTruth& f : page->truth.fields)
            for (const CellTruth& cell : f.cells) multi += cell.status == omr::CellStatus::Multi ? 1 : 0;
        // The truth must hold exactly as many Multi cells as the case's fill asked for double
        // marks.
        EXPECT_EQ(multi, c->fill.double_marks);
        // The middle mark is measured on the finished image, so blur, noise and JPEG have all been
        // applied. The measured centre must still be within a pixel of the truth.
        const MarkTruth& mark = page->truth.marks[page->truth.marks.size() / 2];
        const auto found = measure_bar(page->image, mark.centre, page->truth.scale);
        ASSERT_TRUE(found);
        EXPECT_NEAR(found->x, mark.centre.x, 1.0);
        EXPECT_NEAR(found->y, mark.centre.y, 1.0);
    }
}

TEST(KitCases, SeedsGiveTheSamePageTwice) {
    const KitCase base{.name = "seeded",
                       .variant = 6,
                       .degrade = {.dpi = 150,
                                   .rotation_deg = 0.4,
                                   .blur = BlurKind::Gaussian,
                                   .blur_size = 0.7,
                                   .noise_sigma = 8.0,
                                   .seed = 5},
                       .fill = {.blank_cells = 4, .double_marks = 2, .partial = 2, .light = 2, .erasures = 2,
                                .strays = 3, .seed = 11}};
    auto first = make_case(base);
    auto second = make_case(base);
    ASSERT_TRUE(first && second);
    // The same case must give identical pixels twice. Changing either the degrade seed or the fill
    // seed alone must change them.
    EXPECT_TRUE(first->image.pixels == second->image.pixels);

    KitCase other_noise = base;
    other_noise.degrade.seed = 6;
    KitCase other_fill = base;
    other_fill.fill.seed = 12;
    for (const KitCase* changed : {&other_noise, &other_fill}) {
        auto page = make_case(*changed);
        ASSERT_TRUE(page);
        EXPECT_FALSE(page->image.pixels == first->image.pixels);
    }
}

TEST(KitDegrade, GrayAndBlackWhiteAndBlurDoWhatTheySay) {
    const omr::FormPackage& form = form_of(5);
    const SheetFill fill = make_fill(form, {.seed = 2});
    const RgbImage page = render_sheet(form, fill, {false, geometry_of(form.template_, {.dpi = 150})});
    // Each degrade is applied alone to the same clean page, so each effect is checked in
    // isolation.
    auto gray = degrade_pixels(page, {.gray = true});
    auto bw = degrade_pixels(page, {.black_white = true});
    auto blurred = degrade_pixels(page, {.blur = BlurKind::Box, .blur_size = 1.0});
    ASSERT_TRUE(gray && bw && blurred);
    std::set<int> bw_levels;
    // The loop steps a whole pixel at a time, three channels. Gray output must have equal
    // channels, and black-and-white output must use both 0 and 255 and nothing else.
    for (std::size_t i = 0; i < page.pixels.size(); i += 3) {
        EXPECT_EQ(gray->pixels[i], gray->pixels[i + 1]);
        EXPECT_EQ(gray->pixels[i], gray->pixels[i + 2]);
        bw_levels.insert(bw->pixels[i]);
    }
    EXPECT_EQ(bw_levels, (std::set<int>{0, 255}));
    // A 3 x 3 mean of a lone pixel row: check one mark's top edge softens.
    const PageGeometry g = geometry_of(form.template_, {.dpi = 150});
    const Point mark = to_page(g, {form.template_.marks[0].x, form.template_.marks[0].y});
    const long x = std::lround(mark.x);
    // The row just above the first mark's top edge is pure white on the clean page. After the box
    // blur some of the bar's ink must have spread into it.
    const long top = std::lround(mark.y - kMarkBarHeight * g.scale / 2.0) - 1;
    EXPECT_EQ(gray_at(page, x, top), 255);
    EXPECT_LT(gray_at(*blurred, x, top), 255);
}

}  // namespace
}  // namespace kavrin::kit

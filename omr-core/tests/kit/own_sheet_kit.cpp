// The own sheets' road from the drawing to a scan: rasterise the printable
// drawing once per form at 300 dpi, print it (colour as drawn; black and white
// through a halftone screen; copies by blurring the toner and darkening the
// greys, with specks), fill it with pencil on the reference page, tint the
// paper, then let the scanner resample the sheet through its turn, scales and
// keystone and add its own blur, noise and JPEG.

#include "own_sheet_kit.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <numbers>
#include <ostream>
#include <span>
#include <sstream>
#include <string>

#include "forms/blank_form_drawing.hpp"
#include "forms/blank_form_layout.hpp"
#include "sheet_kit_internal.hpp"
#include "svg_raster.hpp"

namespace kavrin::kit {

namespace {

// The built-in packages in the program's installation order.
constexpr std::string_view kInstalledIds[] = {"optik-129", "optik-840",  "ynt-lgs-01", "3d-tyt",
                                              "aydin-tornel", "kavrin-160", "kavrin-40", "kavrin-20"};

// Period of the black-and-white printer's ordered halftone, reference pixels
// (a 4 x 4 Bayer cell: 75 lines per inch at 300 dpi).
constexpr int kHalftoneCell = 4;
constexpr int kBayer4[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// A copier's toner spread (sigma, reference pixels) and its darkening of greys
// (gray' = 255 (gray / 255)^gamma): one generation takes a mid grey of 163 to
// about 110, two to about 75.
constexpr double kCopySpread = 1.0;
constexpr double kCopyGamma = 1.7;
// A copier short of toner fades a light copy over its generations (one to
// three): each generation's spread (sigma, reference pixels) softens every
// edge, its curve (ink' = 255 (ink / 255)^power, power above 1) drops faint
// print towards the paper, and its density keeps only that share of the
// darkest print. Each sheet draws its own within these bounds. They are those
// of a generation of a two-generation copy, which leave a ring's ink (92 of
// 255 as printed) at some 0 to 6 and a timing mark's at some 130 to 185 gray;
// a copy of other generations spreads the same fade over its generations
// (its excess power and lost density scaled by 2 / generations), so that
// the timing marks still show on every light copy, while the spread grows
// with each generation: a one-generation copy keeps the faintest trace of
// some rings, a three-generation copy the softest edges.
constexpr double kThinSpread[2] = {1.2, 2.4};
constexpr double kThinPower[2] = {1.4, 2.0};
constexpr double kThinDensity[2] = {0.8, 0.92};
constexpr int kThinBoundsGenerations = 2;
// Toner specks per million reference pixels, and their radius (reference pixels).
constexpr double kSpecksPerMillion = 12.0;
constexpr double kSpeckRadius = 1.6;

// Paper tints as channel transmissions.
constexpr double kGreyPaper[3] = {0.84, 0.84, 0.84};
constexpr double kYellowishPaper[3] = {0.99, 0.95, 0.78};

// Bleed-through: the share of the back side's ink that darkens the front.
constexpr double kBleedShare = 0.12;
// A fold's crease: its darkening at the line and the width (sigma, reference
// pixels) of the shade on its flanks; the crease runs at this share of the height.
constexpr double kCreaseDarkening = 0.35;
constexpr double kCreaseSigma = 14.0;
constexpr double kFoldAt = 0.5;
// Uneven light: the share of light lost at the far corner, falling off linearly.
constexpr double kLightLoss = 0.22;
// Copier streaks: how many, their width (reference pixels) and darkening.
constexpr int kStreaks = 4;
constexpr int kStreakWidth = 3;
constexpr double kStreakDarkening = 0.35;

// Samples per page pixel along each axis when the scanner resamples the sheet.
constexpr int kScanSamples = 2;

// A smeared timing mark trails below itself for up to this share of the gap
// to the next mark (so that it never reaches it), fading from this share of
// the mark's ink.
constexpr double kSmearReach = 0.45;
constexpr double kSmearInk = 0.6;

// Handwriting: a cursive line of loops (a prolate cycloid) whose height, loop
// size and stroke width (reference pixels) each line draws within these
// bounds; pen or pencil gray.
constexpr double kWritingLoop[2] = {8.0, 16.0};
constexpr double kWritingStroke[2] = {2.0, 4.0};
constexpr double kWritingGray[2] = {40.0, 120.0};
// Heavy pencil discs beside a field: gray.
constexpr double kHeavyPencilGray[2] = {25.0, 60.0};
// Such a disc is drawn only where no bubble of any field lies within this
// many radii of its centre (it lies beside the field, never in a cell).
constexpr double kHeavyPencilClearance = 2.2;

Result<std::string> read_text_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Error("cannot open " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Where the form's template lies on the sheet at 300 dpi: an own sheet's
// template is the drawing's. Another maker's page is some 1.4 % taller than
// A4 against its width: a school prints it fit to the page, centred, at
// `print_scale` of that fit (a printer's margins shrink it a little more).
PageGeometry sheet_geometry(const omr::FormPackage& form, double print_scale) {
    PageGeometry geometry;
    const omr::Template& tmpl = form.template_;
    if (forms::find_sheet_layout(form.id) != nullptr || tmpl.ref_width == 0 || tmpl.ref_height == 0) return geometry;
    const double fit = std::min(static_cast<double>(kRefWidth) / tmpl.ref_width,
                                static_cast<double>(kRefHeight) / tmpl.ref_height);
    geometry.scale = fit * print_scale;
    geometry.a11 = geometry.a22 = geometry.scale;
    geometry.bx = (kRefWidth - tmpl.ref_width * geometry.scale) / 2.0;
    geometry.by = (kRefHeight - tmpl.ref_height * geometry.scale) / 2.0;
    return geometry;
}

// The blank sheet at 300 dpi: an own sheet's printable drawing; another
// maker's sheet, of which the program holds no drawing, as its package shows
// it (timing bars and pink rings). Drawn once per form at the fit itself;
// sheets printed smaller are drawn each time, as each page draws its own scale.
Result<RgbImage> blank_print(const omr::FormPackage& form, double print_scale) {
    const auto draw = [&]() -> Result<RgbImage> {
        if (const forms::SheetLayout* layout = forms::find_sheet_layout(form.id))
            return builtin_forms::rasterise_svg(forms::draw_blank_form(*layout), {kRefWidth, kRefHeight});
        return render_sheet(form, SheetFill{}, RenderOptions{.geometry = sheet_geometry(form, print_scale)});
    };
    if (print_scale != 1.0 && forms::find_sheet_layout(form.id) == nullptr) return draw();
    static std::mutex guard;
    static std::map<std::string, RgbImage, std::less<>> drawn;
    const std::lock_guard lock(guard);
    if (const auto found = drawn.find(form.id); found != drawn.end()) return found->second;
    Result<RgbImage> image = draw();
    if (!image) return image.error();
    drawn.emplace(form.id, *image);
    return image;
}

std::uint8_t clamp_byte(double value) { return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 255.0))); }

// Gray of every pixel, one byte per pixel.
std::vector<std::uint8_t> gray_of(const RgbImage& image) {
    std::vector<std::uint8_t> gray(std::size_t{image.width} * image.height);
    for (std::size_t i = 0; i < gray.size(); ++i) {
        const std::uint8_t* p = image.pixels.data() + 3 * i;
        gray[i] = static_cast<std::uint8_t>((299u * p[0] + 587u * p[1] + 114u * p[2]) / 1000u);
    }
    return gray;
}

void gaussian_blur(std::vector<std::uint8_t>& gray, std::uint32_t width, std::uint32_t height, double sigma) {
    const long reach = std::max(1L, static_cast<long>(std::ceil(3.0 * sigma)));
    std::vector<double> kernel;
    double total = 0.0;
    for (long k = -reach; k <= reach; ++k) {
        kernel.push_back(std::exp(-static_cast<double>(k * k) / (2.0 * sigma * sigma)));
        total += kernel.back();
    }
    for (double& w : kernel) w /= total;
    std::vector<double> across(gray.size());
    const long w = width, h = height;
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) {
            double sum = 0.0;
            for (long k = -reach; k <= reach; ++k)
                sum += kernel[static_cast<std::size_t>(k + reach)] * gray[static_cast<std::size_t>(y * w + std::clamp(x + k, 0L, w - 1))];
            across[static_cast<std::size_t>(y * w + x)] = sum;
        }
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) {
            double sum = 0.0;
            for (long k = -reach; k <= reach; ++k)
                sum += kernel[static_cast<std::size_t>(k + reach)] * across[static_cast<std::size_t>(std::clamp(y + k, 0L, h - 1) * w + x)];
            gray[static_cast<std::size_t>(y * w + x)] = clamp_byte(sum);
        }
}

void halftone(std::vector<std::uint8_t>& gray, std::uint32_t width) {
    for (std::size_t i = 0; i < gray.size(); ++i) {
        const std::size_t x = i % width, y = i / width;
        const double level = (kBayer4[y % kHalftoneCell][x % kHalftoneCell] + 0.5) * 255.0 / 16.0;
        // Paper stays paper and solid print stays solid: only the greys are screened.
        if (gray[i] > 250 || gray[i] < 5) continue;
        gray[i] = gray[i] > level ? 255 : 0;
    }
}

void copy_generation(std::vector<std::uint8_t>& gray, std::uint32_t width, std::uint32_t height, detail::Rng& rng) {
    gaussian_blur(gray, width, height, kCopySpread);
    for (std::uint8_t& g : gray) g = clamp_byte(255.0 * std::pow(g / 255.0, kCopyGamma));
    const auto specks = static_cast<std::size_t>(kSpecksPerMillion * static_cast<double>(gray.size()) / 1e6);
    for (std::size_t s = 0; s < specks; ++s) {
        const double cx = rng.uniform(0.0, width), cy = rng.uniform(0.0, height);
        const long r = static_cast<long>(std::ceil(kSpeckRadius));
        for (long dy = -r; dy <= r; ++dy)
            for (long dx = -r; dx <= r; ++dx) {
                const long x = static_cast<long>(cx) + dx, y = static_cast<long>(cy) + dy;
                if (x < 0 || y < 0 || x >= static_cast<long>(width) || y >= static_cast<long>(height)) continue;
                if (std::hypot(dx, dy) <= kSpeckRadius) gray[static_cast<std::size_t>(y) * width + x] = 40;
            }
    }
}

void thin_toner_generation(std::vector<std::uint8_t>& gray, std::uint32_t width, std::uint32_t height, int generations,
                           detail::Rng& rng) {
    const double share = static_cast<double>(kThinBoundsGenerations) / generations;
    gaussian_blur(gray, width, height, rng.uniform(kThinSpread[0], kThinSpread[1]));
    const double power = 1.0 + share * (rng.uniform(kThinPower[0], kThinPower[1]) - 1.0);
    const double density = 1.0 - share * (1.0 - rng.uniform(kThinDensity[0], kThinDensity[1]));
    for (std::uint8_t& g : gray) g = clamp_byte(255.0 - density * 255.0 * std::pow((255.0 - g) / 255.0, power));
}

// The blank sheet as printed (and copied), on white paper.
RgbImage printed(RgbImage blank, Print print, int light_generations, std::uint64_t seed) {
    if (print == Print::Colour) return blank;
    std::vector<std::uint8_t> gray = gray_of(blank);
    halftone(gray, blank.width);
    detail::Rng rng(detail::hash_combine(seed, 0xC0B1));
    if (print == Print::Copy || print == Print::DarkCopy) copy_generation(gray, blank.width, blank.height, rng);
    if (print == Print::DarkCopy) copy_generation(gray, blank.width, blank.height, rng);
    if (print == Print::LightCopy)
        for (int g = 0; g < light_generations; ++g)
            thin_toner_generation(gray, blank.width, blank.height, light_generations, rng);
    for (std::size_t i = 0; i < gray.size(); ++i)
        blank.pixels[3 * i] = blank.pixels[3 * i + 1] = blank.pixels[3 * i + 2] = gray[i];
    return blank;
}

// Lightens the print about one end mark of the column to `kept` of its ink.
// The box reaches 40 reference pixels across the mark's centre and 0.4 of
// the gap to its neighbour up and down, so no other mark is touched.
void fade_end_mark(RgbImage& sheet, const PageGeometry& reference, const omr::Template& tmpl, ColumnEnd end,
                   double kept) {
    if (end == ColumnEnd::None || tmpl.marks.size() < 2) return;
    if (end == ColumnEnd::Both) {
        fade_end_mark(sheet, reference, tmpl, ColumnEnd::First, kept);
        fade_end_mark(sheet, reference, tmpl, ColumnEnd::Last, kept);
        return;
    }
    const bool first = end == ColumnEnd::First;
    const omr::Mark& mark = first ? tmpl.marks.front() : tmpl.marks.back();
    const omr::Mark& neighbour = first ? tmpl.marks[1] : tmpl.marks[tmpl.marks.size() - 2];
    const double half_height = 0.4 * std::fabs(neighbour.y - mark.y);
    constexpr double kHalfWidth = 40.0;
    const Point low = to_page(reference, {mark.x - kHalfWidth, mark.y - half_height});
    const Point high = to_page(reference, {mark.x + kHalfWidth, mark.y + half_height});
    const auto x0 = static_cast<std::uint32_t>(std::clamp(std::floor(std::min(low.x, high.x)), 0.0, sheet.width - 1.0));
    const auto x1 = static_cast<std::uint32_t>(std::clamp(std::ceil(std::max(low.x, high.x)), 0.0, sheet.width - 1.0));
    const auto y0 = static_cast<std::uint32_t>(std::clamp(std::floor(std::min(low.y, high.y)), 0.0, sheet.height - 1.0));
    const auto y1 = static_cast<std::uint32_t>(std::clamp(std::ceil(std::max(low.y, high.y)), 0.0, sheet.height - 1.0));
    for (std::uint32_t y = y0; y <= y1; ++y)
        for (std::uint32_t x = x0; x <= x1; ++x) {
            std::uint8_t* p = sheet.at(x, y);
            for (int ch = 0; ch < 3; ++ch) p[ch] = clamp_byte(255.0 - kept * (255.0 - p[ch]));
        }
}

// A drawing printed whole and centred: its points lie on the paper where drawn, to the bit.
bool printed_as_drawn(const OnPaper& on_paper) {
    return on_paper.scale == 1.0 && on_paper.stretch_x == 1.0 && on_paper.stretch_y == 1.0 && on_paper.offset_x == 0.0 &&
           on_paper.offset_y == 0.0;
}

// Where a point of the drawing lies on the paper, and back.
Point drawing_to_paper(const OnPaper& on_paper, Point drawing) {
    const double cx = (kRefWidth - 1) / 2.0, cy = (kRefHeight - 1) / 2.0;
    return {cx + on_paper.scale * on_paper.stretch_x * (drawing.x - cx) + on_paper.offset_x,
            cy + on_paper.scale * on_paper.stretch_y * (drawing.y - cy) + on_paper.offset_y};
}

Point paper_to_drawing(const OnPaper& on_paper, Point paper) {
    const double cx = (kRefWidth - 1) / 2.0, cy = (kRefHeight - 1) / 2.0;
    return {cx + (paper.x - cx - on_paper.offset_x) / (on_paper.scale * on_paper.stretch_x),
            cy + (paper.y - cy - on_paper.offset_y) / (on_paper.scale * on_paper.stretch_y)};
}

// The box around a timing mark that holds its print and nothing of its
// neighbours': 40 reference pixels across its centre, `share` of the gap to
// its nearer neighbour up and down.
struct MarkBox {
    std::uint32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    double gap = 0.0;  // page pixels to the nearer neighbour
};

MarkBox mark_box(const RgbImage& sheet, const PageGeometry& reference, const omr::Template& tmpl, std::size_t index,
                 double share) {
    const omr::Mark& mark = tmpl.marks[index];
    double gap = std::numeric_limits<double>::infinity();
    if (index > 0) gap = std::min(gap, std::fabs(static_cast<double>(tmpl.marks[index - 1].y) - mark.y));
    if (index + 1 < tmpl.marks.size()) gap = std::min(gap, std::fabs(static_cast<double>(tmpl.marks[index + 1].y) - mark.y));
    constexpr double kHalfWidth = 40.0;
    const Point low = to_page(reference, {mark.x - kHalfWidth, mark.y - share * gap});
    const Point high = to_page(reference, {mark.x + kHalfWidth, mark.y + share * gap});
    const auto clamp_to = [](double v, std::uint32_t size) {
        return static_cast<std::uint32_t>(std::clamp(v, 0.0, size - 1.0));
    };
    return {clamp_to(std::floor(std::min(low.x, high.x)), sheet.width),
            clamp_to(std::ceil(std::max(low.x, high.x)), sheet.width),
            clamp_to(std::floor(std::min(low.y, high.y)), sheet.height),
            clamp_to(std::ceil(std::max(low.y, high.y)), sheet.height), gap * reference.scale};
}

// Timing marks inside the column worn by the copies: faded to a share of
// their ink, or smeared along the feed, the trail fading below the mark.
void wear_marks(RgbImage& sheet, const PageGeometry& reference, const omr::Template& tmpl,
                std::span<const WornMark> worn) {
    for (const WornMark& w : worn) {
        if (w.index < 0 || static_cast<std::size_t>(w.index) >= tmpl.marks.size() || tmpl.marks.size() < 2) continue;
        const MarkBox box = mark_box(sheet, reference, tmpl, static_cast<std::size_t>(w.index), 0.4);
        if (!w.smeared) {
            for (std::uint32_t y = box.y0; y <= box.y1; ++y)
                for (std::uint32_t x = box.x0; x <= box.x1; ++x) {
                    std::uint8_t* p = sheet.at(x, y);
                    for (int ch = 0; ch < 3; ++ch) p[ch] = clamp_byte(255.0 - w.kept * (255.0 - p[ch]));
                }
            continue;
        }
        const auto reach = static_cast<std::uint32_t>(kSmearReach * box.gap);
        if (reach == 0) continue;
        const RgbImage before = sheet;
        for (std::uint32_t y = box.y0; y <= box.y1; ++y)
            for (std::uint32_t x = box.x0; x <= box.x1; ++x) {
                const std::uint8_t* source = before.view().at(x, y);
                for (std::uint32_t k = 1; k <= reach && y + k < sheet.height; ++k) {
                    const double share = kSmearInk * (1.0 - static_cast<double>(k) / reach);
                    std::uint8_t* p = sheet.at(x, y + k);
                    for (int ch = 0; ch < 3; ++ch)
                        p[ch] = std::min(p[ch], clamp_byte(255.0 - share * (255.0 - source[ch])));
                }
            }
    }
}

void add_specks(RgbImage& sheet, double per_million, detail::Rng& rng) {
    const auto specks = static_cast<std::size_t>(per_million * sheet.width * static_cast<double>(sheet.height) / 1e6);
    const long r = static_cast<long>(std::ceil(kSpeckRadius));
    for (std::size_t s = 0; s < specks; ++s) {
        const double cx = rng.uniform(0.0, sheet.width), cy = rng.uniform(0.0, sheet.height);
        const auto gray = static_cast<std::uint8_t>(rng.uniform(40.0, 140.0));
        for (long dy = -r; dy <= r; ++dy)
            for (long dx = -r; dx <= r; ++dx) {
                const long x = static_cast<long>(cx) + dx, y = static_cast<long>(cy) + dy;
                if (x < 0 || y < 0 || x >= static_cast<long>(sheet.width) || y >= static_cast<long>(sheet.height)) continue;
                if (std::hypot(dx, dy) > kSpeckRadius) continue;
                std::uint8_t* p = sheet.at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
                for (int ch = 0; ch < 3; ++ch) p[ch] = std::min(p[ch], gray);
            }
    }
}

// A round stroke of `gray` ink and half-width `half` at (cx, cy), over what lies there.
void stamp_disc(RgbImage& sheet, double cx, double cy, double half, double gray) {
    const long r = static_cast<long>(std::ceil(half + 1.0));
    for (long dy = -r; dy <= r; ++dy)
        for (long dx = -r; dx <= r; ++dx) {
            const long x = std::lround(cx) + dx, y = std::lround(cy) + dy;
            if (x < 0 || y < 0 || x >= static_cast<long>(sheet.width) || y >= static_cast<long>(sheet.height)) continue;
            const double coverage = std::clamp(half + 0.5 - std::hypot(static_cast<double>(x) - cx, static_cast<double>(y) - cy), 0.0, 1.0);
            if (coverage <= 0.0) continue;
            std::uint8_t* p = sheet.at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
            for (int ch = 0; ch < 3; ++ch)
                p[ch] = std::min(p[ch], clamp_byte(p[ch] - coverage * (p[ch] - gray * p[ch] / 255.0)));
        }
}

struct BubbleRef {
    std::size_t field = 0;
    std::size_t bubble = 0;
};

// Fields of at least two bubbles, in template order.
std::vector<std::size_t> fields_with_rows(const omr::Template& tmpl) {
    std::vector<std::size_t> out;
    for (std::size_t f = 0; f < tmpl.fields.size(); ++f)
        if (tmpl.fields[f].bubbles.size() >= 2) out.push_back(f);
    return out;
}

// Lines of handwriting, each across one field drawn from `seed`, on the
// drawing; the bubbles a stroke reaches into.
std::vector<BubbleRef> write_across_fields(RgbImage& sheet, const PageGeometry& reference, const omr::Template& tmpl,
                                           int lines, std::uint64_t seed) {
    std::vector<BubbleRef> touched;
    const std::vector<std::size_t> candidates = fields_with_rows(tmpl);
    if (lines <= 0 || candidates.empty()) return touched;
    detail::Rng rng(detail::hash_combine(seed, 0x3717));
    const double radius = tmpl.radius * reference.scale;
    for (int line = 0; line < lines; ++line) {
        const omr::Field& field = tmpl.fields[candidates[rng.below(candidates.size())]];
        double left = std::numeric_limits<double>::infinity(), right = -left, top = left, bottom = -left;
        for (const omr::Bubble& b : field.bubbles) {
            const Point p = to_page(reference, {b.x, b.y});
            left = std::min(left, p.x), right = std::max(right, p.x);
            top = std::min(top, p.y), bottom = std::max(bottom, p.y);
        }
        const double loop = rng.uniform(kWritingLoop[0], kWritingLoop[1]);
        const double half = 0.5 * rng.uniform(kWritingStroke[0], kWritingStroke[1]);
        const double gray = rng.uniform(kWritingGray[0], kWritingGray[1]);
        const double baseline = rng.uniform(top, bottom);
        const double slope = rng.uniform(-0.08, 0.08);
        const double start = left - 2.0 * radius, end = right + 2.0 * radius;
        // Loops advance by about their own size per turn; some letters rise.
        const double advance = rng.uniform(0.8, 1.4) * loop;
        std::vector<Point> path;
        for (double t = 0.0;; t += 0.05) {
            const double x = start + advance * t / (2.0 * std::numbers::pi) - 0.6 * loop * std::sin(t);
            if (x > end) break;
            const double rise = std::sin(0.37 * t) > 0.6 ? 1.8 : 1.0;
            const double y = baseline + slope * (x - start) - rise * loop * 0.5 * (1.0 - std::cos(t));
            path.push_back({x, y});
        }
        for (const Point& p : path) stamp_disc(sheet, p.x, p.y, half, gray);
        for (std::size_t f = 0; f < tmpl.fields.size(); ++f)
            for (std::size_t i = 0; i < tmpl.fields[f].bubbles.size(); ++i) {
                const Point c = to_page(reference, {tmpl.fields[f].bubbles[i].x, tmpl.fields[f].bubbles[i].y});
                const bool reached = std::any_of(path.begin(), path.end(), [&](const Point& p) {
                    return std::hypot(p.x - c.x, p.y - c.y) <= radius + half + 1.0;
                });
                if (reached) touched.push_back({f, i});
            }
    }
    return touched;
}

// Heavy pencil discs one pitch beyond the row ends of fields drawn from
// `seed`, on one side of each, wherever no bubble lies near.
void pencil_beside_fields(RgbImage& sheet, const PageGeometry& reference, const omr::Template& tmpl, int fields,
                          double radius_share, std::uint64_t seed) {
    const std::vector<std::size_t> candidates = fields_with_rows(tmpl);
    if (fields <= 0 || candidates.empty()) return;
    detail::Rng rng(detail::hash_combine(seed, 0x9E4C));
    const double radius = tmpl.radius;  // template units, as the bubbles
    for (int k = 0; k < fields; ++k) {
        const omr::Field& field = tmpl.fields[candidates[rng.below(candidates.size())]];
        // The field's pitch across: the nearest bubble beside one in its row.
        double pitch = std::numeric_limits<double>::infinity();
        for (const omr::Bubble& a : field.bubbles)
            for (const omr::Bubble& b : field.bubbles)
                if (std::fabs(a.y - b.y) < radius && std::fabs(a.x - b.x) > radius)
                    pitch = std::min(pitch, static_cast<double>(std::fabs(a.x - b.x)));
        if (!std::isfinite(pitch)) continue;
        const double side = rng.uniform() < 0.5 ? -1.0 : 1.0;
        const double gray = rng.uniform(kHeavyPencilGray[0], kHeavyPencilGray[1]);
        for (const omr::Bubble& b : field.bubbles) {
            const double x = b.x + side * pitch, y = b.y;
            bool clear = true;
            for (const omr::Field& other : tmpl.fields)
                for (const omr::Bubble& o : other.bubbles)
                    if (std::hypot(o.x - x, o.y - y) < kHeavyPencilClearance * radius) clear = false;
            if (!clear || rng.uniform() < 0.3) continue;
            const Point c = to_page(reference, {x, y});
            const double r = radius_share * radius * reference.scale;
            stamp_disc(sheet, c.x, c.y, r, gray);
        }
    }
}

void tint(RgbImage& image, Paper paper) {
    if (paper == Paper::White) return;
    const double* t = paper == Paper::Grey ? kGreyPaper : kYellowishPaper;
    for (std::size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = clamp_byte(image.pixels[i] * t[i % 3]);
}

// Darkens every pixel by a share of light lost (0 none, 1 black).
template <class Loss>
void darken(RgbImage& image, Loss loss) {
    for (std::uint32_t y = 0; y < image.height; ++y)
        for (std::uint32_t x = 0; x < image.width; ++x) {
            const double keep = 1.0 - std::clamp(loss(x, y), 0.0, 1.0);
            std::uint8_t* p = image.at(x, y);
            for (int ch = 0; ch < 3; ++ch) p[ch] = clamp_byte(p[ch] * keep);
        }
}

// The sheet's wear, on the reference sheet after its fill. The back side is
// the blank print of the same form, mirrored as it shows through.
void worn(RgbImage& sheet, const RgbImage& back, const Wear& wear, std::uint64_t seed) {
    if (wear.bleed_through) {
        darken(sheet, [&](std::uint32_t x, std::uint32_t y) {
            const std::uint8_t* b = back.view().at(sheet.width - 1 - x, y);
            return kBleedShare * (1.0 - (b[0] + b[1] + b[2]) / (3.0 * 255.0));
        });
    }
    if (wear.fold) {
        const double crease = kFoldAt * sheet.height;
        darken(sheet, [&](std::uint32_t, std::uint32_t y) {
            const double d = (y - crease) / kCreaseSigma;
            return kCreaseDarkening * std::exp(-0.5 * d * d);
        });
    }
    if (wear.uneven_light) {
        const double far = static_cast<double>(sheet.width) + sheet.height;
        darken(sheet, [&](std::uint32_t x, std::uint32_t y) { return kLightLoss * (x + y) / far; });
    }
    if (wear.streaks) {
        detail::Rng rng(detail::hash_combine(seed, 0x57EA));
        std::vector<std::uint32_t> lefts;
        for (int k = 0; k < kStreaks; ++k)
            lefts.push_back(static_cast<std::uint32_t>(rng.uniform(0.0, sheet.width - kStreakWidth)));
        darken(sheet, [&](std::uint32_t x, std::uint32_t) {
            for (std::uint32_t left : lefts)
                if (x >= left && x < left + kStreakWidth) return kStreakDarkening;
            return 0.0;
        });
    }
}

// Where the scan puts a point of the reference sheet (the inverse of the
// scanner's resampling below), page pixels of the uncut scan.
Point scanned_point(const OwnScan& scan, const OnPaper& on_paper, Point drawing) {
    const Point ref = printed_as_drawn(on_paper) ? drawing : drawing_to_paper(on_paper, drawing);
    const double k = scan.dpi / static_cast<double>(kRefDpi);
    const double width = std::round(kRefWidth * k), height = std::round(kRefHeight * k);
    const double angle = scan.rotation_deg * std::numbers::pi / 180.0;
    const double c = std::cos(angle), s = std::sin(angle);
    const double ref_v = ref.y - (kRefHeight - 1) / 2.0;
    const double across = k * scan.scale_across * (1.0 + scan.keystone * ref_v / kRefHeight);
    const double u = (ref.x - (kRefWidth - 1) / 2.0) * across;
    const double v = ref_v * k * scan.scale_along;
    return {c * u - s * v + (width - 1) / 2.0 + scan.shift_x, s * u + c * v + (height - 1) / 2.0 + scan.shift_y};
}

// The scan without its `cut` rightmost columns.
RgbImage cut_off_right(RgbImage page, std::uint32_t cut) {
    if (cut == 0 || cut >= page.width) return page;
    RgbImage kept(page.width - cut, page.height);
    for (std::uint32_t y = 0; y < page.height; ++y)
        std::copy(page.at(0, y), page.at(0, y) + 3 * std::size_t{kept.width}, kept.at(0, y));
    return kept;
}

// The scanner's resampling: every page pixel averages a few bilinear samples
// of the reference sheet through the inverse of the scan's geometry.
RgbImage scanned(const RgbImage& sheet, const OwnScan& scan, const OnPaper& on_paper) {
    const double k = scan.dpi / static_cast<double>(kRefDpi);
    const auto width = static_cast<std::uint32_t>(std::lround(kRefWidth * k));
    const auto height = static_cast<std::uint32_t>(std::lround(kRefHeight * k));
    RgbImage page(width, height);
    const double angle = scan.rotation_deg * std::numbers::pi / 180.0;
    const double c = std::cos(angle), s = std::sin(angle);
    const double ref_cx = (kRefWidth - 1) / 2.0, ref_cy = (kRefHeight - 1) / 2.0;
    const double page_cx = (width - 1) / 2.0 + scan.shift_x, page_cy = (height - 1) / 2.0 + scan.shift_y;
    const bool as_drawn = printed_as_drawn(on_paper);
    const auto sample = [&](double paper_x, double paper_y, double out[3]) {
        const Point drawing = as_drawn ? Point{paper_x, paper_y} : paper_to_drawing(on_paper, {paper_x, paper_y});
        const double x = drawing.x, y = drawing.y;
        if (x < 0.0 || y < 0.0 || x > kRefWidth - 1.0 || y > kRefHeight - 1.0) {
            out[0] += 255.0, out[1] += 255.0, out[2] += 255.0;
            return;
        }
        const auto x0 = static_cast<std::uint32_t>(x), y0 = static_cast<std::uint32_t>(y);
        const std::uint32_t x1 = std::min(x0 + 1, kRefWidth - 1), y1 = std::min(y0 + 1, kRefHeight - 1);
        const double fx = x - x0, fy = y - y0;
        const std::uint8_t* p00 = sheet.pixels.data() + 3 * (std::size_t{y0} * kRefWidth + x0);
        const std::uint8_t* p10 = sheet.pixels.data() + 3 * (std::size_t{y0} * kRefWidth + x1);
        const std::uint8_t* p01 = sheet.pixels.data() + 3 * (std::size_t{y1} * kRefWidth + x0);
        const std::uint8_t* p11 = sheet.pixels.data() + 3 * (std::size_t{y1} * kRefWidth + x1);
        for (int ch = 0; ch < 3; ++ch)
            out[ch] += (p00[ch] * (1 - fx) + p10[ch] * fx) * (1 - fy) + (p01[ch] * (1 - fx) + p11[ch] * fx) * fy;
    };
    for (std::uint32_t py = 0; py < height; ++py) {
        for (std::uint32_t px = 0; px < width; ++px) {
            double sum[3] = {0.0, 0.0, 0.0};
            for (int j = 0; j < kScanSamples; ++j) {
                for (int i = 0; i < kScanSamples; ++i) {
                    const double dx = px - 0.5 + (i + 0.5) / kScanSamples - page_cx;
                    const double dy = py - 0.5 + (j + 0.5) / kScanSamples - page_cy;
                    // Undo the turn, then the scales; the keystone scales each row across by its height.
                    const double u = c * dx + s * dy;
                    const double v = -s * dx + c * dy;
                    const double ref_v = v / (k * scan.scale_along);
                    const double across = k * scan.scale_across * (1.0 + scan.keystone * ref_v / kRefHeight);
                    sample(ref_cx + u / across, ref_cy + ref_v, sum);
                }
            }
            std::uint8_t* out = page.at(px, py);
            for (int ch = 0; ch < 3; ++ch) out[ch] = clamp_byte(sum[ch] / (kScanSamples * kScanSamples));
        }
    }
    return page;
}

}  // namespace

const std::vector<omr::FormPackageHandle>& installed_forms() {
    static const std::vector<omr::FormPackageHandle> forms = [] {
        std::vector<omr::FormPackageHandle> out;
        for (std::string_view id : kInstalledIds) {
            auto text = read_text_file(std::string(KAVRIN_FORMS_DATA_DIR) + "/" + std::string(id) + ".json");
            if (!text) continue;
            auto package = omr::FormPackage::from_json(*text);
            if (package) out.push_back(std::make_shared<const omr::FormPackage>(std::move(package).value()));
        }
        return out;
    }();
    return forms;
}

Result<omr::FormPackageHandle> installed_form(std::string_view id) {
    for (const omr::FormPackageHandle& form : installed_forms())
        if (form->id == id) return form;
    return Error("no installed form " + std::string(id));
}

Result<Page> make_own_page(const OwnSheetCase& own_case) {
    auto form = installed_form(own_case.form_id);
    if (!form) return form.error();
    auto blank = blank_print(**form, own_case.print_scale);
    if (!blank) return blank.error().context(std::string(own_case.name));
    const std::uint64_t seed = own_case.fill.seed;
    RgbImage sheet = printed(*blank, own_case.print, own_case.copy_generations, seed);
    const SheetFill fill = make_fill(**form, own_case.fill);
    const PageGeometry reference = sheet_geometry(**form, own_case.print_scale);
    fade_end_mark(sheet, reference, (*form)->template_, own_case.faded_mark, own_case.faded_mark_ink);
    wear_marks(sheet, reference, (*form)->template_, own_case.worn_marks);
    if (own_case.specks_per_million > 0.0) {
        detail::Rng speck_rng(detail::hash_combine(seed, 0x5BEC));
        add_specks(sheet, own_case.specks_per_million, speck_rng);
    }
    for (const FillMark& mark : fill.marks) detail::draw_mark(sheet, reference, (*form)->template_, mark, fill.seed, fill.pencil);
    pencil_beside_fields(sheet, reference, (*form)->template_, own_case.pencil_beside,
                         own_case.pencil_beside_radius, seed);
    const std::vector<BubbleRef> written =
        write_across_fields(sheet, reference, (*form)->template_, own_case.handwriting, seed);
    worn(sheet, *blank, own_case.wear, seed);
    tint(sheet, own_case.paper);

    Degrade pixels;
    pixels.blur = BlurKind::Gaussian;
    pixels.blur_size = own_case.scan.blur_sigma;
    pixels.noise_sigma = own_case.scan.noise_sigma;
    pixels.jpeg_quality = own_case.scan.jpeg_quality;
    pixels.seed = detail::hash_combine(seed, 0x5CA7);
    auto image = degrade_pixels(
        cut_off_right(scanned(sheet, own_case.scan, own_case.on_paper), own_case.scan.cut_right), pixels);
    if (!image) return image.error().context(std::string(own_case.name));

    SheetTruth truth = make_truth(**form, fill, reference);
    // A cell a stroke of handwriting reaches into may be flagged or read as
    // its own answer or as a bubble the stroke crossed, never as any other.
    for (const BubbleRef& at : written) {
        const omr::Field& field = (*form)->template_.fields[at.field];
        const omr::Bubble& bubble = field.bubbles[at.bubble];
        const std::uint64_t c = omr::cell_of(field, bubble);
        if (c >= omr::cell_count(field)) continue;
        CellTruth& cell = truth.fields[at.field].cells[static_cast<std::size_t>(c)];
        if (!cell.lenient && cell.status == omr::CellStatus::Ok && cell.value) cell.ok_values.push_back(*cell.value);
        cell.lenient = true;
        if (cell.must_flag) continue;
        const std::uint64_t v = omr::value_index(field, bubble);
        if (v < field.values.size()) cell.ok_values.push_back(field.values[v]);
    }
    if (own_case.scan.cut_right > 0) {
        // A cell with a bubble off the scan must be flagged; one whose bubble
        // is cut, but has its centre on the scan, may read anything but a wrong value.
        const double edge = static_cast<double>(image->width) - 0.5;
        const double radius =
            (*form)->template_.radius * reference.scale * (own_case.scan.dpi / static_cast<double>(kRefDpi));
        for (std::size_t f = 0; f < truth.fields.size(); ++f) {
            const omr::Field& field = (*form)->template_.fields[f];
            const std::uint64_t cells = omr::cell_count(field);
            for (const omr::Bubble& bubble : field.bubbles) {
                const std::uint64_t c = omr::cell_of(field, bubble);
                if (c >= cells) continue;
                const double x = scanned_point(own_case.scan, own_case.on_paper, to_page(reference, {bubble.x, bubble.y})).x;
                CellTruth& cell = truth.fields[f].cells[static_cast<std::size_t>(c)];
                if (x + radius < edge) continue;
                if (!cell.lenient && cell.status == omr::CellStatus::Ok && cell.value)
                    cell.ok_values.push_back(*cell.value);
                cell.lenient = true;
                if (x > edge) {
                    cell.must_flag = true;
                    cell.ok_values.clear();
                }
            }
        }
    }
    truth.width = image->width;
    truth.height = image->height;
    truth.scale = reference.scale * own_case.scan.dpi / static_cast<double>(kRefDpi);
    truth.marks.clear();
    // Every bubble centre where the print, the paper and the scanner put it.
    for (std::size_t f = 0; f < truth.fields.size(); ++f) {
        std::vector<Point>& bubbles = truth.fields[f].bubbles;
        bubbles.clear();
        for (const omr::Bubble& bubble : (*form)->template_.fields[f].bubbles)
            bubbles.push_back(scanned_point(own_case.scan, own_case.on_paper, to_page(reference, {bubble.x, bubble.y})));
    }
    return Page{**form, std::move(image).value(), std::move(truth), reference};
}

Result<Point> own_page_point(const OwnSheetCase& own_case, double x, double y) {
    auto form = installed_form(own_case.form_id);
    if (!form) return form.error();
    const PageGeometry reference = sheet_geometry(**form, own_case.print_scale);
    return scanned_point(own_case.scan, own_case.on_paper, to_page(reference, {x, y}));
}

void PrintTo(const OwnSheetCase& own_case, std::ostream* out) { *out << own_case.name; }

}  // namespace kavrin::kit

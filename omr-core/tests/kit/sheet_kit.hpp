#pragma once
// The synthetic sheet kit of the mark-reading tests. It builds eight distinct
// answer-sheet forms, prints them onto a page as a scanner would see them
// (timing bars, pink bubble rings, optionally dark option letters), fills
// chosen bubbles with pencil marks of several kinds, degrades the page like a
// real scan, and states the truth: what every cell should read and where every
// timing mark and bubble centre lands on the delivered page.
//
// The truth comes only from the kit's own geometry (the affine map from the
// reference page to the delivered page), never from the reading code. Every
// random choice is drawn from a seed, so a case gives the same page every time.
//
// Coordinates: reference pixels of the form's template, and page pixels of the
// delivered page, both with the centre of pixel (i, j) at (i, j).

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "common/image.hpp"
#include "omr/form_package.hpp"
#include "omr/sheet_read.hpp"

namespace kavrin::kit {

// The reference page of every synthetic form: A4 at 300 dpi.
inline constexpr std::uint32_t kRefWidth = 2480;
inline constexpr std::uint32_t kRefHeight = 3508;
inline constexpr int kRefDpi = 300;
inline constexpr int kVariantCount = 8;

// A printed timing bar, reference pixels; wider than tall like every sheet's marks.
inline constexpr double kMarkBarWidth = 52.0;
inline constexpr double kMarkBarHeight = 16.0;

struct Point {
    double x = 0.0;
    double y = 0.0;
};

// ---------------------------------------------------------------- forms

// Synthetic form `variant` (0 .. kVariantCount - 1; others are taken modulo):
// id "sentetik-<variant>", timing marks, and the fields `ogrenci_no`,
// `ad_soyad`, `kitapcik` and `cevaplar`. The variants differ in mark count,
// mark spacing, bubble size and field layout. The baselines are measured on
// the blank form printed with or without letters in the rings.
omr::FormPackage make_form(int variant, bool letters_in_rings = false);

// Every synthetic form, in variant order, as the installed forms of a program.
std::vector<omr::FormPackageHandle> make_forms();

// ---------------------------------------------------------------- geometry

// Where the reference page lands on the delivered page: page = A * ref + b,
// with the 180-degree turn, if any, already folded into A and b.
struct PageGeometry {
    double a11 = 1.0, a12 = 0.0, a21 = 0.0, a22 = 1.0;
    double bx = 0.0, by = 0.0;
    std::uint32_t width = kRefWidth;
    std::uint32_t height = kRefHeight;
    double scale = 1.0;  // page pixels per reference pixel
    bool turned = false;
    // Rows cut from the top and bottom of the scaled page before the turn.
    std::uint32_t cut_top_rows = 0;
    std::uint32_t cut_bottom_rows = 0;
};

Point to_page(const PageGeometry& geometry, Point ref);
Point to_reference(const PageGeometry& geometry, Point page);

// ---------------------------------------------------------------- fills

enum class MarkStyle {
    Full,         // dark pencil disc a little smaller than the ring, uneven soft edge
    Partial,      // half disc, thick check or narrow smudge over about half the bubble
    LightPencil,  // a whole disc of light gray pencil
    Erasure,      // the faint gray residue of an erased mark
    Stray,        // a small dark dot or stroke in the gap beside the bubble, outside every ring
    Dot,          // a small dark dot inside the bubble
    HalfErased,   // a full mark of which an eraser took one half down to a trace
    CrossedOut,   // a full mark crossed out with an X of pen or pencil strokes leaving it past the ring
    Tick,         // a tick of pen or pencil alone in the bubble
    SmallDot,     // a dot of pen or pencil from a speck's size to half the radius, of any pressure
    VariedTick,   // a tick, a hook or a slash of pen or pencil, of any size, angle and pressure
    // A dark or light fill crossed out with an X or a + of pen or pencil at
    // any angle, width and pressure, whose strokes overshoot the ring, end on
    // it, or stop just short of it past the fill.
    VariedCross,
    // A full mark (of dark pencil or light) an eraser took part of, from a
    // third to two thirds of it, rubbed out weakly or hard along any
    // direction: its trace ranges from a grey shadow to nearly nothing, streaked
    // along the rubbing, and its edge runs straight or ragged.
    VariedHalfErased,
};

struct FillMark {
    std::size_t field = 0;   // index into the template's fields
    std::size_t bubble = 0;  // index into that field's bubbles
    MarkStyle style = MarkStyle::Full;
};

struct SheetFill {
    std::vector<FillMark> marks;
    std::uint64_t seed = 1;  // shapes and pencil grain of the marks
    double pencil = 0.0;     // gray level of the full marks; 0: the kit's dark pencil
};

// A seeded answer pattern: every cell gets one Full mark, then `blank_cells`
// cells are left empty, `double_marks` marked cells get a second Full mark,
// `partial` and `light` marked cells have their mark replaced by that style,
// `erasures` cells get an erasure (alternately beside a Full mark and in a
// blank cell) and `strays` bubbles get a stray mark beside them. `dots` and
// `half_erased` marked cells have their mark replaced by that style, and
// `crossed_out` marked cells get a crossed-out fill beside their Full mark
// (a changed answer). `lone_crossed_out` marked cells have their mark crossed
// out with nothing else in the cell (a withdrawn answer), `ticks` marked
// cells hold a lone tick instead; `small_dots` and `varied_ticks` marked cells
// hold a lone dot of any size under half the radius, or a tick of any shape,
// angle and pressure, in pen or pencil. `varied_crosses` and
// `varied_half_erased` marked cells hold a lone crossed-out fill or a lone
// half-erased mark of the varied kinds. Each count is capped by the cells
// available; different cells are chosen for each. With `every_field`, the
// roles go first to one cell of each field (a field of one cell, as the
// booklet's, among them), then to the others. Every answer of the field
// named `light_field` is drawn in light pencil. A `pencil` gray level above 0
// draws every full mark in it (a student's light hand: a plain answer).
struct FillPattern {
    int blank_cells = 0;
    int double_marks = 0;
    int partial = 0;
    int light = 0;
    int erasures = 0;
    int strays = 0;
    int dots = 0;
    int half_erased = 0;
    int crossed_out = 0;
    int lone_crossed_out = 0;
    int ticks = 0;
    int small_dots = 0;
    int varied_ticks = 0;
    int varied_crosses = 0;
    int varied_half_erased = 0;
    bool every_field = false;
    std::string_view light_field{};
    double pencil = 0.0;
    std::uint64_t seed = 1;
};

SheetFill make_fill(const omr::FormPackage& form, const FillPattern& pattern);

// ---------------------------------------------------------------- rendering

struct RenderOptions {
    bool letters_in_rings = false;  // the option text printed small in dark ink inside each ring
    PageGeometry geometry{};        // the reference page at 300 dpi unless set
};

// The page as a scanner delivers it, before the pixel degradations: white
// paper, black timing bars centred on the template's marks, pink rings of the
// template radius (strong in gray, faint on the red channel), the fills. Any
// template may be printed, not only the kit's own forms.
RgbImage render_sheet(const omr::FormPackage& form, const SheetFill& fill, const RenderOptions& options);

// ---------------------------------------------------------------- degradations

enum class BlurKind { None, Box, Gaussian };

// Applied in this order: scale to `dpi`, rotation about the page centre,
// shift, crop of end marks, 180-degree turn, then blur, noise, gray, black and
// white, JPEG round trip. The geometric steps are drawn directly (the page is
// rendered through them, see page_geometry); the others work on the pixels.
// Blur, noise and colour steps do not care whether the page was turned first.
struct Degrade {
    int dpi = kRefDpi;          // 150, 200 or 300; width = round(ref_width * dpi / 300)
    double rotation_deg = 0.0;  // turns the sheet clockwise on screen for positive values
    double shift_x = 0.0;       // page pixels, to the right
    double shift_y = 0.0;       // page pixels, downwards
    int crop_top_marks = 0;     // the first N timing marks are cut off the top
    int crop_bottom_marks = 0;  // the last N timing marks are cut off the bottom
    BlurKind blur = BlurKind::None;
    double blur_size = 0.0;     // box: half-size in pixels; gaussian: sigma in pixels
    double noise_sigma = 0.0;   // gaussian noise per channel, gray levels
    bool gray = false;          // R = G = B
    bool black_white = false;   // threshold of the gray value
    int bw_threshold = 128;     // gray below it turns black
    bool turn_180 = false;
    int jpeg_quality = 0;       // 0: none; else encode and decode at this quality
    std::uint64_t seed = 1;     // noise
};

// The geometry of a degraded page of `tmpl`, or an error when the crop would
// leave fewer than two marks or cut through a mark.
Result<PageGeometry> page_geometry(const omr::Template& tmpl, const Degrade& degrade);

// The pixel steps (blur, noise, gray, black and white, JPEG) of `degrade`.
Result<RgbImage> degrade_pixels(RgbImage image, const Degrade& degrade);

// ---------------------------------------------------------------- truth

struct CellTruth {
    std::uint64_t index = 0;           // as the reader numbers cells
    omr::CellStatus status = omr::CellStatus::Blank;  // Ok, Blank or Multi
    std::optional<std::string> value;  // the value of an Ok cell
    // Faint, partial or erased marks: the reader may say anything, but an
    // "ok" must carry one of ok_values.
    bool lenient = false;
    std::vector<std::string> ok_values;
    // What the cell holds no person would read as an answer or as nothing (a
    // lone crossed-out fill, half-erased mark, tick, smudge or dot), or a
    // bubble of it lies off the scan: it must be flagged, neither ok nor blank.
    bool must_flag = false;
};

struct FieldTruth {
    std::string name;
    std::vector<CellTruth> cells;  // in the reader's cell order
    std::vector<Point> bubbles;    // page position of every bubble centre, in the field's bubble order
};

struct MarkTruth {
    std::size_t index = 0;  // in the template's marks
    Point centre;           // page pixels
    bool whole = true;      // the bar lies wholly on the page
};

struct SheetTruth {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    double scale = 1.0;  // page pixels per reference pixel
    bool turned = false;
    std::vector<MarkTruth> marks;  // marks with any part on the page, in template order
    std::vector<FieldTruth> fields;
};

SheetTruth make_truth(const omr::FormPackage& form, const SheetFill& fill, const PageGeometry& geometry);

// The truth of a turned page after it has been turned back upright (as the
// page pipeline does); an upright truth is returned unchanged.
SheetTruth upright(const SheetTruth& truth);

// ---------------------------------------------------------------- checking a read

// A misread is a failure; the other counts are costs or losses the caller
// weighs. A lenient cell only ever counts as a misread (a wrong "ok"); a multi
// cell read as "doubtful" counts nowhere (it is flagged for review either way).
struct ReadCheck {
    std::size_t cells = 0;        // cells compared
    std::size_t misreads = 0;     // "ok" with a value the truth does not allow (failures)
    std::size_t flags = 0;        // "doubtful" or "multi" where the truth is a plain ok (a cost)
    std::size_t missed = 0;       // "blank" where the truth is a plain ok or multi
    std::size_t spurious = 0;     // "doubtful" or "multi" where the truth is a plain blank
    std::size_t mismatches = 0;   // fields or cells of the truth that the read lacks
    std::size_t unflagged = 0;    // "blank" where the truth must be flagged (failures)
    // "blank" where a lenient cell holds a fill and allows its value (a light
    // fill lost); an empty bubble that a stroke of handwriting crosses is no fill
    std::size_t faint_missed = 0;
    std::size_t lone_read = 0;    // "ok" where the truth must be flagged (among the misreads)
    std::vector<std::string> notes;  // one line per misread, miss (a light fill lost among them) and mismatch
};

ReadCheck check_read(const SheetTruth& truth, const omr::SheetRead& read);

struct PositionCheck {
    std::size_t bubbles = 0;  // bubbles compared
    std::size_t beyond = 0;   // farther than the tolerance from the truth
    double max_error = 0.0;   // page pixels
};

// Compares the measured bubble centres of a read (in memory only) with the truth.
PositionCheck check_positions(const SheetTruth& truth, const omr::SheetRead& read, double tolerance);

// ---------------------------------------------------------------- pages and cases

struct Page {
    omr::FormPackage form;
    RgbImage image;
    SheetTruth truth;
    PageGeometry geometry;
};

Result<Page> make_page(const omr::FormPackage& form, const SheetFill& fill, bool letters_in_rings,
                       const Degrade& degrade);

struct KitCase {
    std::string_view name;
    int variant = 0;
    bool letters_in_rings = false;
    Degrade degrade{};
    FillPattern fill{};
};

// The fixed table of seeded cases every reader is run over.
std::span<const KitCase> standard_cases();

Result<Page> make_case(const KitCase& kit_case);

// Test frameworks print a case by its name (GoogleTest finds this by lookup).
void PrintTo(const KitCase& kit_case, std::ostream* out);

// Mean of 255 - red over the pixels within `radius` of (x, y), the disc that
// the reader measures (the centre truncated toward zero, the page clipped).
float disc_ink(RgbView page, float x, float y, float radius);

}  // namespace kavrin::kit

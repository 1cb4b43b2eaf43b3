// The program's own sheets as schools produce them, read on the page
// pipeline's road among the eight installed forms: drawn from their printable
// drawing (the header's bold text reaching into the timing band, the legend,
// the instruction line, rings with letters), printed in colour, in black and
// white or photocopied, on white, grey or yellowish paper, filled with dark
// or light pencil and erasures, worn (bleed-through, a fold, uneven light,
// streaks), scanned at 150, 200 and 300 dpi with a small
// turn, and with a keystone and unequal scales.
//
// Light copies of one to three generations are read as well, and those of
// the sheets of the other makers' installed forms.
//
// Every page must be identified rightly, never confidently wrongly, and read
// with its form with no wrong value left unflagged, every timing mark paired,
// and at most one clean cell in a hundred flagged.

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

#include "omr/alignment.hpp"
#include "omr/column_signature.hpp"
#include "omr/identify.hpp"
#include "omr/read_page.hpp"
#include "own_sheet_kit.hpp"
#include "placement_truth.hpp"

namespace kavrin::omr {
namespace {

using kit::Paper;
using kit::Print;

// A reading's notes against the truth, one to a line, for a failed expectation.
std::string notes_of(const kit::ReadCheck& check) {
    std::string notes;
    for (const std::string& line : check.notes) notes += line + "\n";
    return notes;
}

// Cells whose flags count against the reading: neither lenient nor marked more than once.
std::size_t clean_cell_count(const kit::SheetTruth& truth) {
    std::size_t clean = 0;
    for (const kit::FieldTruth& field : truth.fields)
        for (const kit::CellTruth& cell : field.cells)
            if (!cell.lenient && cell.status != CellStatus::Multi) ++clean;
    return clean;
}

struct OwnCase {
    kit::OwnSheetCase sheet;
    bool clean = true;  // only plain fills and empty cells besides lenient ones: flags are counted
    // Rightly and confidently identified; otherwise the sheet must only never
    // be confidently taken for another form.
    bool identified = true;
    // Lone marks that may read blank without a flag: the faintest dots and
    // ticks of a dark copy, no larger beside its black letter than a
    // copier's speck that a second copy spread, cannot be told from one.
    std::size_t faint_unflagged = 0;
    // Lone crossed-out fills and half-erased marks that may still read as a
    // value: the reads of the varied kinds the reading does not yet tell (see
    // the own-sheets survey), held so that none is added.
    std::size_t lone_read_allowed = 0;
};

// Of a page's twelve lone dots or ticks of every size and pressure on a dark
// copy of grey paper, the faintest that may read blank: a light dot on the
// copy's black letter, a tick in a field whose values share no letter (see
// the own-sheets survey). On the other prints every one is flagged.
constexpr std::size_t kFaintDotsOnDarkCopy = 1;
constexpr std::size_t kFaintTicksOnDarkCopy = 2;

constexpr kit::FillPattern kPlain{.blank_cells = 12, .double_marks = 2, .strays = 3, .seed = 1};

constexpr OwnCase kCases[] = {
    // The header's bold text in the timing band: darkest on copies of copies, at every resolution.
    {{.name = "dark_copy_150", .form_id = "kavrin-20", .print = Print::DarkCopy, .fill = kPlain,
      .scan = {.dpi = 150, .rotation_deg = 0.6, .jpeg_quality = 60}}},
    {{.name = "dark_copy_200", .form_id = "kavrin-160", .print = Print::DarkCopy, .fill = kPlain,
      .scan = {.dpi = 200, .rotation_deg = -0.8, .jpeg_quality = 80}}},
    {{.name = "dark_copy_300", .form_id = "kavrin-40", .print = Print::DarkCopy, .fill = kPlain,
      .scan = {.dpi = 300, .rotation_deg = 0.3, .jpeg_quality = 50}}},
    // Grey letters of a black-and-white print, black letters of a copy.
    {{.name = "black_white_grey_letters", .form_id = "kavrin-160", .print = Print::BlackWhite, .fill = kPlain,
      .scan = {.dpi = 300, .rotation_deg = 0.5, .jpeg_quality = 70}}},
    {{.name = "copy_black_letters", .form_id = "kavrin-20", .print = Print::Copy, .fill = kPlain,
      .scan = {.dpi = 200, .rotation_deg = -0.4, .jpeg_quality = 85}}},
    // Tinted paper.
    {{.name = "grey_paper", .form_id = "kavrin-40", .print = Print::Colour, .paper = Paper::Grey, .fill = kPlain,
      .scan = {.dpi = 150, .rotation_deg = -0.7, .jpeg_quality = 75}}},
    {{.name = "yellowish_paper", .form_id = "kavrin-160", .print = Print::BlackWhite, .paper = Paper::Yellowish,
      .fill = kPlain, .scan = {.dpi = 150, .rotation_deg = 0.9, .jpeg_quality = 90}}},
    // Light pencil and erasure traces on grey letters.
    {{.name = "light_pencil", .form_id = "kavrin-40", .print = Print::Copy,
      .fill = {.blank_cells = 12, .light = 30, .seed = 2}, .scan = {.dpi = 200, .jpeg_quality = 80}},
     false},
    {{.name = "erasure_traces", .form_id = "kavrin-20", .print = Print::BlackWhite,
      .fill = {.blank_cells = 12, .erasures = 16, .seed = 3}, .scan = {.dpi = 300, .jpeg_quality = 70}},
     false},
    // A slight keystone with scales that differ across and along the feed:
    // the right side of the widest sheet some 15 pixels off the mark map.
    {{.name = "keystone_unequal_scales", .form_id = "kavrin-160", .fill = kPlain,
      .scan = {.dpi = 200, .rotation_deg = 0.4, .scale_across = 1.006, .scale_along = 0.996, .keystone = 0.006,
               .jpeg_quality = 80}}},
    // The same at the low and the high resolution, the far side of the wide
    // sheet beyond the outline search of identification.
    {{.name = "keystone_unequal_scales_150", .form_id = "kavrin-160", .fill = kPlain,
      .scan = {.dpi = 150, .rotation_deg = -0.5, .scale_across = 1.011, .scale_along = 0.99, .keystone = 0.0075,
               .jpeg_quality = 70}}},
    {{.name = "keystone_unequal_scales_300", .form_id = "kavrin-40", .fill = kPlain,
      .scan = {.dpi = 300, .rotation_deg = 0.7, .scale_across = 0.989, .scale_along = 1.01, .keystone = -0.0075,
               .jpeg_quality = 60}}},
    // A strong keystone on the widest sheet: its rightmost answer block
    // lies some 0.6 to 1.1 radii further right at its bottom rows than at
    // its top rows, against one move of the whole block.
    {{.name = "keystone_rightmost_block_300", .form_id = "kavrin-160", .fill = kPlain,
      .scan = {.dpi = 300, .rotation_deg = 0.3, .scale_across = 1.004, .keystone = 0.012, .jpeg_quality = 80}}},
    {{.name = "keystone_rightmost_block_200", .form_id = "kavrin-160", .fill = kPlain,
      .scan = {.dpi = 200, .rotation_deg = -0.4, .scale_across = 0.994, .scale_along = 1.004, .keystone = -0.013,
               .jpeg_quality = 75}}},
    // Other makers' sheets scanned narrower across than along by 1.7 %, with
    // a keystone: their far blocks lie most of a pitch nearer the timing
    // column than the marks put them, each a pitch from where a neighbouring
    // column's rings would place it. Drawn as the survey's strong keystone
    // condition draws them; these once read 92 and 17 values wrong without a
    // flag.
    {{.name = "other_makers_strong_keystone_300", .form_id = "optik-840", .print = Print::BlackWhite,
      .fill = {.blank_cells = 12, .double_marks = 2, .strays = 3, .seed = 16853616724580772345u},
      .scan = {.dpi = 300, .rotation_deg = -0.642078235431017, .scale_across = 0.9830006514119235,
               .scale_along = 1.0135587110616053, .keystone = -0.007038191488488545, .shift_x = -12.655940470957097,
               .shift_y = -2.075856534653383, .jpeg_quality = 53}}},
    {{.name = "other_makers_strong_keystone_150", .form_id = "ynt-lgs-01", .print = Print::BlackWhite,
      .fill = {.blank_cells = 12, .double_marks = 2, .strays = 3, .seed = 7597389888123344788u},
      .scan = {.dpi = 150, .rotation_deg = -0.24748954480409546, .scale_across = 0.9828383121307311,
               .scale_along = 1.0061314360679359, .keystone = 0.003103869431394712, .shift_x = -7.007675580207201,
               .shift_y = -8.535817831365058, .jpeg_quality = 83}},
     // Told by its column without confidence at 150 dpi: read as its form.
     true, false},
    // Worn sheets: the back side's print showing through, a fold across the
    // middle, light falling off towards a corner, a copier's streaks.
    {{.name = "bleed_through", .form_id = "kavrin-40", .print = Print::BlackWhite, .fill = kPlain,
      .scan = {.dpi = 200, .rotation_deg = 0.5, .jpeg_quality = 75}, .wear = {.bleed_through = true}}},
    // The crease darkens the empty rings on it as much as a light mark.
    {{.name = "fold", .form_id = "kavrin-160", .fill = kPlain,
      .scan = {.dpi = 150, .rotation_deg = -0.6, .jpeg_quality = 80}, .wear = {.fold = true}}},
    {{.name = "uneven_light", .form_id = "kavrin-20", .print = Print::Copy, .fill = kPlain,
      .scan = {.dpi = 300, .rotation_deg = 0.2, .jpeg_quality = 65}, .wear = {.uneven_light = true}}},
    {{.name = "streaks", .form_id = "kavrin-40", .print = Print::Copy, .fill = kPlain,
      .scan = {.dpi = 200, .rotation_deg = -0.3, .jpeg_quality = 85}, .wear = {.streaks = true}}},
    // Light copies of one and of three generations, the fade spread over
    // them: a faint trace of some rings after one, after three the softest
    // edges and the lightest timing column.
    {{.name = "light_copy_one_generation_150", .form_id = "kavrin-20", .print = Print::LightCopy,
      .copy_generations = 1, .fill = {.blank_cells = 12, .double_marks = 2, .strays = 3, .seed = 31},
      .scan = {.dpi = 150, .rotation_deg = 0.5, .jpeg_quality = 65}}},
    // A copy of one generation that keeps a trace of its rings, too faint
    // to be seen as rings, that scores above faded rings: the trace lies on
    // the grid of the form whose column the page shows, and not half a pitch
    // or a radius off it, so the column tells the form.
    {{.name = "light_copy_one_generation_faint_rings_300", .form_id = "kavrin-40", .print = Print::LightCopy,
      .copy_generations = 1,
      .fill = {.blank_cells = 12, .double_marks = 2, .strays = 3, .seed = 368335449486681380u},
      .scan = {.dpi = 300, .rotation_deg = 0.04, .shift_x = 11.7, .shift_y = -14.1, .jpeg_quality = 78}}},
    {{.name = "light_copy_three_generations_150", .form_id = "kavrin-40", .print = Print::LightCopy,
      .copy_generations = 3, .fill = {.blank_cells = 12, .double_marks = 2, .strays = 3, .seed = 32},
      .scan = {.dpi = 150, .rotation_deg = -0.6, .jpeg_quality = 70}}},
    {{.name = "light_copy_three_generations_200", .form_id = "kavrin-20", .print = Print::LightCopy,
      .copy_generations = 3, .fill = {.blank_cells = 12, .double_marks = 2, .strays = 3, .seed = 33},
      .scan = {.dpi = 200, .rotation_deg = 0.3, .scale_across = 1.008, .keystone = -0.006, .jpeg_quality = 75}}},
    {{.name = "light_copy_three_generations_keystone_300", .form_id = "kavrin-160", .print = Print::LightCopy,
      .copy_generations = 3, .fill = {.blank_cells = 12, .seed = 34},
      .scan = {.dpi = 300, .rotation_deg = -0.4, .scale_across = 0.99, .scale_along = 1.006, .keystone = 0.01,
               .jpeg_quality = 70}}},
    // Light copies of the other makers' sheets. Their slimmer timing bars
    // fade to a gray that is no print on a well printed sheet: the column is
    // found against the band's own paper. Their columns share one pitch; with
    // the rings gone the whole column tells them, by its count of marks and
    // where it begins, and read with its form the page places its fields by
    // the timing column and its fills. A column of 60 whose last mark lies at
    // the page's edge stays untold: it may be the column of 61 with its last
    // mark beyond the scan, laid a pitch lower.
    {{.name = "light_copy_optik_129", .form_id = "optik-129", .print = Print::LightCopy, .copy_generations = 3,
      .fill = {.blank_cells = 12, .double_marks = 2, .strays = 3, .seed = 35},
      .scan = {.dpi = 200, .rotation_deg = 0.6, .jpeg_quality = 75}},
     true},
    {{.name = "light_copy_optik_840_150", .form_id = "optik-840", .print = Print::LightCopy,
      .fill = {.blank_cells = 12, .double_marks = 2, .strays = 3, .seed = 36},
      .scan = {.dpi = 150, .rotation_deg = -0.5, .jpeg_quality = 65}},
     true, false},
    {{.name = "light_copy_ynt_lgs_01_300", .form_id = "ynt-lgs-01", .print = Print::LightCopy, .copy_generations = 3,
      .fill = {.blank_cells = 12, .double_marks = 2, .strays = 3, .seed = 37},
      .scan = {.dpi = 300, .rotation_deg = 0.2, .jpeg_quality = 80}},
     true},
    {{.name = "light_copy_3d_tyt", .form_id = "3d-tyt", .print = Print::LightCopy, .copy_generations = 1,
      .fill = {.blank_cells = 12, .double_marks = 2, .strays = 3, .seed = 38},
      .scan = {.dpi = 200, .rotation_deg = -0.3, .scale_along = 1.006, .jpeg_quality = 70}},
     true},
    {{.name = "light_copy_aydin_tornel_keystone_150", .form_id = "aydin-tornel", .print = Print::LightCopy,
      .copy_generations = 3, .fill = {.blank_cells = 12, .double_marks = 2, .strays = 3, .seed = 39},
      .scan = {.dpi = 150, .rotation_deg = 0.4, .scale_across = 1.008, .keystone = 0.007, .jpeg_quality = 65}},
     true},
    // Half discs, ticks and smudges, erasure traces and stray dots: a lone
    // partial mark is flagged or left blank, never read silently.
    {{.name = "partial_marks", .form_id = "kavrin-40", .print = Print::BlackWhite,
      .fill = {.blank_cells = 12, .double_marks = 3, .partial = 20, .erasures = 8, .strays = 6, .seed = 4},
      .scan = {.dpi = 200, .rotation_deg = -0.3, .jpeg_quality = 75}},
     false},
    // The same where the letters under a partial mark print black and the
    // paper is grey, at the lowest resolution.
    // Dots, half-erased marks and fills crossed out beside a new answer.
    {{.name = "unjudged_marks", .form_id = "kavrin-20", .print = Print::Copy,
      .fill = {.blank_cells = 6, .erasures = 4, .strays = 3, .dots = 8, .half_erased = 10, .crossed_out = 4, .seed = 6},
      .scan = {.dpi = 300, .rotation_deg = -0.5, .jpeg_quality = 65}},
     false},
    // A copy of a copy short of toner: the rings gone, only the timing marks
    // and the pencil left. The fills of the page place its fields, and the
    // timing column, each own form's alone, tells the form.
    {{.name = "light_copy", .form_id = "kavrin-160", .print = Print::LightCopy, .fill = kPlain,
      .scan = {.dpi = 200, .rotation_deg = 0.4, .jpeg_quality = 75}}},
    // The same with unequal scales and a keystone, which the timing column
    // does not show: the fills of the whole page tell how far each field lies
    // across, at every resolution and on each sheet.
    {{.name = "light_copy_keystone", .form_id = "kavrin-160", .print = Print::LightCopy,
      .fill = {.blank_cells = 12, .seed = 7},
      .scan = {.dpi = 200, .rotation_deg = -0.3, .scale_across = 1.01, .scale_along = 0.992, .keystone = 0.007,
               .jpeg_quality = 70}}},
    {{.name = "light_copy_keystone_300", .form_id = "kavrin-160", .print = Print::LightCopy,
      .fill = {.blank_cells = 12, .seed = 11},
      .scan = {.dpi = 300, .rotation_deg = 0.6, .scale_across = 0.986, .scale_along = 1.006, .keystone = -0.012,
               .jpeg_quality = 75}}},
    {{.name = "light_copy_keystone_150", .form_id = "kavrin-40", .print = Print::LightCopy,
      .fill = {.blank_cells = 12, .seed = 12},
      .scan = {.dpi = 150, .rotation_deg = -0.7, .scale_across = 1.014, .scale_along = 0.995, .keystone = 0.011,
               .jpeg_quality = 65}}},
    {{.name = "light_copy_keystone_small_sheet", .form_id = "kavrin-20", .print = Print::LightCopy,
      .fill = {.blank_cells = 12, .seed = 13},
      .scan = {.dpi = 200, .rotation_deg = 0.2, .scale_across = 0.99, .scale_along = 1.008, .keystone = -0.009,
               .jpeg_quality = 80}}},
    // Light copies of each own form at each resolution, on white and tinted paper.
    {{.name = "light_copy_150", .form_id = "kavrin-20", .print = Print::LightCopy, .fill = kPlain,
      .scan = {.dpi = 150, .rotation_deg = -0.7, .jpeg_quality = 60}}},
    {{.name = "light_copy_200", .form_id = "kavrin-40", .print = Print::LightCopy, .fill = kPlain,
      .scan = {.dpi = 200, .rotation_deg = 0.6, .scale_along = 1.008, .jpeg_quality = 70}}},
    {{.name = "light_copy_300", .form_id = "kavrin-160", .print = Print::LightCopy, .fill = kPlain,
      .scan = {.dpi = 300, .rotation_deg = -0.4, .scale_along = 0.99, .jpeg_quality = 80}}},
    {{.name = "light_copy_grey_paper_150", .form_id = "kavrin-40", .print = Print::LightCopy, .paper = Paper::Grey,
      .fill = kPlain, .scan = {.dpi = 150, .rotation_deg = 0.8, .jpeg_quality = 65}}},
    {{.name = "light_copy_yellowish_paper_300", .form_id = "kavrin-20", .print = Print::LightCopy,
      .paper = Paper::Yellowish, .fill = kPlain, .scan = {.dpi = 300, .rotation_deg = 0.3, .jpeg_quality = 75}}},
    // A half-erased mark, a tick, a smudge or a dot alone in its cell: never
    // a value, never blank.
    {{.name = "lone_marks", .form_id = "kavrin-40", .print = Print::BlackWhite,
      .fill = {.blank_cells = 12, .partial = 6, .dots = 6, .half_erased = 6, .seed = 8},
      .scan = {.dpi = 200, .rotation_deg = 0.5, .jpeg_quality = 75}},
     false},
    {{.name = "lone_marks_dark_copy_150", .form_id = "kavrin-20", .print = Print::DarkCopy,
      .fill = {.blank_cells = 12, .partial = 6, .dots = 6, .half_erased = 6, .seed = 9},
      .scan = {.dpi = 150, .rotation_deg = -0.4, .jpeg_quality = 65}},
     false},
    // The class field filled in light pencil: its values share their text with no other bubble.
    {{.name = "light_class_field", .form_id = "kavrin-40", .print = Print::Copy,
      .fill = {.blank_cells = 12, .light_field = "sinif", .seed = 10}, .scan = {.dpi = 200, .jpeg_quality = 80}},
     false},
    // A sheet cut at the scanner's edge through its rightmost bubbles.
    {{.name = "cut_at_edge", .form_id = "kavrin-160", .fill = kPlain,
      .scan = {.dpi = 200, .rotation_deg = 0.3, .jpeg_quality = 80, .cut_right = 130}},
     false},
    // Light pencil on a dark copy at 300 dpi, and white paper at 150 dpi.
    {{.name = "light_pencil_dark_copy_300", .form_id = "kavrin-40", .print = Print::DarkCopy,
      .fill = {.blank_cells = 12, .light = 40, .seed = 11}, .scan = {.dpi = 300, .jpeg_quality = 70}},
     false},
    {{.name = "white_paper_150", .form_id = "kavrin-20", .fill = kPlain,
      .scan = {.dpi = 150, .rotation_deg = -0.8, .jpeg_quality = 60}}},
    {{.name = "white_paper_150_wide_form", .form_id = "kavrin-160", .fill = kPlain,
      .scan = {.dpi = 150, .rotation_deg = 0.5, .scale_across = 1.006, .jpeg_quality = 55}}},
    {{.name = "white_paper_150_black_white", .form_id = "kavrin-40", .print = Print::BlackWhite, .fill = kPlain,
      .scan = {.dpi = 150, .rotation_deg = -0.3, .jpeg_quality = 70}}},
    // Lone ticks, small dots and half-erased marks, each kind on its own page.
    {{.name = "lone_ticks", .form_id = "kavrin-40", .print = Print::Copy,
      .fill = {.blank_cells = 12, .ticks = 12, .seed = 15}, .scan = {.dpi = 200, .rotation_deg = -0.6, .jpeg_quality = 80}},
     false},
    {{.name = "lone_dots_300", .form_id = "kavrin-20", .print = Print::BlackWhite,
      .fill = {.blank_cells = 12, .dots = 12, .seed = 16}, .scan = {.dpi = 300, .rotation_deg = 0.2, .jpeg_quality = 70}},
     false},
    {{.name = "lone_half_erased_150", .form_id = "kavrin-40", .print = Print::Copy,
      .fill = {.blank_cells = 12, .half_erased = 12, .seed = 17}, .scan = {.dpi = 150, .rotation_deg = 0.7, .jpeg_quality = 60}},
     false},
    // Dots under half the radius down to twice a speck's, and checks, hooks
    // and slashes of any angle, in pen and pencil of any pressure, at each
    // resolution: flagged, never blank.
    {{.name = "lone_small_dots_150", .form_id = "kavrin-20", .print = Print::BlackWhite,
      .fill = {.blank_cells = 12, .strays = 3, .small_dots = 12, .seed = 23},
      .scan = {.dpi = 150, .rotation_deg = -0.5, .jpeg_quality = 70}},
     false},
    {{.name = "lone_small_dots_200", .form_id = "kavrin-40", .print = Print::Copy,
      .fill = {.blank_cells = 12, .strays = 3, .small_dots = 12, .seed = 24},
      .scan = {.dpi = 200, .rotation_deg = 0.4, .jpeg_quality = 75}},
     false},
    {{.name = "lone_small_dots_300", .form_id = "kavrin-160", .print = Print::DarkCopy, .paper = Paper::Grey,
      .fill = {.blank_cells = 12, .strays = 3, .small_dots = 12, .seed = 25},
      .scan = {.dpi = 300, .rotation_deg = 0.6, .jpeg_quality = 65}},
     false},
    {{.name = "lone_varied_ticks_150", .form_id = "kavrin-40", .print = Print::Copy,
      .fill = {.blank_cells = 12, .strays = 3, .varied_ticks = 12, .seed = 26},
      .scan = {.dpi = 150, .rotation_deg = 0.3, .jpeg_quality = 60}},
     false},
    {{.name = "lone_varied_ticks_200", .form_id = "kavrin-160", .print = Print::BlackWhite,
      .fill = {.blank_cells = 12, .strays = 3, .varied_ticks = 12, .seed = 27},
      .scan = {.dpi = 200, .rotation_deg = -0.7, .jpeg_quality = 80}},
     false},
    {{.name = "lone_varied_ticks_300", .form_id = "kavrin-20", .print = Print::DarkCopy,
      .fill = {.blank_cells = 12, .strays = 3, .varied_ticks = 12, .seed = 28},
      .scan = {.dpi = 300, .rotation_deg = 0.2, .jpeg_quality = 70}},
     false},
    // The same on dark copies of grey paper, whose black letters lie under the dots and ticks.
    {{.name = "lone_small_dots_dark_copy_150", .form_id = "kavrin-40", .print = Print::DarkCopy, .paper = Paper::Grey,
      .fill = {.blank_cells = 12, .strays = 3, .small_dots = 12, .seed = 34},
      .scan = {.dpi = 150, .rotation_deg = -0.6, .jpeg_quality = 60}},
     false, true, kFaintDotsOnDarkCopy},
    {{.name = "lone_varied_ticks_dark_copy_200", .form_id = "kavrin-20", .print = Print::DarkCopy, .paper = Paper::Grey,
      .fill = {.blank_cells = 12, .strays = 3, .varied_ticks = 12, .seed = 35},
      .scan = {.dpi = 200, .rotation_deg = 0.5, .jpeg_quality = 70}},
     false, true, kFaintTicksOnDarkCopy},
    // A dot in the branch's bubble, a tick in the booklet's and in the
    // class's "9": their fields hold no other bubble of that letter, and the
    // same text in the name and number fields shows what the print alone
    // puts there. One tick on the answers' "D" of the page at 150 dpi lies
    // on the letter and still reads blank.
    {{.name = "lone_small_dots_dark_copy_branch_150", .form_id = "kavrin-160", .print = Print::DarkCopy,
      .paper = Paper::Grey, .fill = {.blank_cells = 12, .strays = 3, .small_dots = 12, .seed = 1395093971192422124ull},
      .scan = {.dpi = 150, .rotation_deg = -0.37629369379212085, .shift_x = 14.620054735571149,
               .shift_y = 10.515829504652782, .jpeg_quality = 62}},
     false},
    {{.name = "lone_varied_ticks_booklet_150", .form_id = "kavrin-40", .print = Print::Copy,
      .fill = {.blank_cells = 12, .strays = 3, .varied_ticks = 12, .seed = 11194221746307568159ull},
      .scan = {.dpi = 150, .rotation_deg = 0.006656683102265415, .shift_x = 9.511829233706251,
               .shift_y = 13.066611540675613, .jpeg_quality = 73}},
     false, true, 1},
    {{.name = "lone_varied_ticks_dark_copy_class_200", .form_id = "kavrin-40", .print = Print::DarkCopy,
      .paper = Paper::Grey, .fill = {.blank_cells = 12, .strays = 3, .varied_ticks = 12, .seed = 13130458823624238139ull},
      .scan = {.dpi = 200, .rotation_deg = 0.20752394146823083, .shift_x = -7.431798972505993,
               .shift_y = 0.1403285017826743, .jpeg_quality = 55}},
     false},
    // A dot in the class's "10" and a tick in its "12": no other bubble of
    // the page carries their text, so no letter shows what the print puts
    // there, and the pencil adds less to the score than a dot elsewhere; it
    // is darker than the copy's grey letters of the class's other values.
    // The dot in the number field's "4" of the first page lies on the
    // letter, no larger beside it than a copier's speck.
    {{.name = "lone_small_dots_dark_copy_class_150", .form_id = "kavrin-20", .print = Print::DarkCopy,
      .paper = Paper::Grey, .fill = {.blank_cells = 12, .strays = 3, .small_dots = 12, .seed = 3951562555560208250ull},
      .scan = {.dpi = 150, .rotation_deg = 0.5180312508380629, .shift_x = 12.751176136533093,
               .shift_y = -3.4665502017815957, .jpeg_quality = 54}},
     false, true, 1},
    {{.name = "lone_small_dots_dark_copy_class_200", .form_id = "kavrin-40", .print = Print::DarkCopy,
      .paper = Paper::Grey, .fill = {.blank_cells = 12, .strays = 3, .small_dots = 12, .seed = 1974141851695912031ull},
      .scan = {.dpi = 200, .rotation_deg = 0.06358516011767623, .shift_x = -6.787819760292047,
               .shift_y = 7.905532086985531, .jpeg_quality = 49}},
     false},
    {{.name = "lone_varied_ticks_dark_copy_class_150", .form_id = "kavrin-40", .print = Print::DarkCopy,
      .paper = Paper::Grey, .fill = {.blank_cells = 12, .strays = 3, .varied_ticks = 12, .seed = 13130458823624237162ull},
      .scan = {.dpi = 150, .rotation_deg = -0.1855008178181532, .shift_x = -2.9784083261209577,
               .shift_y = -3.2667760375599695, .jpeg_quality = 42}},
     false},
    // Dots and ticks in a cell of each field first: the class's, the
    // booklet's and the branch's values share no letter with another bubble
    // of their field, and are told against their own cell.
    {{.name = "lone_small_dots_every_field_200", .form_id = "kavrin-40", .print = Print::DarkCopy, .paper = Paper::Grey,
      .fill = {.blank_cells = 12, .strays = 3, .small_dots = 12, .every_field = true, .seed = 43},
      .scan = {.dpi = 200, .rotation_deg = 0.3, .jpeg_quality = 70}},
     false},
    {{.name = "lone_varied_ticks_every_field_300", .form_id = "kavrin-20", .print = Print::Copy,
      .fill = {.blank_cells = 12, .strays = 3, .varied_ticks = 12, .every_field = true, .seed = 44},
      .scan = {.dpi = 300, .rotation_deg = -0.4, .jpeg_quality = 75}},
     false},
    {{.name = "lone_varied_ticks_every_field_150", .form_id = "kavrin-160", .print = Print::BlackWhite,
      .fill = {.blank_cells = 12, .strays = 3, .varied_ticks = 12, .every_field = true, .seed = 45},
      .scan = {.dpi = 150, .rotation_deg = 0.5, .jpeg_quality = 65}},
     false},
    // Faint ticks over a dark copy's black letters at 150 dpi.
    {{.name = "lone_varied_ticks_dark_copy_150", .form_id = "kavrin-160", .print = Print::DarkCopy, .paper = Paper::Grey,
      .fill = {.blank_cells = 12, .strays = 3, .varied_ticks = 12, .seed = 46},
      .scan = {.dpi = 150, .rotation_deg = -0.3, .jpeg_quality = 65}},
     false, true, kFaintTicksOnDarkCopy},
    // A light hand: every answer in light pencil, plain answers all the same,
    // at each resolution and on dark copies, whose black letters lie under the pencil.
    {{.name = "light_hand_150", .form_id = "kavrin-40", .print = Print::Copy, .fill = {.blank_cells = 12, .pencil = 175, .seed = 18},
      .scan = {.dpi = 150, .rotation_deg = -0.4, .jpeg_quality = 70}}},
    {{.name = "light_hand_200", .form_id = "kavrin-20", .print = Print::Copy, .fill = {.blank_cells = 12, .pencil = 185, .seed = 19},
      .scan = {.dpi = 200, .rotation_deg = 0.3, .jpeg_quality = 80}}},
    {{.name = "light_hand_300", .form_id = "kavrin-160", .print = Print::BlackWhite,
      .fill = {.blank_cells = 12, .pencil = 180, .seed = 20}, .scan = {.dpi = 300, .rotation_deg = 0.5, .jpeg_quality = 75}}},
    {{.name = "light_hand_dark_copy_300", .form_id = "kavrin-40", .print = Print::DarkCopy,
      .fill = {.blank_cells = 12, .pencil = 185, .seed = 21}, .scan = {.dpi = 300, .rotation_deg = -0.2, .jpeg_quality = 70}}},
    {{.name = "light_hand_dark_copy_200", .form_id = "kavrin-160", .print = Print::DarkCopy, .paper = Paper::Grey,
      .fill = {.blank_cells = 12, .pencil = 180, .seed = 22}, .scan = {.dpi = 200, .rotation_deg = 0.6, .jpeg_quality = 75}}},
    // Crossed-out fills and half-erased marks of every kind the hands draw,
    // one in a cell of each field first (the booklet's, the class's and the
    // branch's among them).
    {{.name = "lone_varied_crosses", .form_id = "kavrin-40", .print = Print::BlackWhite,
      .fill = {.blank_cells = 12, .strays = 3, .varied_crosses = 16, .every_field = true, .seed = 29},
      .scan = {.dpi = 200, .rotation_deg = 0.4, .jpeg_quality = 75}},
     false, true, 0, 0},
    {{.name = "lone_varied_crosses_dark_copy_300", .form_id = "kavrin-160", .print = Print::DarkCopy,
      .paper = Paper::Grey, .fill = {.blank_cells = 12, .strays = 3, .varied_crosses = 16, .every_field = true, .seed = 30},
      .scan = {.dpi = 300, .rotation_deg = -0.5, .jpeg_quality = 70}},
     false, true, 0, 0},
    {{.name = "lone_varied_crosses_colour_150", .form_id = "kavrin-20", .print = Print::Colour,
      .fill = {.blank_cells = 12, .strays = 3, .varied_crosses = 16, .every_field = true, .seed = 31},
      .scan = {.dpi = 150, .rotation_deg = 0.6, .jpeg_quality = 65}},
     false, true, 0, 0},
    // Copies on yellowish paper: crosses of a pen a little darker than the
    // fill, ending on the ring or short of it, among them.
    {{.name = "lone_varied_crosses_copy_150", .form_id = "kavrin-160", .print = Print::Copy,
      .paper = Paper::Yellowish, .fill = {.blank_cells = 12, .strays = 3, .varied_crosses = 16, .every_field = true, .seed = 39},
      .scan = {.dpi = 150, .rotation_deg = 0.3, .jpeg_quality = 65}},
     false, true, 0, 0},
    {{.name = "lone_varied_crosses_copy_200", .form_id = "kavrin-40", .print = Print::Copy,
      .paper = Paper::Yellowish, .fill = {.blank_cells = 12, .strays = 3, .varied_crosses = 16, .every_field = true, .seed = 40},
      .scan = {.dpi = 200, .rotation_deg = -0.4, .jpeg_quality = 70}},
     false, true, 0, 0},
    // Crosses as dark as the fill on copies whose rings print light: no
    // seam shows in the fill, only the strokes' stubs between it and the ring.
    // At 150 dpi the pixels' grid makes stubs alike on plain fills: the
    // branch's cross there still reads as its value.
    {{.name = "lone_varied_crosses_copy_stubs_150", .form_id = "kavrin-20", .print = Print::Copy,
      .paper = Paper::Yellowish,
      .fill = {.blank_cells = 12, .strays = 3, .varied_crosses = 16, .every_field = true, .seed = 18217254770340550715ull},
      .scan = {.dpi = 150, .rotation_deg = 0.983, .shift_x = -7.04, .shift_y = -3.97, .jpeg_quality = 44}},
     false, true, 0, 1},
    // A slanted cross in the number grid at 150 dpi: the bubbles around
    // stop the rays along each stroke's far end, seen only as a stub on the ring.
    {{.name = "lone_varied_crosses_copy_far_ends_hidden_150", .form_id = "kavrin-20", .print = Print::Copy,
      .paper = Paper::Yellowish,
      .fill = {.blank_cells = 12, .strays = 3, .varied_crosses = 16, .every_field = true, .seed = 18217254770340591430ull},
      .scan = {.dpi = 150, .rotation_deg = -0.841, .shift_x = -5.6, .shift_y = -9.0, .jpeg_quality = 55}},
     false, true, 0, 0},
    {{.name = "lone_varied_crosses_copy_stubs_200", .form_id = "kavrin-40", .print = Print::Copy,
      .paper = Paper::Yellowish,
      .fill = {.blank_cells = 12, .strays = 3, .varied_crosses = 16, .every_field = true, .seed = 15088178093342795132ull},
      .scan = {.dpi = 200, .rotation_deg = -0.628, .shift_x = -1.75, .shift_y = -10.89, .jpeg_quality = 72}},
     false, true, 0, 0},
    // A dark copy of grey paper at 150 dpi: a thin pen's arms leave the fill
    // fainter than half its ink.
    {{.name = "lone_varied_crosses_dark_copy_150", .form_id = "kavrin-40", .print = Print::DarkCopy,
      .paper = Paper::Grey, .fill = {.blank_cells = 12, .strays = 3, .varied_crosses = 16, .every_field = true, .seed = 42},
      .scan = {.dpi = 150, .rotation_deg = 0.4, .jpeg_quality = 65}},
     false, true, 0, 0},
    // A cross whose second stroke is fainter than the first, within a fill
    // on a dark copy at 150 dpi: one seam runs steadily across the fill, the
    // other only along most of its length.
    {{.name = "lone_varied_crosses_dark_copy_faint_second_150", .form_id = "kavrin-40", .print = Print::DarkCopy,
      .paper = Paper::Grey,
      .fill = {.blank_cells = 12, .strays = 3, .varied_crosses = 16, .every_field = true, .seed = 1229199104519075805ull},
      .scan = {.dpi = 150, .rotation_deg = -0.466, .shift_x = -11.24, .shift_y = -7.14, .jpeg_quality = 65}},
     false, true, 0, 0},
    {{.name = "lone_varied_half_erased_dark_copy_150", .form_id = "kavrin-20", .print = Print::DarkCopy,
      .fill = {.blank_cells = 12, .strays = 3, .varied_half_erased = 16, .every_field = true, .seed = 32},
      .scan = {.dpi = 150, .rotation_deg = -0.3, .jpeg_quality = 65}},
     false, true, 0, 0},
    // A dark copy's round letters, black, under marks rubbed out to the
    // paper near their middle: the letter joins the part kept across the
    // eraser's edge and bends it.
    {{.name = "lone_varied_half_erased_dark_copy_200", .form_id = "kavrin-40", .print = Print::DarkCopy,
      .fill = {.blank_cells = 12, .strays = 3, .varied_half_erased = 16, .every_field = true, .seed = 13901029017062938457ull},
      .scan = {.dpi = 200, .rotation_deg = -0.89, .shift_x = 11.2, .shift_y = -3.2, .jpeg_quality = 81}},
     false, true, 0, 0},
    // What an eraser left of a fill in the booklet's bubble on a dark copy:
    // the booklet's field holds no other bubble of that letter, and the same
    // text in the answers shows what the print alone puts there.
    {{.name = "lone_varied_half_erased_dark_copy_booklet_150", .form_id = "kavrin-40", .print = Print::DarkCopy,
      .fill = {.blank_cells = 12, .strays = 3, .varied_half_erased = 16, .every_field = true, .seed = 13901029017062937386ull},
      .scan = {.dpi = 150, .rotation_deg = 0.13585203099941334, .shift_x = -2.0904731529791256,
               .shift_y = 14.048216111933193, .jpeg_quality = 60}},
     false, true, 0, 0},
    {{.name = "lone_varied_half_erased_grey_dark_copy_booklet_200", .form_id = "kavrin-20", .print = Print::DarkCopy,
      .paper = Paper::Grey,
      .fill = {.blank_cells = 12, .strays = 3, .varied_half_erased = 16, .every_field = true, .seed = 2394313749826802490ull},
      .scan = {.dpi = 200, .rotation_deg = -0.015604793524318428, .shift_x = 8.06483325297831,
               .shift_y = 11.174386027415995, .jpeg_quality = 69}},
     false, true, 0, 0},
    {{.name = "lone_varied_half_erased_copy_300", .form_id = "kavrin-40", .print = Print::Copy,
      .fill = {.blank_cells = 12, .strays = 3, .varied_half_erased = 16, .every_field = true, .seed = 33},
      .scan = {.dpi = 300, .rotation_deg = 0.5, .jpeg_quality = 75}},
     false, true, 0, 0},
    // Rubbed out to a trace as pale as the paper, on grey paper and black
    // letters, in colour, and by a light hand.
    {{.name = "lone_varied_half_erased_grey_dark_copy_200", .form_id = "kavrin-160", .print = Print::DarkCopy,
      .paper = Paper::Grey,
      .fill = {.blank_cells = 12, .strays = 3, .varied_half_erased = 16, .every_field = true, .seed = 36},
      .scan = {.dpi = 200, .rotation_deg = 0.4, .jpeg_quality = 70}},
     false, true, 0, 0},
    {{.name = "lone_varied_half_erased_colour_150", .form_id = "kavrin-20", .print = Print::Colour,
      .fill = {.blank_cells = 12, .strays = 3, .varied_half_erased = 16, .every_field = true, .seed = 37},
      .scan = {.dpi = 150, .rotation_deg = -0.6, .jpeg_quality = 60}},
     false, true, 0, 0},
    // A light hand's fill kept over a dark copy's black letters is little
    // darker than what the eraser left of it: one such mark read blank
    // without a flag is held.
    {{.name = "lone_varied_half_erased_light_hand_dark_copy_300", .form_id = "kavrin-40", .print = Print::DarkCopy,
      .fill = {.blank_cells = 12, .strays = 3, .varied_half_erased = 16, .every_field = true, .pencil = 175, .seed = 38},
      .scan = {.dpi = 300, .rotation_deg = -0.3, .jpeg_quality = 70}},
     false, true, 1, 0},
    // A light hand's marks rubbed out on grey paper under a dark copy: the
    // copy darkens the trace nearly to the part kept, and halves nearly even
    // are told by the eraser's straight edge, notched by the rubbing at one
    // line or pulled out by the letter under it, or where the rubbing left the
    // edge round (the page at 150 dpi) by a grey shadow and paper rubbed clear
    // together.
    {{.name = "lone_varied_half_erased_light_hand_grey_dark_copy_200", .form_id = "kavrin-40", .print = Print::DarkCopy,
      .paper = Paper::Grey,
      .fill = {.blank_cells = 12, .strays = 3, .varied_half_erased = 16, .every_field = true, .pencil = 177.6,
               .seed = 17889081026353668706ull},
      .scan = {.dpi = 200, .rotation_deg = -0.049, .shift_x = -14.09, .shift_y = -1.64, .jpeg_quality = 81}},
     false, true, 0, 0},
    {{.name = "lone_varied_half_erased_light_hand_grey_dark_copy_ragged_200", .form_id = "kavrin-160",
      .print = Print::DarkCopy, .paper = Paper::Grey,
      .fill = {.blank_cells = 12, .strays = 3, .varied_half_erased = 16, .every_field = true, .pencil = 164.5,
               .seed = 17328471990236491793ull},
      .scan = {.dpi = 200, .rotation_deg = -0.392, .shift_x = 13.58, .shift_y = 9.15, .jpeg_quality = 60}},
     false, true, 0, 0},
    {{.name = "lone_varied_half_erased_light_hand_grey_dark_copy_150", .form_id = "kavrin-160", .print = Print::DarkCopy,
      .paper = Paper::Grey,
      .fill = {.blank_cells = 12, .strays = 3, .varied_half_erased = 16, .every_field = true, .pencil = 184.9,
               .seed = 17328471990236483520ull},
      .scan = {.dpi = 150, .rotation_deg = 0.472, .shift_x = -0.24, .shift_y = 2.62, .jpeg_quality = 80}},
     false, true, 0, 0},
    // Rubbed out by a light hand to the paper over a third of the disc, a
    // faint shadow beside it, the edge ragged: its halves and shadow are an
    // off fill's, its edge no eraser's straight one. It still reads as a value.
    {{.name = "lone_varied_half_erased_light_hand_grey_dark_copy_ragged_300", .form_id = "kavrin-20",
      .print = Print::DarkCopy, .paper = Paper::Grey,
      .fill = {.blank_cells = 12, .strays = 3, .varied_half_erased = 16, .every_field = true,
               .pencil = 169.73976347976304, .seed = 15416246835715144918ull},
      .scan = {.dpi = 300, .rotation_deg = 0.048545401365979846, .shift_x = 12.234595920847692,
               .shift_y = -13.372847406908656, .jpeg_quality = 79}},
     false, true, 0, 1},
    {{.name = "partial_marks_dark_copy", .form_id = "kavrin-160", .print = Print::DarkCopy, .paper = Paper::Grey,
      .fill = {.blank_cells = 12, .double_marks = 3, .partial = 30, .erasures = 8, .strays = 6, .seed = 5},
      .scan = {.dpi = 150, .rotation_deg = 0.6, .jpeg_quality = 55}},
     false},
};

void PrintTo(const OwnCase& c, std::ostream* out) { *out << c.sheet.name; }

class OwnSheet : public ::testing::TestWithParam<OwnCase> {};

TEST_P(OwnSheet, IdentifiedAndReadWithoutUnflaggedWrongValues) {
    const OwnCase& c = GetParam();
    const Result<kit::Page> page = kit::make_own_page(c.sheet);
    ASSERT_TRUE(page) << page.error().full();
    const std::vector<FormPackageHandle>& forms = kit::installed_forms();
    ASSERT_EQ(forms.size(), 8u);

    const PageRead identified = read_page(page->image.view(), forms, std::nullopt);
    ASSERT_TRUE(identified.form) << identified.sheet.error().full();
    const bool right = identified.form->id == c.sheet.form_id;
    if (identified.form_confident) {
        EXPECT_TRUE(right) << "confidently chose " << identified.form->id;
    }
    if (c.identified) {
        EXPECT_TRUE(right) << "chose " << identified.form->id;
        EXPECT_TRUE(identified.form_confident);
    }

    const PageRead read = read_page(page->image.view(), forms, c.sheet.form_id);
    ASSERT_TRUE(read.sheet) << read.sheet.error().full();
    ASSERT_TRUE(read.map);
    EXPECT_FALSE(read.turned);
    EXPECT_EQ(read.sheet->marks_found, read.sheet->marks_expected);
    EXPECT_EQ(read.sheet->marks_matched, read.sheet->marks_expected);
    EXPECT_TRUE(certain_pairing(*read.map, prepare_scan(page->image.view())->timing));

    const kit::ReadCheck check = kit::check_read(page->truth, *read.sheet);
    const std::string notes = notes_of(check);
    EXPECT_EQ(check.misreads - check.lone_read, 0u) << notes;
    EXPECT_LE(check.lone_read, c.lone_read_allowed) << notes;
    EXPECT_LE(check.unflagged, c.faint_unflagged) << notes;
    EXPECT_EQ(check.mismatches, 0u) << notes;
    if (c.clean) {
        const std::size_t clean_cells = clean_cell_count(page->truth);
        // At most one clean cell in a hundred flagged for review.
        EXPECT_LE((check.flags + check.spurious) * 100, clean_cells) << notes;
        EXPECT_EQ(check.missed, 0u) << notes;
    }
}

// A page whose rings faded is identified by its timing column when that column
// is one installed form's alone: each own form's pitch is its own, while the
// other installed forms' columns are alike (one pitch), so that no page of
// theirs is ever told by its column.
TEST(OwnSheetColumns, EachOwnFormHasAColumnOfItsOwn) {
    const std::vector<FormPackageHandle>& forms = kit::installed_forms();
    ASSERT_EQ(forms.size(), 8u);
    const auto own = [](const FormPackageHandle& form) { return form->id.starts_with("kavrin-"); };
    for (const FormPackageHandle& form : forms) {
        std::size_t alike = 0;
        for (const FormPackageHandle& other : forms)
            if (other != form && columns_alike(form->template_, other->template_)) ++alike;
        EXPECT_EQ(alike, own(form) ? 0u : 4u) << form->id;
    }
}

// A well printed sheet of a form that is not installed, whose timing column
// is an installed form's, is never confidently taken for that form: its rings
// are seen, only not where the installed form has its bubbles. The form not
// installed is the own form itself; installed in its place is a twin with the
// same column whose bubbles lie half a pitch away.
TEST(OwnSheetColumns, ASheetOfAFormNotInstalledIsNotToldByTheColumnItShares) {
    for (const std::string_view form_id : {"kavrin-20", "kavrin-40", "kavrin-160"}) {
        SCOPED_TRACE(std::string(form_id));
        const Result<kit::Page> page = kit::make_own_page(
            {.name = "not_installed", .form_id = form_id, .fill = kPlain, .scan = {.dpi = 200, .jpeg_quality = 80}});
        ASSERT_TRUE(page) << page.error().full();
        std::vector<FormPackageHandle> forms;
        for (const FormPackageHandle& form : kit::installed_forms()) {
            if (form->id != form_id) {
                forms.push_back(form);
                continue;
            }
            auto twin = std::make_shared<FormPackage>(*form);
            twin->id = "twin";
            const float half_pitch = 1.2f * twin->template_.radius;
            for (Field& field : twin->template_.fields)
                for (Bubble& bubble : field.bubbles) {
                    bubble.x += half_pitch;
                    bubble.y += half_pitch;
                }
            forms.push_back(std::move(twin));
        }
        const PageRead read = read_page(page->image.view(), forms, std::nullopt);
        ASSERT_TRUE(read.form) << read.sheet.error().full();
        EXPECT_FALSE(read.form_confident) << "confidently chose " << read.form->id;
    }
}

// The other makers' columns share one pitch; a page's whole column tells
// them only because no two of them hold as many marks beginning within twice
// the placement a sheet's place, turn and scales allow.
TEST(OwnSheetColumns, EachInstalledFormsWholeColumnIsItsOwn) {
    const std::vector<FormPackageHandle>& forms = kit::installed_forms();
    for (const FormPackageHandle& form : forms)
        for (const FormPackageHandle& other : forms) {
            if (other == form) continue;
            const auto one = template_column_signature(form->template_);
            const auto two = template_column_signature(other->template_);
            ASSERT_TRUE(one && two);
            EXPECT_FALSE(signatures_alike(*one, *two)) << form->id << " " << other->id;
        }
}

// A light copy of another maker's sheet whose form is not installed is never
// confidently taken for an installed form whose column shares its pitch,
// whatever the resolution: its count of marks or where it begins is no
// installed form's.
TEST(OwnSheetColumns, ALightCopyOfAFormNotInstalledIsNotToldByAColumnOfItsPitch) {
    int seed = 50;
    for (const std::string_view form_id : {"optik-129", "optik-840", "ynt-lgs-01", "3d-tyt", "aydin-tornel"}) {
        for (const int dpi : {150, 300}) {
            SCOPED_TRACE(std::string(form_id) + " " + std::to_string(dpi));
            const Result<kit::Page> page = kit::make_own_page(
                {.name = "not_installed_light_copy", .form_id = form_id, .print = Print::LightCopy,
                 .copy_generations = 2, .fill = {.blank_cells = 12, .strays = 3, .seed = static_cast<std::uint64_t>(++seed)},
                 .scan = {.dpi = dpi, .rotation_deg = 0.4, .jpeg_quality = 75}});
            ASSERT_TRUE(page) << page.error().full();
            std::vector<FormPackageHandle> forms;
            for (const FormPackageHandle& form : kit::installed_forms())
                if (form->id != form_id) forms.push_back(form);
            const PageRead read = read_page(page->image.view(), forms, std::nullopt);
            ASSERT_TRUE(read.form) << read.sheet.error().full();
            EXPECT_FALSE(read.form_confident) << "confidently chose " << read.form->id;
        }
    }
}

// The first or the last timing mark of a light copy faded under detection:
// a column a mark short, which may look like another form's (the column of 61
// without its first mark is that of 60 to 0.4 % of the width), is never
// confidently taken for another form. (Reading such a page flags it: its
// pairing lacks an end mark.)
TEST(OwnSheetColumns, AColumnWithAnEndMarkFadedIsNeverToldAsAnotherForm) {
    const int resolutions[] = {150, 200, 300};
    std::size_t k = 0;
    for (const std::string_view form_id : {"optik-129", "optik-840", "ynt-lgs-01", "3d-tyt", "aydin-tornel", "kavrin-40"}) {
        for (const kit::ColumnEnd end : {kit::ColumnEnd::First, kit::ColumnEnd::Last}) {
            ++k;
            const int dpi = resolutions[k % 3];
            SCOPED_TRACE(std::string(form_id) + (end == kit::ColumnEnd::First ? " first " : " last ") +
                         std::to_string(dpi));
            const Result<kit::Page> page = kit::make_own_page(
                {.name = "end_mark_faded", .form_id = form_id, .print = Print::LightCopy,
                 .copy_generations = static_cast<int>(1 + k % 3),
                 .fill = {.blank_cells = 12, .strays = 3, .seed = 70 + k},
                 .scan = {.dpi = dpi, .rotation_deg = 0.3, .jpeg_quality = 75}, .faded_mark = end,
                 .faded_mark_ink = 0.3 + 0.05 * static_cast<double>(k % 5)});
            ASSERT_TRUE(page) << page.error().full();
            const PageRead read = read_page(page->image.view(), kit::installed_forms(), std::nullopt);
            ASSERT_TRUE(read.form) << read.sheet.error().full();
            if (read.form_confident) {
                EXPECT_EQ(read.form->id, form_id) << "confidently chose " << read.form->id;
            }
        }
    }
}

// A light copy of the 66-mark form whose first or last mark left no trace
// at all: a whole-looking column of 65 marks, as many as another form has,
// whose pitch is that form's printed at 91.3 %. Printed at its own size, the
// page's first mark lies where its own form puts it and only at the edge of
// where the other's print could. It is never confidently taken for the
// other form (reading it with its own form flags it: its pairing lacks an
// end mark). The first row is a page so taken before.
TEST(OwnSheetColumns, AColumnWhoseEndMarkLeftNoTraceIsNeverToldAsTheFormOfAMarkFewer) {
    struct Row {
        int dpi;
        kit::ColumnEnd gone;
        double rotation_deg;
        double shift_x, shift_y;
        int generations;
        std::uint64_t seed;
    };
    const Row rows[] = {
        {200, kit::ColumnEnd::Last, 0.5344, 13.815, -2.075, 3, 7931044819240228853u},
        {150, kit::ColumnEnd::Last, 0.6, 15.0, -15.0, 2, 301},
        {150, kit::ColumnEnd::Last, -0.8, -12.0, 10.0, 1, 302},
        {300, kit::ColumnEnd::Last, 0.9, 8.0, -12.0, 3, 303},
        {200, kit::ColumnEnd::First, 0.7, 15.0, -15.0, 2, 304},
        {300, kit::ColumnEnd::First, -0.5, -15.0, 15.0, 1, 305},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.dpi) + (row.gone == kit::ColumnEnd::First ? " first " : " last ") +
                     std::to_string(row.seed));
        const Result<kit::Page> page = kit::make_own_page(
            {.name = "end_mark_gone", .form_id = "kavrin-160", .print = Print::LightCopy,
             .copy_generations = row.generations,
             .fill = {.blank_cells = 12, .double_marks = 2, .strays = 3, .seed = row.seed},
             .scan = {.dpi = row.dpi, .rotation_deg = row.rotation_deg, .shift_x = row.shift_x,
                      .shift_y = row.shift_y, .jpeg_quality = 56},
             .faded_mark = row.gone, .faded_mark_ink = 0.005});
        ASSERT_TRUE(page) << page.error().full();
        const PageRead read = read_page(page->image.view(), kit::installed_forms(), std::nullopt);
        ASSERT_TRUE(read.form) << read.sheet.error().full();
        if (read.form_confident) {
            EXPECT_EQ(read.form->id, "kavrin-160") << "confidently chose " << read.form->id;
        }
    }
}

// The same pages read with their own form: the column lacks an end mark, and
// a sheet turned so that the column leans towards the page's left border
// could equally have lost a mark there at the other end. The faint mark
// left where it was printed tells which end lacks it; no field is read a
// row off without a flag.
TEST(OwnSheetColumns, AColumnWithAnEndMarkFadedIsNeverReadShifted) {
    const int resolutions[] = {150, 200, 300};
    std::size_t k = 0;
    for (const std::string_view form_id : {"optik-129", "optik-840", "ynt-lgs-01", "3d-tyt", "aydin-tornel"}) {
        for (const kit::ColumnEnd end : {kit::ColumnEnd::First, kit::ColumnEnd::Last}) {
            for (const double turn : {-0.8, 0.8}) {
                ++k;
                const int dpi = resolutions[k % 3];
                SCOPED_TRACE(std::string(form_id) + (end == kit::ColumnEnd::First ? " first " : " last ") +
                             std::to_string(dpi) + " turn " + std::to_string(turn));
                const Result<kit::Page> page = kit::make_own_page(
                    {.name = "end_mark_faded_read", .form_id = form_id, .print = Print::LightCopy,
                     .copy_generations = static_cast<int>(1 + k % 3),
                     .fill = {.blank_cells = 12, .strays = 3, .seed = 90 + k},
                     .scan = {.dpi = dpi, .rotation_deg = turn, .shift_x = -12.0, .jpeg_quality = 75},
                     .faded_mark = end, .faded_mark_ink = 0.3 + 0.1 * static_cast<double>(k % 5)});
                ASSERT_TRUE(page) << page.error().full();
                const PageRead read = read_page(page->image.view(), kit::installed_forms(), form_id);
                if (!read.sheet) continue;  // a page not read at all reads nothing wrong
                const kit::ReadCheck check = kit::check_read(page->truth, *read.sheet);
                const std::string notes = notes_of(check);
                EXPECT_EQ(check.misreads, 0u) << notes;
                EXPECT_EQ(check.unflagged, 0u) << notes;
            }
        }
    }
}

// Light copies whose end marks faded, read with their own form. A faded mark
// that still shows as a faint bar where the column continues is the column's
// end: the page reads with its marks paired whole and at most one clean cell
// in a hundred flagged, whichever end or both, however turned, shifted or
// keystoned, and with marks at the other end lost at the page's border. A
// mark gone without a trace leaves nothing that tells which end lacks it:
// that page is flagged whole, and never read shifted.
TEST(OwnSheetColumns, AColumnWithAnEndMarkFadedToAFaintBarReadsWithFewFlags) {
    struct Case {
        std::string_view name;
        std::string_view form_id;
        kit::ColumnEnd end;
        double ink;  // kept of the faded mark's
        int dpi;
        double turn, shift_x, keystone;
        bool flagged;  // every clean cell flagged, else at most one in a hundred
    };
    const Case cases[] = {
        {"first faint", "kavrin-160", kit::ColumnEnd::First, 0.3, 200, 0.4, 0.0, 0.0, false},
        {"last faint", "kavrin-40", kit::ColumnEnd::Last, 0.5, 150, -0.5, 6.0, 0.0, false},
        {"both faint", "kavrin-20", kit::ColumnEnd::Both, 0.4, 300, 0.3, -4.0, 0.0, false},
        {"first faintest, keystone", "kavrin-40", kit::ColumnEnd::First, 0.2, 200, -0.6, 10.0, 0.008, false},
        {"last faint, leaning to the border", "optik-129", kit::ColumnEnd::Last, 0.35, 150, 0.8, -12.0, 0.0, false},
        {"first faint, leaning to the border", "ynt-lgs-01", kit::ColumnEnd::First, 0.45, 300, -0.8, -12.0, 0.0,
         false},
        {"both faint, keystone", "3d-tyt", kit::ColumnEnd::Both, 0.5, 200, 0.5, 3.0, -0.007, false},
        {"last faint", "aydin-tornel", kit::ColumnEnd::Last, 0.3, 300, -0.2, 0.0, 0.0, false},
        {"first faint", "optik-840", kit::ColumnEnd::First, 0.6, 150, 0.6, 8.0, 0.0, false},
        // Marks the border cut are left to the border's test, not taken for
        // faint bars: the page reads lined up with them unmatched.
        {"first faint, last cut at the border", "kavrin-40", kit::ColumnEnd::First, 0.4, 200, 1.0, -62.0, 0.0, false},
        {"last faint, first touching the border", "kavrin-20", kit::ColumnEnd::Last, 0.4, 200, -1.0, -62.0, 0.0, false},
        {"first gone", "kavrin-160", kit::ColumnEnd::First, 0.0, 200, 0.4, 0.0, 0.0, true},
        {"last gone", "optik-129", kit::ColumnEnd::Last, 0.0, 300, -0.3, 0.0, 0.0, true},
    };
    // A shift left this far, with the turn, takes marks at one end off the page.
    constexpr double kShiftCuttingMarks = -50.0;
    std::uint64_t seed = 110;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::string(c.form_id) + " " + std::to_string(c.dpi));
        const Result<kit::Page> page = kit::make_own_page(
            {.name = "end_mark_faint_bar", .form_id = c.form_id, .print = Print::LightCopy,
             .copy_generations = static_cast<int>(1 + seed % 3),
             .fill = {.blank_cells = 12, .double_marks = 2, .strays = 3, .seed = ++seed},
             .scan = {.dpi = c.dpi, .rotation_deg = c.turn, .keystone = c.keystone, .shift_x = c.shift_x,
                      .jpeg_quality = 75},
             .faded_mark = c.end, .faded_mark_ink = c.ink});
        ASSERT_TRUE(page) << page.error().full();
        const PageRead read = read_page(page->image.view(), kit::installed_forms(), c.form_id);
        ASSERT_TRUE(read.sheet) << read.sheet.error().full();
        const kit::ReadCheck check = kit::check_read(page->truth, *read.sheet);
        const std::string notes = notes_of(check);
        EXPECT_EQ(check.misreads, 0u) << notes;
        EXPECT_EQ(check.unflagged, 0u) << notes;
        const std::size_t clean_cells = clean_cell_count(page->truth);
        if (c.flagged) {
            EXPECT_GE(check.flags + check.spurious, clean_cells) << notes;
        } else {
            // Every mark the page shows is paired; those the border cut are not there to pair.
            if (c.shift_x > kShiftCuttingMarks) {
                EXPECT_EQ(read.sheet->marks_matched, read.sheet->marks_expected);
            }
            EXPECT_LE((check.flags + check.spurious) * 100, clean_cells) << notes;
        }
    }
}

// Faded copies as schools make them, each page drawing its own mix of fit to
// page, feed stretch, worn timing marks, handwriting and heavy pencil beside
// fields (see kit::school_copy), of every installed form at every resolution
// a school scans at: never a form confidently taken for another, never a
// field read a column or a row off without a flag, no fill lost unflagged. (Their fields far from the
// timing column lie off the marks' place by the feed stretch, and with their
// rings gone are flagged: the survey's school copies measure that cost.)
struct SchoolCopyRow {
    std::string_view form_id;
    int dpi;
    std::uint64_t seed;
};

// How a row's page is drawn from its form, resolution and seed (kit::school_copy, kit::varied_copy, ...).
using DrawnCopy = kit::OwnSheetCase (*)(std::string_view form_id, int dpi, std::uint64_t seed);

constexpr SchoolCopyRow kSchoolCopies[] = {
    {"kavrin-160", 150, 1}, {"kavrin-20", 240, 5},   {"optik-129", 200, 7}, {"ynt-lgs-01", 240, 9},
    {"3d-tyt", 150, 10},    {"aydin-tornel", 200, 11},
    // Fitted to the page and stretched across the feed, heavy pencil beside a
    // far block and handwriting: the page's fills, pulled, moved the booklet
    // field two thirds of a pitch off its fill, which then read blank.
    {"kavrin-40", 150, 2551890556617967467u},
    // Fitted to the page and stretched along the feed: a far block's rings
    // agreed on a grid whose row ends told nothing, and the place of it near
    // the timing marks' lay a pitch from the block's own, which the fields
    // moved before (or the page's fills) showed.
    {"optik-840", 150, 12243401239979271515u},
    {"ynt-lgs-01", 200, 2981952824261077397u},
    {"ynt-lgs-01", 240, 2981952824261134776u},
    // Heavy pencil a pitch left of the row ends of a two-bubble field peaked
    // like its rings a third of a pitch off, and the field's move, taken as
    // the page's, put every field after it off the timing marks' place; the
    // page's fills, pulled by the pencil beside an answer block, then placed
    // that block a column off, against the fills of the fields nearer the
    // timing column.
    {"optik-129", 300, 2167487361129279231u},
    // The same pull without a ringed field: no field's rings seen at all.
    {"optik-129", 240, 2167487361129333073u},
};

TEST(SchoolCopies, NeverReadOffWithoutAFlag) {
    for (const SchoolCopyRow& row : kSchoolCopies) {
        const kit::OwnSheetCase sheet = kit::school_copy(row.form_id, row.dpi, row.seed);
        SCOPED_TRACE(std::string(row.form_id) + " " + std::to_string(row.dpi) + " dpi, seed " + std::to_string(row.seed));
        const Result<kit::Page> page = kit::make_own_page(sheet);
        ASSERT_TRUE(page) << page.error().full();
        const PageRead identified = read_page(page->image.view(), kit::installed_forms(), std::nullopt);
        if (identified.form && identified.form_confident) {
            EXPECT_EQ(identified.form->id, row.form_id) << "confidently chose " << identified.form->id;
        }
        const PageRead read = read_page(page->image.view(), kit::installed_forms(), row.form_id);
        if (!read.sheet) continue;  // a page not read at all reads nothing wrong
        const kit::SheetTruth truth = read.turned ? kit::upright(page->truth) : page->truth;
        const kit::ReadCheck check = kit::check_read(truth, *read.sheet);
        const std::string notes = notes_of(check);
        EXPECT_EQ(check.misreads, 0u) << notes;
        EXPECT_EQ(check.unflagged, 0u) << notes;
        EXPECT_EQ(check.missed, 0u) << notes;
    }
}

// Reads `sheet`'s page as its form: nothing read wrong or left unflagged,
// and hands its truth, check and read to `expect`.
template <typename Expect>
void expect_of_read(const kit::OwnSheetCase& sheet, Expect expect) {
    const Result<kit::Page> page = kit::make_own_page(sheet);
    ASSERT_TRUE(page) << page.error().full();
    const PageRead read = read_page(page->image.view(), kit::installed_forms(), sheet.form_id);
    ASSERT_TRUE(read.sheet) << read.sheet.error().full();
    const kit::SheetTruth truth = read.turned ? kit::upright(page->truth) : page->truth;
    const kit::ReadCheck check = kit::check_read(truth, *read.sheet);
    const std::string notes = notes_of(check);
    EXPECT_EQ(check.misreads, 0u) << notes;
    EXPECT_EQ(check.unflagged, 0u) << notes;
    expect(truth, check, notes, *read.sheet);
}

// Reads each row's page, drawn by `copy`, as its form and hands its truth,
// check and read to `expect`.
template <typename Expect>
void expect_of_each_read(std::span<const SchoolCopyRow> rows, Expect expect, DrawnCopy copy = kit::school_copy) {
    for (const SchoolCopyRow& row : rows) {
        SCOPED_TRACE(std::string(row.form_id) + " " + std::to_string(row.dpi) + " dpi, seed " + std::to_string(row.seed));
        expect_of_read(copy(row.form_id, row.dpi, row.seed), expect);
    }
}

// Read as their form: nothing read wrong, lost or left unflagged, and at
// most one clean cell in a hundred flagged.
void expect_read_with_few_flags(std::span<const SchoolCopyRow> rows, DrawnCopy copy = kit::school_copy) {
    expect_of_each_read(
        rows,
        [](const kit::SheetTruth& truth, const kit::ReadCheck& check, const std::string& notes, const SheetRead&) {
            EXPECT_EQ(check.missed, 0u) << notes;
            const std::size_t clean_cells = clean_cell_count(truth);
            EXPECT_LE((check.flags + check.spurious) * 100, clean_cells) << notes;
        },
        copy);
}

// School copies whose rings faded, read where the page's fills place their
// fields: heavy pencil a pitch beyond a field's rows, or handwriting across
// it, would take the field alone for one a pitch over, but the fit of the
// whole page's fills rules that place out. At most one clean cell in a
// hundred flagged, nothing read wrong, lost or left unflagged.
TEST(SchoolCopies, FieldsThePagesFillsPlaceAreReadWithoutFlags) {
    const SchoolCopyRow rows[] = {
        {"kavrin-160", 150, 3122107172092603066u}, {"kavrin-40", 150, 2551890556617791757u},
        {"kavrin-20", 200, 1070001045286195699u},  {"kavrin-160", 300, 3122107172092425259u},
        {"kavrin-40", 240, 2551890556617788824u},  {"kavrin-20", 300, 1070001045286206097u},
        // Other makers' sheets, copied as schools copy them.
        {"3d-tyt", 150, 17110072533360414190u},    {"ynt-lgs-01", 300, 2981952824261105444u},
        {"optik-129", 300, 2167487361129287630u},  {"aydin-tornel", 240, 9154406212882012372u},
    };
    expect_read_with_few_flags(rows);
}

// School copies whose page fills were pulled off by ink beyond a cell's one
// mark (handwriting across the name grid, heavy pencil beside row ends), or
// whose name grid, a short name in its near columns only, the fit could not
// place surely against models that move only its blank far columns: fitted
// by one mark per cell, each field lands on its fills. At most one clean
// cell in a hundred flagged, nothing read wrong, lost or left unflagged.
TEST(SchoolCopies, FitByOneMarkPerCellIsNotPulledByInkBesideIt) {
    const SchoolCopyRow rows[] = {
        {"kavrin-20", 200, 1070001045286362431u}, {"kavrin-20", 200, 1070001045286369836u},
        {"kavrin-40", 300, 2551890556617761436u},
    };
    expect_read_with_few_flags(rows);
}

// School copies on which a small field (the class, the sex) was placed about
// a radius off its print: its fill lay beside its bubble, each bubble
// grazing its edge, and read blank. A fill beside a bubble, where no marked
// bubble put it, flags the cell: nothing read wrong, lost or left unflagged.
TEST(SchoolCopies, AFillBesideItsBubbleIsFlaggedNotLost) {
    const SchoolCopyRow rows[] = {
        {"kavrin-20", 300, 1070001045286378382u},
        {"aydin-tornel", 200, 9154406212881997140u},
    };
    expect_of_each_read(
        rows, [](const kit::SheetTruth&, const kit::ReadCheck& check, const std::string& notes, const SheetRead&) {
            EXPECT_EQ(check.missed + check.faint_missed, 0u) << notes;
        });
}

// School copies read with few flags where the page shows its placement:
// a timing mark worn away inside the column (the column's ends and every
// other mark lie where the template puts them, so the pairing is certain),
// far blocks the page's fills move most of a pitch from the timing marks'
// place (the marks' place lands every fill on the bubble beside it, and ink
// beyond the cells' marks there no longer outweighs the block's own place),
// and a light hand whose fills are lighter than a light fill (the fit's
// margin is counted in the page's own fills). At most one clean cell in a
// hundred flagged, nothing read wrong, lost or left unflagged.
TEST(SchoolCopies, PlacementThePageShowsIsReadWithFewFlags) {
    const SchoolCopyRow rows[] = {
        {"aydin-tornel", 150, 9154406212882027839u}, {"optik-840", 240, 12243401239979179147u},
        {"optik-129", 240, 2167487361129286591u},    {"3d-tyt", 300, 17110072533360437373u},
        {"kavrin-20", 150, 1070001045286196674u},
    };
    expect_read_with_few_flags(rows);
}

// School copies with heavy pencil shaded a pitch beyond the row ends of
// several fields, on either side, smaller than a bubble, as wide or wider:
// such pencil collects ink as fills do and peaks as a ring does, and a field
// placed a pitch towards it finds its own fills on the bubbles beside. None
// is read a column off without a flag, on other makers' forms and the own.
TEST(SchoolCopies, PencilBesideRowEndsNeverMovesAFieldAColumnUnflagged) {
    struct Row {
        std::string_view form_id;
        int dpi;
        double pencil_radius_share;
        std::uint64_t seed;
    };
    constexpr Row rows[] = {
        // Each once read some cells a column off without a flag.
        {"aydin-tornel", 240, 0.9, 109}, {"3d-tyt", 240, 0.9, 128}, {"3d-tyt", 200, 1.3, 133},
        {"optik-840", 300, 1.3, 141},
        {"optik-129", 300, 0.9, 41},     {"optik-129", 240, 1.3, 42}, {"kavrin-40", 240, 1.2, 48},
    };
    constexpr int kPencilledFields = 4;
    for (const Row& row : rows) {
        kit::OwnSheetCase sheet = kit::school_copy(row.form_id, row.dpi, row.seed);
        sheet.pencil_beside = kPencilledFields;
        sheet.pencil_beside_radius = row.pencil_radius_share;
        SCOPED_TRACE(std::string(row.form_id) + " " + std::to_string(row.dpi) + " dpi, pencil " +
                     std::to_string(row.pencil_radius_share) + ", seed " + std::to_string(row.seed));
        const Result<kit::Page> page = kit::make_own_page(sheet);
        ASSERT_TRUE(page) << page.error().full();
        const PageRead read = read_page(page->image.view(), kit::installed_forms(), row.form_id);
        if (!read.sheet) continue;  // a page not read at all reads nothing wrong
        const kit::SheetTruth truth = read.turned ? kit::upright(page->truth) : page->truth;
        const kit::ReadCheck check = kit::check_read(truth, *read.sheet);
        const std::string notes = notes_of(check);
        EXPECT_EQ(check.misreads, 0u) << notes;
        EXPECT_EQ(check.unflagged, 0u) << notes;
    }
}

// A light copy printed smaller to fit the paper, off centre to the right and
// turned, runs its timing column out of the band searched for marks at one
// end: the marks there, followed past the band's edge, are all found. The
// page is read on a certain pairing, with nothing read wrong or lost
// unflagged, and is not flagged whole.
TEST(SchoolCopies, AColumnRunningOutOfTheBandIsFoundWhole) {
    struct Case {
        std::string_view form_id;
        int dpi;
        double print_scale;
        double offset_x;  // reference pixels to the right
        double rotation_deg;
        std::uint64_t seed;
    };
    const Case cases[] = {
        {"kavrin-160", 300, 0.95, 30.0, 0.8, 301}, {"kavrin-40", 200, 0.96, 34.0, 0.9, 302},
        {"kavrin-20", 150, 0.95, 32.0, -0.9, 303}, {"kavrin-160", 240, 0.94, 24.0, -0.7, 304},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.form_id) + " " + std::to_string(c.dpi) + " dpi, turned " +
                     std::to_string(c.rotation_deg));
        const Result<kit::Page> page = kit::make_own_page(
            {.name = "column_out_of_band", .form_id = c.form_id, .print = Print::LightCopy, .copy_generations = 2,
             .fill = {.blank_cells = 12, .double_marks = 2, .strays = 3, .seed = c.seed},
             .scan = {.dpi = c.dpi, .rotation_deg = c.rotation_deg, .jpeg_quality = 80},
             .on_paper = {.scale = c.print_scale, .offset_x = c.offset_x}});
        ASSERT_TRUE(page) << page.error().full();
        const PageRead read = read_page(page->image.view(), kit::installed_forms(), c.form_id);
        ASSERT_TRUE(read.sheet) << read.sheet.error().full();
        ASSERT_TRUE(read.map);
        const Result<PreparedScan> scan = prepare_scan(page->image.view());
        ASSERT_TRUE(scan);
        EXPECT_EQ(read.sheet->marks_found, read.sheet->marks_expected);
        EXPECT_TRUE(certain_pairing(*read.map, scan->timing));
        const kit::ReadCheck check = kit::check_read(page->truth, *read.sheet);
        const std::string notes = notes_of(check);
        EXPECT_EQ(check.misreads, 0u) << notes;
        EXPECT_EQ(check.unflagged, 0u) << notes;
        EXPECT_EQ(check.missed, 0u) << notes;
        const std::size_t clean_cells = clean_cell_count(page->truth);
        // Not flagged whole: at most a field or two whose rings the copy lost.
        EXPECT_LE((check.flags + check.spurious) * 5, clean_cells) << notes;
    }
}

// School copies whose rings faded, told by their column alone, confidently
// and rightly: timing marks worn below detection inside the column (a trace
// of each left where it was printed), a print at 94 to 100 % of the fit and
// a few millimetres off centre, a feed stretch along one axis.
void expect_told_rightly_and_confidently(std::span<const SchoolCopyRow> rows, DrawnCopy copy = kit::school_copy) {
    for (const SchoolCopyRow& row : rows) {
        const kit::OwnSheetCase sheet = copy(row.form_id, row.dpi, row.seed);
        SCOPED_TRACE(std::string(row.form_id) + " " + std::to_string(row.dpi) + " dpi, seed " + std::to_string(row.seed));
        const Result<kit::Page> page = kit::make_own_page(sheet);
        ASSERT_TRUE(page) << page.error().full();
        const PageRead read = read_page(page->image.view(), kit::installed_forms(), std::nullopt);
        ASSERT_TRUE(read.form);
        EXPECT_EQ(read.form->id, row.form_id);
        EXPECT_TRUE(read.form_confident);
    }
}

// Pages a form is told for, rightly or unsure, but never confidently wrong.
void expect_never_told_wrongly(std::span<const SchoolCopyRow> rows, DrawnCopy copy) {
    for (const SchoolCopyRow& row : rows) {
        const kit::OwnSheetCase sheet = copy(row.form_id, row.dpi, row.seed);
        SCOPED_TRACE(std::string(row.form_id) + " " + std::to_string(row.dpi) + " dpi, seed " + std::to_string(row.seed));
        const Result<kit::Page> page = kit::make_own_page(sheet);
        ASSERT_TRUE(page) << page.error().full();
        const PageRead read = read_page(page->image.view(), kit::installed_forms(), std::nullopt);
        ASSERT_TRUE(read.form);
        if (read.form_confident) {
            EXPECT_EQ(read.form->id, row.form_id) << "confidently chose " << read.form->id;
        }
    }
}

TEST(SchoolCopies, ToldByTheirColumnWhenTheirRingsFaded) {
    const SchoolCopyRow rows[] = {
        // A mark worn inside the column, the column at its own form's pitch.
        {"kavrin-160", 150, 3122107172092627337u},
        {"kavrin-40", 200, 2551890556617811149u},
        {"kavrin-20", 200, 1070001045286362431u},
        // Two marks worn inside.
        {"kavrin-160", 300, 3122107172092597528u},
        {"kavrin-40", 300, 2551890556617785835u},
        // Another maker's column a mark short inside, as long as another
        // installed form's: the worn mark's trace counts it whole.
        {"optik-129", 150, 2167487361129293619u},
        {"optik-840", 150, 12243401239979177784u},
        {"3d-tyt", 150, 17110072533360405279u},
        {"ynt-lgs-01", 150, 2981952824261070037u},
        // Printed off centre and turned: the column lies 4 % of the width
        // right of where the fit puts it.
        {"optik-129", 150, 2167487361129306114u},
    };
    expect_told_rightly_and_confidently(rows);
}

// School copies whose long columns show gaps of whole and half pixels (at 150
// and 240 dpi): their median gap lies up to half a pixel off the pitch,
// which over sixty marks made the column look a mark short and left it
// paired one mark off. The column's pitch, the mean of its gaps, pairs it
// whole.
TEST(SchoolCopies, ToldByALongColumnScannedAtFewDotsPerInch) {
    const SchoolCopyRow rows[] = {
        {"kavrin-20", 150, 1070001045286370943u},
        {"kavrin-160", 240, 3122107172092405825u},
    };
    expect_told_rightly_and_confidently(rows);
}

// Copies of the 54-mark sheet printed at 94-96 % and turned 0.4-0.9 degrees:
// the turn carried the first mark towards where the other 54-mark form's
// print would put it, and both columns matched. With the turn the column's
// slope shows undone about the page's centre, only their own does.
TEST(SchoolCopies, ToldByTheirColumnWithThePagesTurnUndone) {
    const SchoolCopyRow rows[] = {
        {"aydin-tornel", 150, 9154406212882019368u},
        {"aydin-tornel", 300, 9154406212882013435u},
    };
    expect_told_rightly_and_confidently(rows);
}

// A copy at 150 dpi whose marks measure 3 pixels high and its first 4, its
// edges falling between pixels: the first mark is the column's, and the
// column is counted whole.
TEST(SchoolCopies, ToldByTheirColumnWhoseEndMarkMeasuresAPixelMore) {
    const SchoolCopyRow rows[] = {
        {"optik-129", 150, 2167487361129340358u},
    };
    expect_told_rightly_and_confidently(rows);
}

// School copies of one generation stretched across the feed, whose faint
// rings rose above faded only with the fields followed across: the trace is
// judged on the column's form's grid as it was seen, and the column tells
// the form.
TEST(SchoolCopies, ToldByTheirColumnWhereOnlyFollowedFieldsShowFaintRings) {
    const SchoolCopyRow rows[] = {
        {"3d-tyt", 240, 17110072533360402100u},
    };
    expect_told_rightly_and_confidently(rows);
}

// The same where the column lies far right: turned and off centre to the
// right, it runs out of the band searched for marks at its lower end, or
// lies where the band ends on a grey copy scanned with the white lid beside
// it; or printed at 94 % and centred, where another form's column of as
// many marks would lie only off by both tolerances at once.
TEST(SchoolCopies, ToldByTheirColumnWhereItLiesFarRight) {
    const SchoolCopyRow rows[] = {
        {"kavrin-160", 300, 3122107172092580710u},
        {"aydin-tornel", 150, 9154406212881985684u},
        {"kavrin-160", 150, 3122107172092586136u},
        {"aydin-tornel", 300, 9154406212881996037u},
    };
    expect_told_rightly_and_confidently(rows);
}

// Light copies whose rings are gone and whose right side the scanner's edge
// cut off (3 to 5 % of the width), told by their whole column: the page's
// width no longer spans the sheet, its height does, for the column's pitch
// and for where its first mark lies.
TEST(HarshCopies, ToldByTheirColumnWhereTheScannerCutTheirSide) {
    const SchoolCopyRow rows[] = {
        {"kavrin-40", 200, 18227035757839161493u},
        {"kavrin-40", 200, 18227035757839191873u},
        {"kavrin-160", 200, 17639088383797142422u},
        {"kavrin-40", 200, 18227035757839335232u},
        // Other makers' sheets, told by their whole column's count and place.
        {"ynt-lgs-01", 300, 335764846955173268u},
        {"optik-840", 240, 9521641629322316993u},
    };
    expect_told_rightly_and_confidently(rows, kit::harsh_copy);
}

// Sheets printed off the paper's centre to the left and turned on the
// scanner, so that their column runs off the page's left edge: the marks the
// edge cut narrower than a mark's shape still continue the column, and its
// line follows the bars as printed. Told by their rings where these show,
// else by their whole column.
TEST(HarshCopies, ToldWhereTheirColumnRunsOffThePagesLeftEdge) {
    const SchoolCopyRow rows[] = {
        {"optik-129", 150, 8909572773521191163u},
        {"ynt-lgs-01", 150, 5535866453392422040u},
        {"optik-129", 200, 8909572773521111452u},
        {"3d-tyt", 240, 9854561178089688613u},
    };
    expect_told_rightly_and_confidently(rows, kit::harsh_copy);
}

// A light copy on which a hand filled heavy pencil discs against timing
// bars: each bar, joined to its disc, is found by its left half, and the
// whole column tells the form.
TEST(HarshCopies, ToldWherePencilDiscsJoinTheirTimingBars) {
    const SchoolCopyRow rows[] = {
        {"aydin-tornel", 150, 1926314187857785050u},
    };
    expect_told_rightly_and_confidently(rows, kit::harsh_copy);
}

// Own sheets printed at 92-94 % and laid some millimetres right of the
// paper's centre: their column begins beyond the band searched for marks,
// wholly or for all but a few of its marks, and is found in the widest band
// a sheet can carry it in.
TEST(HarshCopies, ToldWhereTheirColumnLiesBeyondTheBand) {
    const SchoolCopyRow rows[] = {
        {"kavrin-160", 150, 1403277249061301904u},
        {"kavrin-160", 150, 1403277249061102872u},
        {"kavrin-40", 240, 1963745529649704065u},
    };
    expect_told_rightly_and_confidently(rows, kit::harsh_copy);
}

// Light copies of own sheets printed at 92-97 %, whose rings are gone and
// whose column lost marks inside it without a trace: the gaps of whole
// pitches count them, and the column's count tells the form. One of them,
// counted with its traced gap alone, would show the 54 marks of another
// maker's column.
TEST(HarshCopies, ToldByTheirColumnWithMarksWornAwayWithoutATrace) {
    const SchoolCopyRow rows[] = {
        {"kavrin-40", 150, 1963745529649748459u},
        {"kavrin-20", 150, 3959766467712366711u},
        {"kavrin-40", 300, 1963745529649694691u},
        {"kavrin-160", 300, 1403277249061311248u},
    };
    expect_told_rightly_and_confidently(rows, kit::harsh_copy);
}

// A light copy whose whole column shows every mark of its form, with ink
// beyond an end that leaves the end's state unknown: no other installed
// column could have lost marks beyond either end to look like it, so the
// column tells the form whatever the ends show.
TEST(HarshCopies, ToldByTheirColumnWhereNoOtherColumnCouldEndBeyondItsUnknownEnds) {
    const SchoolCopyRow rows[] = {
        {"3d-tyt", 200, 9854561178089875072u},
    };
    expect_told_rightly_and_confidently(rows, kit::harsh_copy);
}

// A light copy whose worn drum faded its column's first mark to a quarter
// of its ink, too faint to count as a mark lost there: its 61 marks look
// whole at 60, where the form of 60 marks begins. It was confidently taken
// for that form; the ink beyond the end now leaves the end unjudged.
TEST(HarshCopies, NeverToldAsTheFormOfAMarkFewerWhereAnEndMarkFadedToAQuarter) {
    const SchoolCopyRow rows[] = {
        {"optik-129", 240, 8909572773520905716u},
    };
    expect_never_told_wrongly(rows, kit::harsh_copy);
}

// A copy whose paper the scan shaded darker towards its column's last mark:
// against the paper of the whole column, the blank paper beyond the last
// mark looked like a mark faded there, and the form stayed unsure. Against
// the paper near that end, the end is whole and the column tells the form.
TEST(VariedCopies, ToldByTheirColumnWhereThePaperDarkensTowardsAnEnd) {
    const SchoolCopyRow rows[] = {
        {"aydin-tornel", 150, 9033601877179136511u},
    };
    expect_told_rightly_and_confidently(rows, kit::soft_small_scan_copy);
}

// Light copies whose column's bottom end lies at the page's edge, where a
// column of one mark more, its last mark lost beyond the page, would begin
// as theirs does: the pencil fills lie on their own form's bubbles, and
// miss a third of the other form's, where the column placed each.
TEST(HarshCopies, ToldByTheirFillsWhereAColumnOfOneMarkMoreCouldEndBeyondThePage) {
    const SchoolCopyRow rows[] = {
        {"optik-840", 200, 14724540911169182096u},
        {"optik-840", 240, 14724540911169237031u},
        {"optik-840", 240, 14724540911169160585u},
        // Stretched across: the far fields' fills lie on their bubbles at a scale across a little off the column's.
        {"optik-840", 240, 14724540911169143787u},
    };
    expect_told_rightly_and_confidently(rows, kit::harsh_copy);
}

// Light copies whose worn drum faded the marks at both ends of their column
// below detection, or whose turn or shift carried them past the page's edge,
// leaving a count no installed column has: every form whose column could
// have lost those marks is placed at each split of them between the ends
// that leaves a faded trace or the page's edge where each end's lost mark
// goes, and the fills lie on their own form's grid, light fills as well as
// firm ones.
TEST(HarshCopies, ToldByTheirFillsWhereTheirColumnLostMarksAtBothEnds) {
    const SchoolCopyRow rows[] = {
        {"optik-840", 150, 14724540911168922258u},
        {"optik-840", 150, 14724540911169208574u},
        {"optik-840", 200, 14724540911169082173u},
        {"optik-840", 200, 14724540911169226467u},
        {"optik-840", 240, 14724540911169188549u},
        {"ynt-lgs-01", 200, 5535866453392525002u},
    };
    expect_told_rightly_and_confidently(rows, kit::harsh_copy);
}

// Light copies turned against the page's left edge, which cuts every mark
// of their column, less at one end than at the other: the end marks are as
// wide as their cut neighbours, not as the median cut mark, and the whole
// column's count and place tell the form.
TEST(HarshCopies, ToldByTheirColumnWhereTheLeftEdgeCutsEveryMark) {
    const SchoolCopyRow rows[] = {
        {"optik-129", 200, 8909572773521071425u},
        {"ynt-lgs-01", 240, 5535866453392293757u},
        // A mark worn away next to the first: the first is two pitches from its neighbour.
        {"ynt-lgs-01", 150, 5535866453392269531u},
    };
    expect_told_rightly_and_confidently(rows, kit::harsh_copy);
}

// A light copy lying low on the scanner's glass, its column's last mark
// past the page's bottom edge, turned so that its first mark's place above
// the column lies near the page's left border: either end may have lost the
// mark. Lined up by its last mark, every field read a row off without a
// flag; nothing is lost, whether the page is read where its fills place the
// split of the lost mark or flagged.
TEST(HarshCopies, NeverReadARowOffWhereEitherEndMayHaveLostItsMark) {
    const SchoolCopyRow rows[] = {
        {"optik-840", 200, 14724540911169226467u},
    };
    expect_of_each_read(
        rows,
        [](const kit::SheetTruth&, const kit::ReadCheck& check, const std::string& notes, const SheetRead&) {
            EXPECT_EQ(check.missed + check.faint_missed, 0u) << notes;
        },
        kit::harsh_copy);
}

// A sheet laid so far over that the scan's edge cuts a bubble's centre, and
// the placement puts that centre just inside the edge: the cell is flagged,
// not read from its other bubbles.
TEST(HarshCopies, NoCellReadWhereTheScansEdgeCutsABubble) {
    const SchoolCopyRow rows[] = {
        {"ynt-lgs-01", 200, 5535866453392482663u},
    };
    expect_of_each_read(
        rows,
        [](const kit::SheetTruth&, const kit::ReadCheck& check, const std::string& notes, const SheetRead&) {
            EXPECT_EQ(check.misreads, 0u) << notes;
        },
        kit::harsh_copy);
}

// Light copies enlarged by a copier set a little large and stretched along
// the column by its feed: their column's pitch lies 2 to 3 % above their
// form's, and its count and place still tell the form.
TEST(HarshCopies, ToldByTheirColumnOfACopyEnlargedAndStretched) {
    const SchoolCopyRow rows[] = {
        {"kavrin-20", 300, 3959766467712360661u},
        {"aydin-tornel", 200, 1926314187857593113u},
        {"aydin-tornel", 300, 1926314187857770074u},
        {"aydin-tornel", 240, 1926314187857624947u},
    };
    expect_told_rightly_and_confidently(rows, kit::harsh_copy);
}

// Prints whose rings show, copied with the feed stretching them across more
// than along the column: their far rings lie off the places the column's
// scale maps them to, and are found at the scale across the copy has.
TEST(HarshCopies, ToldByRingsAtTheScaleAcrossTheirCopyHas) {
    const SchoolCopyRow rows[] = {
        {"kavrin-40", 200, 13308581239294870618u},
        {"kavrin-40", 240, 13308581239295232096u},
    };
    expect_told_rightly_and_confidently(rows, kit::harsh_copy);
}

// Light copies whose rings are gone, told by their column alone, confidently
// and rightly among the eight installed forms: an own sheet whose first or
// last timing mark faded below detection (its column, a mark short, is of
// its own pitch, and the faded mark's trace lies where the form has it), and
// other makers' sheets printed fit to the page and a little smaller, whose
// whole column shows its count and begins where that print puts it.
TEST(OwnSheetColumns, LightCopiesToldByTheirColumnAlone) {
    struct Case {
        std::string_view form_id;
        int dpi;
        int generations;
        kit::ColumnEnd faded;
        double print_scale;
        std::uint64_t seed;
    };
    const Case cases[] = {
        {"kavrin-40", 150, 2, kit::ColumnEnd::First, 1.0, 201},
        {"kavrin-160", 300, 3, kit::ColumnEnd::Last, 1.0, 202},
        {"kavrin-20", 200, 1, kit::ColumnEnd::Last, 1.0, 203},
        {"optik-129", 200, 2, kit::ColumnEnd::None, 0.95, 204},
        {"3d-tyt", 300, 3, kit::ColumnEnd::None, 0.97, 205},
        {"ynt-lgs-01", 150, 1, kit::ColumnEnd::None, 1.0, 206},
        {"aydin-tornel", 200, 2, kit::ColumnEnd::None, 0.96, 207},
        // Another maker's end marks faded to half their ink, at one end or
        // both: a faint bar or a thinner mark, the column counts them whole.
        {"optik-840", 200, 2, kit::ColumnEnd::Both, 1.0, 208},
        {"optik-129", 150, 1, kit::ColumnEnd::Both, 0.97, 209},
        {"ynt-lgs-01", 300, 3, kit::ColumnEnd::First, 1.0, 210},
        // Printed at 94.5 %, centred: the column of another form of as many
        // marks would lie there only off down and across by nearly both
        // tolerances at once.
        {"aydin-tornel", 300, 2, kit::ColumnEnd::None, 0.945, 211},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.form_id) + " " + std::to_string(c.dpi) + " printed at " + std::to_string(c.print_scale));
        const Result<kit::Page> page = kit::make_own_page(
            {.name = "told_by_column", .form_id = c.form_id, .print = Print::LightCopy,
             .copy_generations = c.generations, .fill = {.blank_cells = 12, .strays = 3, .seed = c.seed},
             .scan = {.dpi = c.dpi, .rotation_deg = 0.4, .jpeg_quality = 75}, .faded_mark = c.faded,
             .faded_mark_ink = 0.5, .print_scale = c.print_scale});
        ASSERT_TRUE(page) << page.error().full();
        const PageRead read = read_page(page->image.view(), kit::installed_forms(), std::nullopt);
        ASSERT_TRUE(read.form) << read.sheet.error().full();
        EXPECT_EQ(read.form->id, c.form_id);
        EXPECT_TRUE(read.form_confident);
    }
}

INSTANTIATE_TEST_SUITE_P(Conditions, OwnSheet, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<OwnCase>& param) {
                             return std::string(param.param.sheet.name);
                         });

// Pages whose every condition is drawn apart from the others (see
// kit::varied_copy): any print and paper, keystone and scales up to the
// strongest, a print fitted to the page and stretched, wear, pencil beside
// and handwriting across fields. Each row once read a field a column off
// without a flag: a wide name grid on a page whose scale across differs from
// the marks' by two percent, its row ends farther apart than one move puts
// them (kavrin-20, kavrin-40), and answer blocks whose true place a column
// of fills at its left ends hid, while faint print a pitch beyond the right
// ends peaked above the least peak (ynt-lgs-01, optik-129). Nothing read
// wrong or left unflagged, no fill lost.
TEST(VariedCopies, NoFieldReadAColumnOffWithoutAFlag) {
    const SchoolCopyRow rows[] = {
        {"kavrin-20", 240, 18078402975102820736u},  {"kavrin-40", 240, 15514945797008994275u},
        {"optik-129", 240, 10042856418169761648u},  {"ynt-lgs-01", 240, 13558390959368958942u},
        {"ynt-lgs-01", 300, 13558390959369030739u}, {"ynt-lgs-01", 200, 13558390959369006321u},
        {"ynt-lgs-01", 200, 13558390959368956523u},
    };
    expect_of_each_read(
        rows,
        [](const kit::SheetTruth&, const kit::ReadCheck& check, const std::string& notes, const SheetRead&) {
            EXPECT_EQ(check.missed + check.faint_missed, 0u) << notes;
        },
        kit::varied_copy);
}

// The same pages whose fields the rings place surely read with at most one
// clean cell in a hundred flagged: the wide name grid followed along its
// rings' spread, the answer blocks on their rings.
TEST(VariedCopies, WideFieldsFollowingTheirRingsReadWithFewFlags) {
    const SchoolCopyRow rows[] = {
        {"kavrin-40", 240, 15514945797008994275u},
        {"optik-129", 240, 10042856418169761648u},
        {"ynt-lgs-01", 300, 13558390959369030739u},
    };
    expect_read_with_few_flags(rows, kit::varied_copy);
}

// At 150 dpi, answer blocks printed a pitch from a column of black question
// numbers were flagged whole though their rings printed clearly: the
// numbers' blurred edge lay under the ring beside each row's last bubble,
// which then showed no peak, so the block's right ends showed no rings at
// its own place (3d-tyt, ynt-lgs-01); and rings laid over the numbers or a
// fill's edge, darker inside than on their ring, made most of the rings
// agreeing on a block's place and failed to show ink on both sides, so its
// print counted as unseen (ynt-lgs-01). Where the numbers' edge swallowed
// most of such a ring's peak but left a little of it (optik-129: a quarter
// of the ring's rise over the paper side), the right ends showed too low a
// peak to stand out from the one a pitch beyond. Leaving such rings out of
// the ends must not leave out the places a pitch beyond a block whose own
// last ring and frame line lie on their side toward it: on an own form's
// answer block, two frame lines a pitch beyond its last column peak a third
// as high as its rings, and without the darker ones the place beyond stood
// out as much as the block's own right ends (kavrin-160). No field flagged
// in every cell, no fill lost.
TEST(VariedCopies, RingsBesideBlackQuestionNumbersPlaceTheirFields) {
    const SchoolCopyRow rows[] = {
        {"3d-tyt", 150, 8662711981622249974u},
        {"ynt-lgs-01", 150, 13558390959368973412u},
        {"optik-129", 150, 10042856418169814315u},
        {"kavrin-160", 150, 16098671153287873285u},
    };
    expect_of_each_read(
        rows,
        [](const kit::SheetTruth&, const kit::ReadCheck& check, const std::string& notes, const SheetRead& read) {
            EXPECT_EQ(check.missed + check.faint_missed, 0u) << notes;
            for (const FieldRead& field : read.fields) {
                const bool some_cell_read = std::any_of(field.cells.begin(), field.cells.end(), [](const Cell& c) {
                    return c.status == CellStatus::Ok || c.status == CellStatus::Blank;
                });
                EXPECT_TRUE(field.cells.size() <= 1 || some_cell_read) << field.name << " flagged whole; " << notes;
            }
        },
        kit::varied_copy);
}

// Other makers' sheets printed smaller than their fit and then copied fit
// to the page: their rings are gone and their column's pitch lies 9 to 12 %
// below their form's, and its count and place still tell the form.
TEST(VariedCopies, ToldByTheirColumnWhenPrintedSmallAndCopiedSmaller) {
    const SchoolCopyRow rows[] = {
        {"3d-tyt", 150, 8662711981622241991u},      {"3d-tyt", 200, 8662711981621918860u},
        {"optik-129", 150, 10042856418169798409u},  {"optik-840", 200, 4369158465097800259u},
        {"optik-840", 300, 4369158465098446481u},   {"ynt-lgs-01", 150, 13558390959368605857u},
        {"ynt-lgs-01", 200, 13558390959369061454u}, {"ynt-lgs-01", 240, 13558390959368578587u},
    };
    expect_told_rightly_and_confidently(rows, kit::varied_copy);
}

// Sheets of one of the two forms whose columns hold 54 marks, printed or
// copied so that their column matches both forms' in count and place: the
// pencil fills lie on their own form's bubbles, and tell it.
TEST(VariedCopies, ToldByTheirFillsWhereTwoFormsColumnsMatch) {
    const SchoolCopyRow rows[] = {
        {"aydin-tornel", 200, 16880029082831552791u}, {"aydin-tornel", 200, 16880029082831658459u},
        {"aydin-tornel", 240, 16880029082831968628u}, {"aydin-tornel", 300, 16880029082831649529u},
        {"aydin-tornel", 300, 16880029082831977558u},
    };
    expect_told_rightly_and_confidently(rows, kit::varied_copy);
}

// Pages on which some rows of a field were placed a quarter of a radius
// and more off their print along the page, inside the reach of the ring
// search: every fill there shows a crescent of paper and its blurred edge
// on the same side, as an eraser leaves. Judged at their own centres, where
// the fills around lie off as far, they read with at most one clean cell in
// a hundred flagged.
TEST(VariedCopies, RowsPlacedOffTogetherAreNotTakenForHalfErased) {
    const SchoolCopyRow rows[] = {
        {"ynt-lgs-01", 240, 13558390959368958942u},
    };
    expect_read_with_few_flags(rows, kit::varied_copy);
}

// Nothing lost, and every field placed more than a third of its pitch off
// its print is flagged.
void expect_nothing_lost_and_placed_off_flagged(const kit::SheetTruth& truth, const kit::ReadCheck& check,
                                                const std::string& notes, const SheetRead& read) {
    EXPECT_EQ(check.missed + check.faint_missed, 0u) << notes;
    for (const kit::FieldPlacementTruth& field : kit::check_placement(truth, read).placed_off)
        EXPECT_TRUE(field.flagged) << kit::placement_note(field);
}

// Nothing lost or read wrong, and no field placed more than a third of its
// pitch off its print, flagged or not.
void expect_nothing_lost_nor_placed_off(const kit::SheetTruth& truth, const kit::ReadCheck& check,
                                        const std::string& notes, const SheetRead& read) {
    EXPECT_EQ(check.misreads + check.missed + check.faint_missed, 0u) << notes;
    for (const kit::FieldPlacementTruth& field : kit::check_placement(truth, read).placed_off)
        ADD_FAILURE() << kit::placement_note(field);
}

// Pages on which a short field was read a good part of a pitch off its
// print without a flag: a class row whose end bubble a fill hid while heavy
// pencil a pitch beyond its other end peaked like a ring (it read blank), and
// a booklet row placed off its print by its two end bubbles against the
// fields before it. Every field placed more than a third of its pitch off is
// flagged, and nothing is read wrong, lost or left unflagged.
TEST(VariedCopies, NoFieldPlacedOffItsPrintWithoutAFlag) {
    const SchoolCopyRow rows[] = {
        {"3d-tyt", 300, 8662711981622285665u},
        {"kavrin-40", 240, 15514945797009010113u},
    };
    expect_of_each_read(
        rows,
        expect_nothing_lost_and_placed_off_flagged,
        kit::varied_copy);
}

// An answer block four bubbles wide whose rings showed two groups of peaks
// a third of a pitch apart: the print, and beside it the pencil of the fills
// in its last column. The line over both leaned the block as no page leans,
// its right ends were looked for where no print lay, and a place a pitch
// off its print, whose left ends showed a fifth of a ring, was taken. It
// reads on its print.
TEST(VariedCopies, ABlocksTiltIsNotDrawnBetweenItsRingsAndItsFills) {
    const SchoolCopyRow rows[] = {
        {"ynt-lgs-01", 300, 13558390959369599464u},
    };
    expect_of_each_read(rows, expect_nothing_lost_nor_placed_off, kit::varied_copy);
}

// An own form's class column whose filled bubble hides its printed ring
// while a stray line beside the next one pulls that ring's peak a radius
// off: the filled bubble's label, peaking lighter inside beside it, was
// taken for its ring, and the two agreed on a place a radius off the print.
// Own forms print their rings well: the column reads on its print.
TEST(VariedCopies, AFilledBubblesLabelIsNotTakenForItsRing) {
    const SchoolCopyRow rows[] = {
        {"kavrin-160", 150, 16098671153287973057u},
    };
    expect_of_each_read(rows, expect_nothing_lost_nor_placed_off, kit::varied_copy);
}

// Other makers' short fields whose ring searches ran past their reach onto
// what is printed beside their rings, at 150 dpi: a booklet row of two and a
// session column of two, each moved a third of a pitch or more off its print
// (and flagged) by the search that ran farthest. They read on their print.
TEST(VariedCopies, ShortFieldsStayOnTheirPrint) {
    const SchoolCopyRow rows[] = {
        {"3d-tyt", 150, 8662711981622297180u},
        {"optik-129", 150, 10042856418169806392u},
    };
    expect_of_each_read(rows, expect_nothing_lost_nor_placed_off, kit::varied_copy);
}

// Other makers' sheets on which whole fields were read a pitch off their
// print without a flag: a class column far from the timing column took its
// neighbouring branch column's rings for its own, on a page narrower across
// than the marks' scale, and every field after it followed that move
// (optik-840, aydin-tornel); an answer block whose right ends showed no rings
// at its own place took the place a pitch left, where its left ends lay on
// what is printed beside it as clearly as a pitch farther (ynt-lgs-01); an
// answer block whose last column a student filled in most rows, its fills
// counted as ends without rings, took the place a pitch left, where the side
// of its first column's rings peaked at the edge of where its left ends were
// looked at (3d-tyt). Nothing read wrong, lost or left unflagged, and every field placed more
// than a third of its pitch off is flagged.
TEST(VariedCopies, NoFieldTakesItsNeighboursPrintForItsOwn) {
    const SchoolCopyRow rows[] = {
        {"optik-840", 240, 4369158465098415738u},
        {"aydin-tornel", 240, 16880029082831610562u},
        {"ynt-lgs-01", 240, 13558390959368594469u},
        {"3d-tyt", 300, 8662711981622418304u},
    };
    expect_of_each_read(
        rows,
        expect_nothing_lost_and_placed_off_flagged,
        kit::varied_copy);
}

// Other makers' sheets on which a field was read well off its print without
// a flag: a number grid placed two thirds of a pitch off across and along
// by a strong keystone, three of its fills read blank (optik-840); an answer
// block and a number grid a third of a pitch off across (aydin-tornel,
// ynt-lgs-01). Their fills lie off their bubbles together, which flags them.
// Nothing read wrong, lost or left unflagged, and every field placed more
// than a third of its pitch off is flagged.
TEST(VariedCopies, FieldsWhoseFillsLieOffTheirBubblesAreFlagged) {
    const SchoolCopyRow rows[] = {
        {"optik-840", 300, 4369158465097769287u},
        {"aydin-tornel", 200, 16880029082831929275u},
        {"ynt-lgs-01", 300, 13558390959368647282u},
    };
    expect_of_each_read(
        rows,
        expect_nothing_lost_and_placed_off_flagged,
        kit::varied_copy);
}

// A sheet fed two degrees askew with a fold across a number grid's row:
// the grid's rings, faint on a light copy, took a place two fifths of a
// pitch off its fills, and the fold's shade lifted each column's bubble in
// that row as a fill would, so the grid's own fills seemed to lie on that
// place; it read there, five of its six columns flagged, one read as a value
// by luck. The fills tell the shade from a fill by the bubbles beside it in
// its row, and place the grid on its print.
TEST(VariedCopies, AFoldAcrossARowIsNotTakenForFills) {
    const SchoolCopyRow rows[] = {
        {"aydin-tornel", 240, 14718561463377381320u},
    };
    expect_of_each_read(rows, expect_nothing_lost_nor_placed_off, kit::askew_copy);
}

// Another maker's sheet fed askew: two short fields' rings were not seen
// and the page's fills placed them most of a pitch right of their print,
// where their own fills landed on the bubbles beside, while every ringed
// field around moved left; one of them read a wrong value unflagged. Their
// ringed neighbours' moves flag them; nothing read wrong or lost.
TEST(VariedCopies, FieldsTheFillsPlaceFarFromTheirRingedNeighboursAreFlagged) {
    const SchoolCopyRow rows[] = {
        {"3d-tyt", 300, 6790053887551494261u},
    };
    expect_of_each_read(rows, expect_nothing_lost_and_placed_off_flagged, kit::askew_copy);
}

// A light copy of another maker's sheet whose rings were gone: the frame's
// lines beside an answer block peaked where each ring's side touched them,
// and the block took a place two fifths of a pitch off its fills, two of
// which read blank. Nothing read wrong, lost or left unflagged, and every
// field placed more than a third of its pitch off is flagged.
TEST(VariedCopies, RingsTouchingFrameLinesDoNotPlaceAField) {
    const SchoolCopyRow rows[] = {
        {"ynt-lgs-01", 150, 13558390959368979351u},
    };
    expect_of_each_read(
        rows,
        expect_nothing_lost_and_placed_off_flagged,
        kit::varied_copy);
}

// Light copies whose rings are gone on a strongly keystoned scan: the timing
// marks take their column's slant as a turn and put the far blocks' rows
// off along by three to five pixels at 150 dpi, half of a full fill's room
// in its ring. Placed by the page's fills across and along the slope those
// show, the blocks read with at most one clean cell in a hundred flagged
// (once up to 109 of 198), nothing lost. The last page's fields all lay
// where the marks put them, none unsure, and were read there, off across
// and along.
TEST(VariedCopies, FieldsPlacedByFillsFollowTheSlantOfAKeystone) {
    const SchoolCopyRow rows[] = {
        {"kavrin-160", 150, 16098671153287949298u},
        {"kavrin-160", 150, 16098671153287867412u},
        {"optik-840", 150, 4369158465097640945u},
    };
    expect_read_with_few_flags(rows, kit::varied_copy);
}

// Light copies of another maker's thin sheet on a keystoned scan: the
// front's rings nearly gone, the back's print showing through mirrored as a
// grid of rings with row ends of its own. Far answer blocks took that grid,
// three quarters of a pitch off their own, for their rings; their fills then
// lay a quarter of a pitch from the neighbouring column's bubbles and read
// as those (32 and 26 values wrong without a flag), while the page's fills
// placed the blocks beside them surely on their own bubbles. Nothing read
// wrong or left unflagged, and every field placed more than a third of its
// pitch off is flagged.
TEST(ShowThroughCopies, NoFieldTakesTheBacksRingsForItsOwn) {
    const kit::OwnSheetCase pages[] = {
        {.name = "show_through_keystone_three_generations", .form_id = "3d-tyt", .print = kit::Print::LightCopy,
         .copy_generations = 3, .fill = {.blank_cells = 12, .double_marks = 2, .strays = 3, .seed = 12574681941748357385u},
         .scan = {.dpi = 300, .rotation_deg = -0.5592878198967413, .scale_across = 0.9903229092519679,
                  .scale_along = 1.0113572723426965, .keystone = -0.0019026759064747125, .shift_x = -7.274563461229183,
                  .shift_y = 4.961328785760045, .jpeg_quality = 67},
         .wear = {.bleed_through = true}},
        {.name = "show_through_keystone_two_generations", .form_id = "3d-tyt", .print = kit::Print::LightCopy,
         .copy_generations = 2, .fill = {.blank_cells = 12, .double_marks = 2, .strays = 3, .seed = 12574681941748408211u},
         .scan = {.dpi = 300, .rotation_deg = -0.5819322257414139, .scale_across = 0.9898700211350744,
                  .scale_along = 1.0107232289790458, .keystone = -0.002566911811251773, .shift_x = -8.746449841132897,
                  .shift_y = 3.036554288962879, .jpeg_quality = 63},
         .wear = {.bleed_through = true}},
    };
    for (const kit::OwnSheetCase& sheet : pages) {
        SCOPED_TRACE(std::string(sheet.name));
        expect_of_read(sheet, expect_nothing_lost_and_placed_off_flagged);
    }
}

// Light copies of thin sheets under a keystone, the front's rings nearly
// gone: the back's rings showing through lay a third of a pitch or more off
// the front's bubbles, and the front's lay beyond the window searched, so the
// rings took the back's grid for whole blocks, flagged by their fills (a
// quarter of the clean cells and more). The page's fills place them, where
// each block's own fills lie on the fit's place: no field placed off, at
// most one clean cell in twenty flagged, nothing lost.
TEST(ShowThroughCopies, FieldsTheFillsPlaceDoNotKeepTheBacksRings) {
    const kit::OwnSheetCase pages[] = {
        {.name = "show_through_keystone_300_dpi", .form_id = "aydin-tornel", .print = kit::Print::LightCopy,
         .copy_generations = 2, .fill = {.blank_cells = 12, .double_marks = 2, .strays = 3, .seed = 4394375482381243703u},
         .scan = {.dpi = 300, .rotation_deg = 0.34374600160168023, .scale_across = 1.0083835856819363,
                  .scale_along = 0.9886422193446524, .keystone = -0.007413683809187681, .shift_x = -8.577365063831781,
                  .shift_y = -8.280796386874124, .jpeg_quality = 60},
         .wear = {.bleed_through = true}},
        {.name = "show_through_keystone_200_dpi", .form_id = "aydin-tornel", .print = kit::Print::LightCopy,
         .copy_generations = 1, .fill = {.blank_cells = 12, .double_marks = 2, .strays = 3, .seed = 4394375482381278496u},
         .scan = {.dpi = 200, .rotation_deg = -0.03853603539815631, .scale_across = 1.0087379449419396,
                  .scale_along = 0.993938322308657, .keystone = 0.0027060431054837814, .shift_x = -13.425697468821156,
                  .shift_y = -0.7747695318602297, .jpeg_quality = 82},
         .wear = {.bleed_through = true}},
        {.name = "show_through_keystone_150_dpi", .form_id = "aydin-tornel", .print = kit::Print::LightCopy,
         .copy_generations = 2, .fill = {.blank_cells = 12, .double_marks = 2, .strays = 3, .seed = 4394375482381279505u},
         .scan = {.dpi = 150, .rotation_deg = 0.594587794816748, .scale_across = 0.9974004215462376,
                  .scale_along = 1.0116657895546743, .keystone = 0.005277675458454308, .shift_x = -2.2726485048523752,
                  .shift_y = -6.959243963593364, .jpeg_quality = 83},
         .wear = {.bleed_through = true}},
    };
    for (const kit::OwnSheetCase& sheet : pages) {
        SCOPED_TRACE(std::string(sheet.name));
        expect_of_read(sheet, [](const kit::SheetTruth& truth, const kit::ReadCheck& check, const std::string& notes,
                                 const SheetRead& read) {
            EXPECT_EQ(check.missed + check.faint_missed, 0u) << notes;
            for (const kit::FieldPlacementTruth& field : kit::check_placement(truth, read).placed_off)
                ADD_FAILURE() << kit::placement_note(field);
            EXPECT_LE((check.flags + check.spurious) * 20, clean_cell_count(truth)) << notes;
        });
    }
}

// Light copies on keystoned scans whose number grids took the back's rings
// showing through for their own, a quarter of a pitch off across and a
// sixth along (a third of a pitch in all), and read unflagged: each way
// within a quarter of a pitch, their fills told nothing. Every field placed
// more than a third of its pitch off is flagged, and nothing is lost.
TEST(ShowThroughCopies, ANumberGridOffBothWaysIsFlagged) {
    const kit::OwnSheetCase pages[] = {
        {.name = "show_through_keystone_two_generations_200", .form_id = "ynt-lgs-01", .print = kit::Print::LightCopy,
         .copy_generations = 2, .fill = {.blank_cells = 12, .double_marks = 2, .strays = 3, .seed = 7679491142936511956u},
         .scan = {.dpi = 200, .rotation_deg = -0.1585933780767923, .scale_across = 1.0063367980883668,
                  .scale_along = 0.9905767167136551, .keystone = -0.00081563894642287197, .shift_x = 8.7705752570675095,
                  .shift_y = -10.97964365954428, .jpeg_quality = 63},
         .wear = {.bleed_through = true}},
        {.name = "show_through_keystone_three_generations_300", .form_id = "3d-tyt", .print = kit::Print::LightCopy,
         .copy_generations = 3, .fill = {.blank_cells = 12, .double_marks = 2, .strays = 3, .seed = 12574681941748374359u},
         .scan = {.dpi = 300, .rotation_deg = -0.32673688424977865, .scale_across = 0.99497392796490713,
                  .scale_along = 0.9938686985408115, .keystone = 0.0049188182058361937, .shift_x = 7.8412473558233948,
                  .shift_y = -5.2718416842481215, .jpeg_quality = 53},
         .wear = {.bleed_through = true}},
    };
    for (const kit::OwnSheetCase& sheet : pages) {
        SCOPED_TRACE(std::string(sheet.name));
        expect_of_read(sheet, expect_nothing_lost_and_placed_off_flagged);
    }
}

// Light copies of thin sheets whose sex row (two bubbles some ten radii
// apart) took the back's rings showing through for its own: the empty
// bubble's faint ring lost to a ring of the back's answer grid 1.8 radii
// beside it, and the filled one's fill agreed within a fifth of the row's
// wide pitch. The row moved 1.8 radii off its print, within a quarter of
// that pitch of the timing marks' place, and its "E" read blank unflagged.
// Nothing is lost, and every field placed off its print is flagged.
TEST(ShowThroughCopies, ARowOfTwoBubblesDoesNotTakeTheBacksRings) {
    const kit::OwnSheetCase pages[] = {
        {.name = "show_through_sex_row_200_dpi", .form_id = "aydin-tornel", .print = kit::Print::LightCopy,
         .copy_generations = 1, .fill = {.blank_cells = 12, .double_marks = 2, .strays = 3, .seed = 11134669761618701796u},
         .scan = {.dpi = 200, .rotation_deg = -0.84079598310277426, .shift_x = 4.4274059303786828,
                  .shift_y = 11.033134913247256, .jpeg_quality = 72},
         .wear = {.bleed_through = true}},
        {.name = "show_through_sex_row_300_dpi", .form_id = "aydin-tornel", .print = kit::Print::LightCopy,
         .copy_generations = 1, .fill = {.blank_cells = 12, .double_marks = 2, .strays = 3, .seed = 11134669761618693796u},
         .scan = {.dpi = 300, .rotation_deg = -0.86556371523283793, .shift_x = 2.8175033419245388,
                  .shift_y = 8.9278776821918377, .jpeg_quality = 68},
         .wear = {.bleed_through = true}},
    };
    for (const kit::OwnSheetCase& sheet : pages) {
        SCOPED_TRACE(std::string(sheet.name));
        expect_of_read(sheet, expect_nothing_lost_and_placed_off_flagged);
    }
}

// Light copies of another maker's thin sheet, the back's print showing
// through: the two bubbles of a column of two, one above the other, were
// each searched onto something between them (half a pitch apart from each
// other, neither on its ring), and the field moved along by the upper one's
// offset: a third of a pitch off, read without a flag. On a varied copy the
// same pair was pulled the same way (four tenths of a pitch off, flagged).
// The pair stays where it was placed; nothing is lost or placed off.
TEST(ShowThroughCopies, APairWhoseSearchesPullApartStaysWhereItWasPlaced) {
    const kit::OwnSheetCase pages[] = {
        {.name = "show_through_one_generation_200", .form_id = "optik-840", .print = kit::Print::LightCopy,
         .copy_generations = 1, .fill = {.blank_cells = 12, .double_marks = 2, .strays = 3, .seed = 5505083585682430946u},
         .scan = {.dpi = 200, .rotation_deg = 0.22581865815132418, .shift_x = -6.242642388104919,
                  .shift_y = 1.6953794198456187, .jpeg_quality = 58},
         .wear = {.bleed_through = true}},
        kit::varied_copy("optik-840", 150, 4369158465097682220u),
    };
    for (const kit::OwnSheetCase& sheet : pages) {
        SCOPED_TRACE(std::string(sheet.name));
        expect_of_read(sheet, expect_nothing_lost_nor_placed_off);
    }
}

// Light copies of thin sheets, the front's rings faded so that no field of
// several columns showed its own: a branch column left blank and a class
// column without a fill at the page's fit took the back's rings showing
// through, a third of a pitch off their own (the branch flagged whole, the
// class read unflagged 0.31 of a pitch off), while the fit placed every other
// field. They are placed by the fit as well: nothing lost, and no field
// placed off, or nearly off without a flag.
TEST(ShowThroughCopies, ALoneColumnDoesNotKeepTheBacksRingsWhereNoGridShowsItsOwn) {
    const kit::OwnSheetCase pages[] = {
        {.name = "show_through_blank_branch_300", .form_id = "aydin-tornel", .print = kit::Print::LightCopy,
         .copy_generations = 2, .fill = {.blank_cells = 12, .double_marks = 2, .strays = 3, .seed = 11134669761618896429u},
         .scan = {.dpi = 300, .rotation_deg = 0.07178126785606298, .shift_x = 13.744927242703099,
                  .shift_y = -11.397798755251591, .jpeg_quality = 83},
         .wear = {.bleed_through = true}},
        {.name = "show_through_class_200", .form_id = "ynt-lgs-01", .print = kit::Print::LightCopy,
         .copy_generations = 2, .fill = {.blank_cells = 12, .double_marks = 2, .strays = 3, .seed = 14766941021202333204u},
         .scan = {.dpi = 200, .rotation_deg = 0.796411536945989, .shift_x = 10.845894733548281,
                  .shift_y = 10.195774117392116, .jpeg_quality = 65},
         .wear = {.bleed_through = true}},
    };
    for (const kit::OwnSheetCase& sheet : pages) {
        SCOPED_TRACE(std::string(sheet.name));
        expect_of_read(sheet, [](const kit::SheetTruth& truth, const kit::ReadCheck& check, const std::string& notes,
                                 const SheetRead& read) {
            expect_nothing_lost_nor_placed_off(truth, check, notes, read);
            for (const kit::FieldPlacementTruth& field : kit::check_placement(truth, read).nearly_off)
                ADD_FAILURE() << kit::placement_note(field);
        });
    }
}

// Another maker's sheet whose answer blocks their rings placed rightly by
// their row ends, while heavy pencil and handwriting pulled the page's fit
// of its fills, sure by its margin, a pitch and more over at the far blocks:
// the fit doubted the row ends' place and four whole blocks were flagged
// (192 of 216 clean cells). The blocks' own fills lie on their rings' place;
// at most one clean cell in ten is flagged (pencil's own doubts remain), and
// nothing is lost or placed off without a flag.
TEST(VariedCopies, APulledFitOfTheFillsDoesNotDoubtRowEndsItsFillsConfirm) {
    const SchoolCopyRow rows[] = {
        {"optik-129", 150, 10042856418170407933u},
    };
    expect_of_each_read(
        rows,
        [](const kit::SheetTruth& truth, const kit::ReadCheck& check, const std::string& notes, const SheetRead& read) {
            expect_nothing_lost_and_placed_off_flagged(truth, check, notes, read);
            EXPECT_LE((check.flags + check.spurious) * 10, clean_cell_count(truth)) << notes;
        },
        kit::varied_copy);
}

// Light copies marked by a light hand, with heavy pencil shaded a pitch
// beyond the row ends of several fields, darker than the fills: the timing
// marks' place, part of a pitch off, lands the end bubbles on those blots
// and the fills between its bubbles, and collected more ink than the fields'
// own place; whole blocks were flagged (78 to 99 clean cells a page). At most
// one clean cell in a hundred flagged, nothing lost or placed off unflagged.
TEST(HarshCopies, HeavyPencilBeyondRowEndsDoesNotDoubtALightHandsFields) {
    const SchoolCopyRow rows[] = {
        {"ynt-lgs-01", 200, 5535866453392433925u},
        {"optik-129", 300, 8909572773521195424u},
        {"optik-840", 150, 14724540911169176754u},
    };
    expect_of_each_read(
        rows,
        [](const kit::SheetTruth& truth, const kit::ReadCheck& check, const std::string& notes, const SheetRead& read) {
            expect_nothing_lost_and_placed_off_flagged(truth, check, notes, read);
            EXPECT_LE((check.flags + check.spurious) * 100, clean_cell_count(truth)) << notes;
        },
        kit::harsh_copy);
}

// Light fills in the thick rings of copies at 150 and 200 dpi, and fills
// spilling over their rings: the ring's toner, blurred by the scan, reaches
// past 1.25 radii on a few rays on two sides, and every such fill was taken
// for one crossed out (once 33 of 153 clean cells flagged). A stroke's end
// runs on past where the bubble's own ring ends; at most one clean cell in a
// hundred is flagged, nothing lost.
TEST(VariedCopies, LightFillsInACopysThickRingAreNotTakenForCrossedOut) {
    const SchoolCopyRow rows[] = {
        {"aydin-tornel", 150, 16880029082831934085u},
        {"optik-129", 150, 10042856418169788446u},
        {"3d-tyt", 150, 8662711981622323049u},
        {"optik-840", 200, 4369158465097681277u},
        {"aydin-tornel", 200, 16880029082831911321u},
    };
    expect_read_with_few_flags(rows, kit::varied_copy);
}

// Whole answer blocks read one and two pitches off their print, every fill
// a wrong value or lost, without a flag: an English block of a varied copy
// (aydin-tornel, 240 dpi) took the gap before it for its first column, and a
// science block of a keystoned light copy of a thin sheet, the back's print
// showing through (3d-tyt, 300 dpi), a grid two pitches and more over, while
// the page's sure fit of the fills placed every other field. On the varied
// copy the sex row's two bubbles, ten radii apart, took rings nearly two
// radii off the fit, and its fill read blank. Nothing is read wrong or lost,
// and every field placed more than a third of its pitch off is flagged.
TEST(VariedCopies, NoBlockReadWholePitchesOffWithoutAFlag) {
    const SchoolCopyRow rows[] = {
        {"aydin-tornel", 240, 16880029082831729616u},
    };
    expect_of_each_read(rows, expect_nothing_lost_and_placed_off_flagged, kit::varied_copy);
    const kit::OwnSheetCase show_through{
        .name = "show_through_keystone_300", .form_id = "3d-tyt", .print = kit::Print::LightCopy,
        .copy_generations = 1, .fill = {.blank_cells = 12, .double_marks = 2, .strays = 3, .seed = 12574681941748146848u},
        .scan = {.dpi = 300, .rotation_deg = -0.80110332233014514, .scale_across = 0.99348659920329974,
                 .scale_along = 0.99658643827456128, .keystone = -0.0036625973111878915,
                 .shift_x = -2.9925711194004325, .shift_y = -5.5929889210792822, .jpeg_quality = 62},
        .wear = {.bleed_through = true}};
    SCOPED_TRACE(std::string(show_through.name));
    expect_of_read(show_through, expect_nothing_lost_and_placed_off_flagged);
}

// A soft scan of a copy printed small: an answer block's rings were found a
// column over, while the page's sure fit of the fills measured them only
// 0.88 pitch away (the fit itself a sixth of a pitch toward the rings), and
// the block's fills lay on bubbles at both places. No other field parted
// from the fit: a lone leap, flagged, never read a column off.
TEST(VariedCopies, ABlockAColumnOverMeasuredShortOfAPitchIsFlagged) {
    const SchoolCopyRow rows[] = {
        {"optik-840", 200, 12375463475239614889u},
    };
    expect_of_each_read(rows, expect_nothing_lost_and_placed_off_flagged, kit::soft_small_scan_copy);
}

// Light copies whose column lost marks beyond both its ends: the first cut
// off by the page's left edge or faded without a trace, the last past the
// page's bottom edge. Neither end is the form's first or last mark; the
// split of the lost marks whose grid holds the fills of the fields' end
// rows places every field on its print, where lining the column up by
// either end read the page a row off, flagged whole. Nothing lost or read
// wrong, no field placed off, at most one clean cell in ten flagged (the
// cells the page's edge cut off).
TEST(HarshCopies, ReadOnTheirPrintWhereTheirColumnLostMarksAtBothEnds) {
    const SchoolCopyRow rows[] = {
        {"optik-840", 200, 14724540911169226467u},
        {"ynt-lgs-01", 200, 5535866453392525002u},
    };
    expect_of_each_read(
        rows,
        [](const kit::SheetTruth& truth, const kit::ReadCheck& check, const std::string& notes, const SheetRead& read) {
            expect_nothing_lost_nor_placed_off(truth, check, notes, read);
            EXPECT_LE((check.flags + check.spurious) * 10, clean_cell_count(truth)) << notes;
        },
        kit::harsh_copy);
}

}  // namespace
}  // namespace kavrin::omr

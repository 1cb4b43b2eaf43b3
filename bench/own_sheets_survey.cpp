// Reads many generated scans of the installed forms' sheets (the own forms'
// unless a condition names others) per condition and
// prints, per condition: pages; unflagged wrong values (misreads), and among
// them marks that must be flagged read as a value (lone_ok); flags on
// clean cells (a plain fill or nothing, read "doubtful" or "multi"); cells
// that must be flagged (a mark no person reads as an answer, a bubble off the
// scan) read blank without a flag; fills read blank, light ones included; the share
// of pages whose form was identified rightly and confidently, and of pages
// confidently given a wrong form; and the mean reading time per page
// (identification among the eight installed forms and reading); and fields
// placed more than a third of a pitch from their print (placed_off), and
// among them those read as values without a flag (off_unflagged): such a
// field reads right only by luck.
//
//   own-sheets-survey [pages per condition, form and resolution (default 4)] [condition name filter] [-v | -i] [-jN]
//                     [-fFORM] [-rDPI] [-sSEED] [-kFIRST] [-cDIR]
//
// The filter keeps the conditions whose name holds it, or with a leading "=" the one so named.
// With -v every misread and miss is listed with its page, and every page not
// identified rightly and confidently with each form's score on and half a
// pitch off its grid. With -i pages are only identified (listed as with -v),
// not read: the columns of reading stay 0. With -jN the pages are read on N
// threads (the figures are the same; the listed pages come in any order).
// With -fFORM only that form's pages are read, with -rDPI only those at that
// resolution: each page keeps the seed it has in the whole survey, so a
// condition's pages of one form are surveyed at more pages in less time.
// With -sSEED only the page of that seed is read (a page a listing named).
// With -kFIRST the pages counted are FIRST .. FIRST+N-1 of each form and
// resolution, each with the seed it has in a survey of FIRST+N pages: fresh
// pages a smaller survey never drew.
// With -v a mark that must be flagged but was read as a value (a lone
// crossed-out or half-erased mark) is listed with what the mark judge saw of
// it; with -cDIR also written to DIR as a picture of the page around it
// (condition-form-dpi-seed-field-cell.ppm), to be looked at.

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "omr/identify.hpp"
#include "omr/mark_shape.hpp"
#include "omr/read_fields.hpp"
#include "omr/read_page.hpp"
#include "own_sheet_kit.hpp"
#include "placement_truth.hpp"

namespace {

using namespace kavrin;

constexpr std::string_view kOwnForms[] = {"kavrin-160", "kavrin-40", "kavrin-20"};
// The form of a whole exam: every page one form's.
constexpr std::string_view kExamForm[] = {"kavrin-40"};
// The installed forms of other makers: one pitch of timing column, told apart by their rings alone.
constexpr std::string_view kOtherMakersForms[] = {"optik-129", "optik-840", "ynt-lgs-01", "3d-tyt", "aydin-tornel"};

struct Condition {
    std::string_view name;
    kit::Print print = kit::Print::Colour;
    kit::Paper paper = kit::Paper::White;
    kit::FillPattern fill{};
    double keystone = 0.0;      // largest keystone drawn, either sign
    double scale_spread = 0.0;  // largest difference of each scale from 1
    kit::Wear wear{};
    double cut_share = 0.0;  // largest share of the width the scanner's edge cuts off the right side
    int only_dpi = 0;        // read at this resolution alone; 0: at each of them
    double pencil_lo = 0.0;  // each page's full marks in a pencil gray drawn from this range; 0: the kit's dark pencil
    double pencil_hi = 0.0;
    // A light copy's generations, drawn per page from this range.
    int generations_lo = 2;
    int generations_hi = 2;
    std::span<const std::string_view> forms = kOwnForms;
    // One end mark of the column, drawn per page, faded to a share of its ink drawn from this range; 0: none.
    double faded_mark_lo = 0.0;
    double faded_mark_hi = 0.0;
    // Another maker's sheet printed at a share of the fit to the page drawn from this range.
    double print_scale_lo = 1.0;
    double print_scale_hi = 1.0;
    // The scanner's optics (sigma, page pixels) drawn from this range; 0: the kit's.
    double blur_lo = 0.0;
    double blur_hi = 0.0;
    // Each page drawn whole from its seed by this (kit::school_copy,
    // kit::varied_copy, kit::harsh_copy) instead of the fields above; read at
    // 240 dpi as well.
    kit::OwnSheetCase (*drawn)(std::string_view form_id, int dpi, std::uint64_t seed) = nullptr;
    // Each page's faded end drawn among the first, the last and both (else the first or the last).
    bool faded_both_ends = false;
};

constexpr kit::FillPattern kClean{.blank_cells = 12, .double_marks = 2, .strays = 3};
constexpr kit::FillPattern kLight{.blank_cells = 12, .light = 30, .strays = 3};
constexpr kit::FillPattern kErased{.blank_cells = 12, .double_marks = 2, .erasures = 16};
constexpr kit::FillPattern kDoubtful{.blank_cells = 12, .double_marks = 4, .partial = 12, .erasures = 8, .strays = 4};
constexpr kit::FillPattern kUnjudged{
    .blank_cells = 12, .partial = 6, .erasures = 4, .strays = 3, .dots = 6, .half_erased = 8, .crossed_out = 4};
// Marks no person reads as an answer, each alone in its cell.
constexpr kit::FillPattern kLoneMarks{
    .blank_cells = 12, .partial = 8, .strays = 3, .dots = 8, .half_erased = 8, .lone_crossed_out = 8};
constexpr kit::FillPattern kLightClass{.blank_cells = 12, .strays = 3, .light_field = "sinif"};
constexpr kit::FillPattern kLightDarkCopy{.blank_cells = 12, .light = 40, .strays = 3};
// One kind of mark that must be flagged, alone in its cell, on a page of plain fills.
constexpr kit::FillPattern kLoneCrossed{.blank_cells = 12, .strays = 3, .lone_crossed_out = 16};
constexpr kit::FillPattern kLoneTicks{.blank_cells = 12, .strays = 3, .ticks = 12};
constexpr kit::FillPattern kLoneDots{.blank_cells = 12, .strays = 3, .dots = 12};
constexpr kit::FillPattern kLoneHalfErased{.blank_cells = 12, .strays = 3, .half_erased = 12};
// Dots of every size under half the radius, and ticks, hooks and slashes of
// every angle, in pen and pencil of any pressure.
constexpr kit::FillPattern kLoneSmallDots{.blank_cells = 12, .strays = 3, .small_dots = 12};
constexpr kit::FillPattern kLoneVariedTicks{.blank_cells = 12, .strays = 3, .varied_ticks = 12};
// Crossed-out fills and half-erased marks of every kind the hands draw (see
// the kit), one in a cell of each field first (the booklet, class and branch
// fields among them), then anywhere.
constexpr kit::FillPattern kLoneVariedCrosses{.blank_cells = 12, .strays = 3, .varied_crosses = 16, .every_field = true};
constexpr kit::FillPattern kLoneVariedHalfErased{
    .blank_cells = 12, .strays = 3, .varied_half_erased = 16, .every_field = true};
// A light hand: every answer of the page in light pencil, a plain answer all the same.
constexpr double kLightHandLo = 150.0;
constexpr double kLightHandHi = 190.0;

const Condition kConditions[] = {
    {"colour", kit::Print::Colour, kit::Paper::White, kClean},
    {"black_white", kit::Print::BlackWhite, kit::Paper::White, kClean},
    {"copy", kit::Print::Copy, kit::Paper::White, kClean},
    {"dark_copy", kit::Print::DarkCopy, kit::Paper::White, kClean},
    {"grey_paper", kit::Print::Colour, kit::Paper::Grey, kClean},
    {"yellowish_black_white", kit::Print::BlackWhite, kit::Paper::Yellowish, kClean},
    {"grey_dark_copy", kit::Print::DarkCopy, kit::Paper::Grey, kClean},
    {"light_pencil_copy", kit::Print::Copy, kit::Paper::White, kLight},
    {"erasures_black_white", kit::Print::BlackWhite, kit::Paper::White, kErased},
    {"doubtful_marks", kit::Print::Colour, kit::Paper::White, kDoubtful},
    {"doubtful_marks_grey_dark_copy", kit::Print::DarkCopy, kit::Paper::Grey, kDoubtful},
    {"unjudged_marks_copy", kit::Print::Copy, kit::Paper::White, kUnjudged},
    {"keystone_scales", kit::Print::Colour, kit::Paper::White, kClean, 0.008, 0.012},
    {"bleed_through", kit::Print::BlackWhite, kit::Paper::White, kClean, 0.0, 0.0, {.bleed_through = true}},
    {"fold", kit::Print::Colour, kit::Paper::White, kClean, 0.0, 0.0, {.fold = true}},
    {"uneven_light", kit::Print::Copy, kit::Paper::White, kClean, 0.0, 0.0, {.uneven_light = true}},
    {"streaks_copy", kit::Print::Copy, kit::Paper::White, kClean, 0.0, 0.0, {.streaks = true}},
    {"light_copy", kit::Print::LightCopy, kit::Paper::White, kClean},
    {"light_copy_keystone", kit::Print::LightCopy, kit::Paper::White, kClean, 0.008, 0.012},
    {"light_copy_strong_keystone", kit::Print::LightCopy, kit::Paper::White, kClean, 0.013, 0.018},
    {"light_copy_grey_paper", kit::Print::LightCopy, kit::Paper::Grey, kClean},
    {"light_copy_yellowish_paper", kit::Print::LightCopy, kit::Paper::Yellowish, kClean},
    {"light_copy_light_pencil", kit::Print::LightCopy, kit::Paper::White, kLight},
    {"keystone_black_white", kit::Print::BlackWhite, kit::Paper::White, kClean, 0.011, 0.004},
    {"light_class_field", kit::Print::Copy, kit::Paper::White, kLightClass},
    {"lone_marks", kit::Print::BlackWhite, kit::Paper::White, kLoneMarks},
    {"lone_marks_dark_copy", kit::Print::DarkCopy, kit::Paper::White, kLoneMarks},
    {"cut_at_edge", kit::Print::Colour, kit::Paper::White, kClean, 0.0, 0.0, {}, 0.1},
    {"light_pencil_dark_copy", kit::Print::DarkCopy, kit::Paper::White, kLightDarkCopy},
    {"lone_crossed_out", kit::Print::BlackWhite, kit::Paper::White, kLoneCrossed},
    {"lone_crossed_out_colour", kit::Print::Colour, kit::Paper::White, kLoneCrossed},
    {"lone_crossed_out_dark_copy", kit::Print::DarkCopy, kit::Paper::Grey, kLoneCrossed},
    {"lone_ticks", kit::Print::Copy, kit::Paper::White, kLoneTicks},
    {"lone_dots", kit::Print::BlackWhite, kit::Paper::White, kLoneDots},
    {"lone_dots_dark_copy", kit::Print::DarkCopy, kit::Paper::White, kLoneDots},
    {"lone_half_erased", kit::Print::Copy, kit::Paper::White, kLoneHalfErased},
    {"lone_small_dots_150", kit::Print::BlackWhite, kit::Paper::White, kLoneSmallDots, 0.0, 0.0, {}, 0.0, 150},
    {"lone_small_dots_200", kit::Print::Copy, kit::Paper::White, kLoneSmallDots, 0.0, 0.0, {}, 0.0, 200},
    {"lone_small_dots_300", kit::Print::BlackWhite, kit::Paper::White, kLoneSmallDots, 0.0, 0.0, {}, 0.0, 300},
    {"lone_small_dots_dark_copy", kit::Print::DarkCopy, kit::Paper::Grey, kLoneSmallDots},
    {"lone_varied_ticks_150", kit::Print::Copy, kit::Paper::White, kLoneVariedTicks, 0.0, 0.0, {}, 0.0, 150},
    {"lone_varied_ticks_200", kit::Print::BlackWhite, kit::Paper::White, kLoneVariedTicks, 0.0, 0.0, {}, 0.0, 200},
    {"lone_varied_ticks_300", kit::Print::Copy, kit::Paper::White, kLoneVariedTicks, 0.0, 0.0, {}, 0.0, 300},
    {"lone_varied_ticks_dark_copy", kit::Print::DarkCopy, kit::Paper::Grey, kLoneVariedTicks},
    {"lone_varied_crosses", kit::Print::BlackWhite, kit::Paper::White, kLoneVariedCrosses},
    {"lone_varied_crosses_colour", kit::Print::Colour, kit::Paper::White, kLoneVariedCrosses},
    {"lone_varied_crosses_copy", kit::Print::Copy, kit::Paper::Yellowish, kLoneVariedCrosses},
    {"lone_varied_crosses_dark_copy", kit::Print::DarkCopy, kit::Paper::Grey, kLoneVariedCrosses},
    {"lone_varied_crosses_light_copy", kit::Print::LightCopy, kit::Paper::White, kLoneVariedCrosses},
    {"lone_varied_half_erased", kit::Print::Copy, kit::Paper::White, kLoneVariedHalfErased},
    {"lone_varied_half_erased_colour", kit::Print::Colour, kit::Paper::White, kLoneVariedHalfErased},
    {"lone_varied_half_erased_dark_copy", kit::Print::DarkCopy, kit::Paper::White, kLoneVariedHalfErased},
    {"lone_varied_half_erased_grey_dark_copy", kit::Print::DarkCopy, kit::Paper::Grey, kLoneVariedHalfErased},
    // The same by a light hand: the fill kept is faint itself, its trace fainter still.
    {"lone_varied_half_erased_light_hand_dark_copy", kit::Print::DarkCopy, kit::Paper::Grey, kLoneVariedHalfErased, 0.0,
     0.0, {}, 0.0, 0, kLightHandLo, kLightHandHi},
    {"light_hand_150", kit::Print::Copy, kit::Paper::White, kClean, 0.0, 0.0, {}, 0.0, 150, kLightHandLo, kLightHandHi},
    {"light_hand_200", kit::Print::Copy, kit::Paper::White, kClean, 0.0, 0.0, {}, 0.0, 200, kLightHandLo, kLightHandHi},
    {"light_hand_300", kit::Print::BlackWhite, kit::Paper::White, kClean, 0.0, 0.0, {}, 0.0, 300, kLightHandLo, kLightHandHi},
    {"light_hand_dark_copy_200", kit::Print::DarkCopy, kit::Paper::White, kClean, 0.0, 0.0, {}, 0.0, 200, kLightHandLo, kLightHandHi},
    {"light_hand_dark_copy_300", kit::Print::DarkCopy, kit::Paper::White, kClean, 0.0, 0.0, {}, 0.0, 300, kLightHandLo, kLightHandHi},
    {"light_hand_grey_dark_copy_300", kit::Print::DarkCopy, kit::Paper::Grey, kClean, 0.0, 0.0, {}, 0.0, 300, kLightHandLo, kLightHandHi},
    // Light copies of one to three generations, each page drawing its own
    // count and toner, of every installed form.
    {"light_copy_generations", kit::Print::LightCopy, kit::Paper::White, kClean, 0.0, 0.0, {}, 0.0, 0, 0.0, 0.0, 1, 3},
    {"light_copy_generations_keystone", kit::Print::LightCopy, kit::Paper::White, kClean, 0.008, 0.012, {}, 0.0, 0, 0.0,
     0.0, 1, 3},
    {"light_copy_generations_strong_keystone", kit::Print::LightCopy, kit::Paper::White, kClean, 0.013, 0.018, {}, 0.0, 0,
     0.0, 0.0, 1, 3},
    {"light_copy_generations_grey_paper", kit::Print::LightCopy, kit::Paper::Grey, kClean, 0.0, 0.0, {}, 0.0, 0, 0.0, 0.0,
     1, 3},
    {"light_copy_generations_light_pencil", kit::Print::LightCopy, kit::Paper::White, kLight, 0.0, 0.0, {}, 0.0, 0, 0.0,
     0.0, 1, 3},
    {"light_copy_other_makers", kit::Print::LightCopy, kit::Paper::White, kClean, 0.0, 0.0, {}, 0.0, 0, 0.0, 0.0, 1, 3,
     kOtherMakersForms},
    {"light_copy_other_makers_keystone", kit::Print::LightCopy, kit::Paper::White, kClean, 0.008, 0.012, {}, 0.0, 0, 0.0,
     0.0, 1, 3, kOtherMakersForms},
    // Light copies of thin sheets: the front's rings nearly gone, the back's
    // print shows through mirrored, its rings a grid as regular as the
    // front's but off its bubbles, where the pencil lies.
    {"light_copy_other_makers_show_through", kit::Print::LightCopy, kit::Paper::White, kClean, 0.0, 0.0,
     {.bleed_through = true}, 0.0, 0, 0.0, 0.0, 1, 3, kOtherMakersForms},
    {"light_copy_other_makers_show_through_keystone", kit::Print::LightCopy, kit::Paper::White, kClean, 0.008, 0.012,
     {.bleed_through = true}, 0.0, 0, 0.0, 0.0, 1, 3, kOtherMakersForms},
    {"other_makers", kit::Print::BlackWhite, kit::Paper::White, kClean, 0.0, 0.0, {}, 0.0, 0, 0.0, 0.0, 2, 2,
     kOtherMakersForms},
    // The same with the strongest keystone and scales the scanners make: on a
    // page narrower across than the marks' scale, the far fields lie most of a
    // pitch off the marks' place, where columns printed side by side (a class
    // digit beside a branch letter) and blocks a pitch apart offer their
    // neighbours' rings as well as their own.
    {"other_makers_strong_keystone", kit::Print::BlackWhite, kit::Paper::White, kClean, 0.013, 0.018, {}, 0.0, 0, 0.0,
     0.0, 2, 2, kOtherMakersForms},
    // A light copy whose first or last timing mark a worn drum left fainter
    // than its neighbours: a column one mark short that may look like
    // another form's. The faded mark keeps a share of its ink a person still sees.
    {"light_copy_other_makers_end_mark_faded", kit::Print::LightCopy, kit::Paper::White, kClean, 0.0, 0.0, {}, 0.0,
     0, 0.0, 0.0, 1, 3, kOtherMakersForms, 0.3, 0.7},
    {"light_copy_end_mark_faded", kit::Print::LightCopy, kit::Paper::White, kClean, 0.0, 0.0, {}, 0.0, 0, 0.0, 0.0, 1,
     3, kOwnForms, 0.3, 0.7},
    // Faded copies made apart from the kit's conditions: fit to page, a feed
    // stretch, worn timing marks, handwriting and heavy pencil beside fields,
    // every page drawing its own mix.
    {"school_copies_own_forms", kit::Print::LightCopy, kit::Paper::White, kClean, 0.0, 0.0, {}, 0.0, 0, 0.0, 0.0, 1, 3,
     kOwnForms, 0.0, 0.0, 1.0, 1.0, 0.0, 0.0, kit::school_copy},
    {"school_copies_other_makers", kit::Print::LightCopy, kit::Paper::White, kClean, 0.0, 0.0, {}, 0.0, 0, 0.0, 0.0, 1,
     3, kOtherMakersForms, 0.0, 0.0, 1.0, 1.0, 0.0, 0.0, kit::school_copy},
    // The other makers' sheets printed as schools print them: fit to the
    // page and a little smaller, then copied light on tinted paper, scanned
    // through softer optics.
    {"light_copy_other_makers_printed_smaller", kit::Print::LightCopy, kit::Paper::White, kClean, 0.0, 0.0, {}, 0.0,
     0, 0.0, 0.0, 1, 3, kOtherMakersForms, 0.0, 0.0, 0.94, 1.0, 0.4, 1.2},
    {"light_copy_other_makers_printed_smaller_keystone", kit::Print::LightCopy, kit::Paper::White, kClean, 0.008, 0.012,
     {}, 0.0, 0, 0.0, 0.0, 1, 3, kOtherMakersForms, 0.0, 0.0, 0.94, 1.0, 0.4, 1.2},
    {"light_copy_other_makers_grey_paper", kit::Print::LightCopy, kit::Paper::Grey, kClean, 0.0, 0.0, {}, 0.0, 0, 0.0,
     0.0, 1, 3, kOtherMakersForms, 0.0, 0.0, 0.94, 1.0, 0.4, 1.2},
    {"light_copy_other_makers_yellowish_paper", kit::Print::LightCopy, kit::Paper::Yellowish, kClean, 0.0, 0.0, {}, 0.0,
     0, 0.0, 0.0, 1, 3, kOtherMakersForms, 0.0, 0.0, 0.94, 1.0, 0.4, 1.2},
    {"other_makers_printed_smaller", kit::Print::BlackWhite, kit::Paper::White, kClean, 0.0, 0.0, {}, 0.0, 0, 0.0, 0.0,
     2, 2, kOtherMakersForms, 0.0, 0.0, 0.94, 1.0, 0.4, 1.2},
    // Light copies of the own sheets through softer optics on tinted paper.
    {"light_copy_generations_yellowish_soft", kit::Print::LightCopy, kit::Paper::Yellowish, kClean, 0.0, 0.0, {}, 0.0,
     0, 0.0, 0.0, 1, 3, kOwnForms, 0.0, 0.0, 1.0, 1.0, 0.4, 1.2},
    // The same faded further, at one end or both, on keystoned pages, on the
    // own forms and the other makers'.
    {"light_copy_end_marks_faded_keystone", kit::Print::LightCopy, kit::Paper::White, kClean, 0.008, 0.012, {}, 0.0,
     0, 0.0, 0.0, 1, 3, kOwnForms, 0.2, 0.7, 1.0, 1.0, 0.0, 0.0, nullptr, true},
    {"light_copy_other_makers_end_marks_faded_keystone", kit::Print::LightCopy, kit::Paper::White, kClean, 0.008,
     0.012, {}, 0.0, 0, 0.0, 0.0, 1, 3, kOtherMakersForms, 0.2, 0.7, 1.0, 1.0, 0.0, 0.0, nullptr, true},
    // An end mark faded without a trace: nothing on the page tells which end
    // lacks it, so such a page is flagged.
    {"light_copy_end_mark_faded_gone", kit::Print::LightCopy, kit::Paper::White, kClean, 0.0, 0.0, {}, 0.0, 0, 0.0,
     0.0, 1, 3, kOwnForms, 0.0, 0.02},
    // Copies varied beyond a school's (kit::harsh_copy): every print, print
    // shares and stretches, turns, keystones, places near the edge, worn and
    // faded timing marks; and a whole exam of one form so copied.
    {"harsh_copies_own_forms", kit::Print::LightCopy, kit::Paper::White, kClean, 0.0, 0.0, {}, 0.0, 0, 0.0, 0.0, 1, 3,
     kOwnForms, 0.0, 0.0, 1.0, 1.0, 0.0, 0.0, kit::harsh_copy},
    {"harsh_copies_other_makers", kit::Print::LightCopy, kit::Paper::White, kClean, 0.0, 0.0, {}, 0.0, 0, 0.0, 0.0, 1,
     3, kOtherMakersForms, 0.0, 0.0, 1.0, 1.0, 0.0, 0.0, kit::harsh_copy},
    {"harsh_copies_exam_kavrin_40", kit::Print::LightCopy, kit::Paper::White, kClean, 0.0, 0.0, {}, 0.0, 0, 0.0, 0.0, 1,
     3, kExamForm, 0.0, 0.0, 1.0, 1.0, 0.0, 0.0, kit::harsh_copy},
    // Every condition above drawn for each page apart from the others, at
    // the strengths each reads well alone (see kit::varied_copy).
    {"varied_own_forms", kit::Print::Colour, kit::Paper::White, kClean, 0.0, 0.0, {}, 0.0, 0, 0.0, 0.0, 2, 2, kOwnForms,
     0.0, 0.0, 1.0, 1.0, 0.0, 0.0, kit::varied_copy},
    {"varied_other_makers", kit::Print::Colour, kit::Paper::White, kClean, 0.0, 0.0, {}, 0.0, 0, 0.0, 0.0, 2, 2,
     kOtherMakersForms, 0.0, 0.0, 1.0, 1.0, 0.0, 0.0, kit::varied_copy},
    // The same scanned more roughly than the conditions above draw: fed
    // askew by up to 3 degrees, or through soft optics saved at a low JPEG quality.
    {"varied_other_makers_askew", kit::Print::Colour, kit::Paper::White, kClean, 0.0, 0.0, {}, 0.0, 0, 0.0, 0.0, 2, 2,
     kOtherMakersForms, 0.0, 0.0, 1.0, 1.0, 0.0, 0.0, kit::askew_copy},
    {"varied_other_makers_soft_small_scan", kit::Print::Colour, kit::Paper::White, kClean, 0.0, 0.0, {}, 0.0, 0, 0.0,
     0.0, 2, 2, kOtherMakersForms, 0.0, 0.0, 1.0, 1.0, 0.0, 0.0, kit::soft_small_scan_copy},
    {"varied_own_forms_askew", kit::Print::Colour, kit::Paper::White, kClean, 0.0, 0.0, {}, 0.0, 0, 0.0, 0.0, 2, 2,
     kOwnForms, 0.0, 0.0, 1.0, 1.0, 0.0, 0.0, kit::askew_copy},
};

// The resolutions of every condition; a page drawn whole also 240 dpi (the last).
constexpr int kResolutions[] = {150, 200, 300, 240};
constexpr std::size_t kUsualResolutions = 3;

bool verbose = false;
// Identification alone (verbose about it), without reading each page with its form.
bool identification_only = false;

struct Tally {
    std::size_t pages = 0, failed = 0;
    std::size_t clean_cells = 0, clean_flags = 0, misreads = 0, unflagged = 0, missed = 0, lone_read = 0;
    std::size_t right_confident = 0, wrong_confident = 0;
    std::size_t placed_off = 0, off_unflagged = 0;
    double seconds = 0.0;
};

// A seeded draw in [lo, hi).
double draw(std::uint64_t seed, double lo, double hi) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return lo + (hi - lo) * static_cast<double>(seed >> 11) * 0x1.0p-53;
}

kit::OwnSheetCase drawn_case(const Condition& condition, std::string_view form_id, int dpi, std::uint64_t seed) {
    if (condition.drawn) {
        kit::OwnSheetCase own = condition.drawn(form_id, dpi, seed);
        own.name = condition.name;
        return own;
    }
    kit::OwnSheetCase own{.name = condition.name, .form_id = form_id, .print = condition.print, .paper = condition.paper};
    own.fill = condition.fill;
    own.fill.seed = seed;
    if (condition.pencil_hi > 0.0) own.fill.pencil = draw(seed * 29 + 9, condition.pencil_lo, condition.pencil_hi);
    own.wear = condition.wear;
    own.copy_generations = static_cast<int>(
        std::floor(draw(seed * 31 + 10, condition.generations_lo, condition.generations_hi + 1.0)));
    own.scan.dpi = dpi;
    own.scan.rotation_deg = draw(seed * 3 + 1, -1.0, 1.0);
    own.scan.scale_across = 1.0 + draw(seed * 5 + 2, -condition.scale_spread, condition.scale_spread);
    own.scan.scale_along = 1.0 + draw(seed * 7 + 3, -condition.scale_spread, condition.scale_spread);
    own.scan.keystone = draw(seed * 11 + 4, -condition.keystone, condition.keystone);
    own.scan.shift_x = draw(seed * 13 + 5, -15.0, 15.0);
    own.scan.shift_y = draw(seed * 17 + 6, -15.0, 15.0);
    own.scan.jpeg_quality = static_cast<int>(draw(seed * 19 + 7, 40.0, 90.0));
    if (condition.faded_mark_hi > 0.0) {
        const double end = draw(seed * 37 + 11, 0.0, 1.0);
        if (condition.faded_both_ends)
            own.faded_mark = end < 1.0 / 3 ? kit::ColumnEnd::First : end < 2.0 / 3 ? kit::ColumnEnd::Last : kit::ColumnEnd::Both;
        else
            own.faded_mark = end < 0.5 ? kit::ColumnEnd::First : kit::ColumnEnd::Last;
        own.faded_mark_ink = draw(seed * 41 + 12, condition.faded_mark_lo, condition.faded_mark_hi);
    }
    if (condition.print_scale_lo < 1.0)
        own.print_scale = draw(seed * 43 + 13, condition.print_scale_lo, condition.print_scale_hi);
    if (condition.blur_hi > 0.0) own.scan.blur_sigma = draw(seed * 47 + 14, condition.blur_lo, condition.blur_hi);
    const double width = kit::kRefWidth * dpi / static_cast<double>(kit::kRefDpi);
    own.scan.cut_right = static_cast<std::uint32_t>(width * draw(seed * 23 + 8, condition.cut_share / 2, condition.cut_share));
    return own;
}

// Whether the reading flagged a whole field: no cell of it kept a value or
// read blank (an unsure placement flags every cell, blank ones as well).
bool field_flagged_whole(const omr::FieldRead& field) {
    return field.cells.size() > 1 && std::none_of(field.cells.begin(), field.cells.end(), [](const omr::Cell& c) {
               return c.status == omr::CellStatus::Ok || c.status == omr::CellStatus::Blank;
           });
}

// Whether some bubble of the cell lies off the scan (its centre beyond the page's edge).
bool cell_off_scan(const omr::Cell& cell, const omr::FieldRead& field, RgbView page, float radius) {
    if (!cell.region) return false;
    const auto& box = *cell.region;
    return std::any_of(field.bubbles.begin(), field.bubbles.end(), [&](const omr::BubbleRead& b) {
        const bool in_cell = b.x >= box[0] + radius - 0.5f && b.x <= box[2] - radius + 0.5f &&
                             b.y >= box[1] + radius - 0.5f && b.y <= box[3] - radius + 0.5f;
        return in_cell && !(b.x >= 0.0f && b.y >= 0.0f && b.x <= static_cast<float>(page.width) - 1.0f &&
                            b.y <= static_cast<float>(page.height) - 1.0f);
    });
}

// The darkest bubble of a cell; none where the cell has no region.
const omr::BubbleRead* darkest_bubble(const omr::Cell& cell, const omr::FieldRead& field) {
    if (!cell.region) return nullptr;
    const auto& box = *cell.region;
    const omr::BubbleRead* darkest = nullptr;
    for (const omr::BubbleRead& b : field.bubbles)
        if (b.x >= box[0] && b.x <= box[2] && b.y >= box[1] && b.y <= box[3] && (!darkest || b.score > darkest->score))
            darkest = &b;
    return darkest;
}

// The mark judge's verdict on the darkest bubble of a cell, among the
// reading's own neighbours on the page; none where the cell has no region.
std::optional<omr::MarkShape> darkest_bubble_shape(const omr::Cell& cell, const omr::FieldRead& field, RgbView page,
                                                   float radius) {
    const omr::BubbleRead* darkest = darkest_bubble(cell, field);
    if (!darkest) return std::nullopt;
    std::vector<omr::PointF> around;
    const float reach = 2.8f * radius;  // as the reading gathers a bubble's neighbours
    for (const omr::BubbleRead& b : field.bubbles) {
        const float dx = b.x - darkest->x, dy = b.y - darkest->y;
        if (&b != darkest && dx * dx + dy * dy <= reach * reach) around.push_back({b.x, b.y});
    }
    return omr::MarkJudge(radius).shape(page, darkest->x, darkest->y, around);
}

// Where -c writes the pictures of marks read as values that must not be; none: not written.
std::string crops_dir;

// Writes the page two radii around (x, y) to `path` as a binary PPM.
void write_crop(RgbView page, float x, float y, float radius, const std::string& path) {
    const auto half = static_cast<std::int64_t>(std::ceil(2.0f * radius));
    const auto cx = static_cast<std::int64_t>(std::lround(x));
    const auto cy = static_cast<std::int64_t>(std::lround(y));
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return;
    }
    std::fprintf(out, "P6 %lld %lld 255\n", static_cast<long long>(2 * half + 1), static_cast<long long>(2 * half + 1));
    for (std::int64_t py = cy - half; py <= cy + half; ++py)
        for (std::int64_t px = cx - half; px <= cx + half; ++px) {
            const bool on_page = px >= 0 && py >= 0 && px < std::int64_t{page.width} && py < std::int64_t{page.height};
            for (std::size_t c = 0; c < 3; ++c)
                std::fputc(on_page ? page.at(static_cast<std::uint32_t>(px), static_cast<std::uint32_t>(py))[c] : 0, out);
        }
    std::fclose(out);
}

// The mark judge's figures for a cell read as a value that must not be (a
// lone crossed-out or half-erased mark): what the judge saw that let it pass.
std::string judged_figures(const omr::Cell& cell, const omr::FieldRead& field, RgbView page, float radius) {
    const std::optional<omr::MarkShape> shape = darkest_bubble_shape(cell, field, page, radius);
    if (!shape) return "no region";
    char figures[256];
    std::snprintf(figures, sizeof figures,
                  "cover %.2f sector %.2f balance %.2f shadow %.2f clear %.2f edge %d struck %d across %d crossing %d",
                  shape->cover, shape->least_sector, shape->halves_balance, shape->shadow, shape->clear,
                  shape->straight_edge ? 1 : 0, shape->struck_through ? 1 : 0, shape->stroke_across ? 1 : 0,
                  shape->strokes_crossing ? 1 : 0);
    return figures;
}

// Why a clean cell was flagged, for the verbose listing: "multi", "off_scan"
// (a bubble of the cell lies off the page), "field_whole" (the field's
// placement was unsure: every cell flagged), "blank_mark" (ink seen in a cell
// that holds none), "near_threshold" (the scores alone: the top below the
// threshold or the runner-up near it), or the mark judge's verdict on the
// darkest bubble of a filled cell (the reading's own neighbours and page).
std::string_view flag_cause(const kit::CellTruth& truth, const omr::Cell& cell, const omr::FieldRead& field,
                            RgbView page, float radius, float threshold) {
    if (cell.status == omr::CellStatus::Multi) return "multi";
    if (cell_off_scan(cell, field, page, radius)) return "off_scan";
    if (field_flagged_whole(field)) return "field_whole";
    if (truth.status == omr::CellStatus::Blank) return "blank_mark";
    if (!cell.region) return "other";
    if (omr::decide_cell(cell.scores, threshold).status == omr::CellStatus::Doubtful) return "near_threshold";
    const std::optional<omr::MarkShape> judged = darkest_bubble_shape(cell, field, page, radius);
    if (!judged) return "other";
    const omr::MarkShape& shape = *judged;
    if (!omr::filled_disc(shape)) return "not_disc";
    if (shape.struck_through) return "struck_through";
    if (omr::half_erased(shape)) return "half_erased";
    if (omr::stroked_across(shape)) return "stroke_across";
    return "other";
}

void read_one(const Condition& condition, std::string_view form_id, int dpi, std::uint64_t seed, Tally& tally) {
    const kit::OwnSheetCase own = drawn_case(condition, form_id, dpi, seed);
    const Result<kit::Page> page = kit::make_own_page(own);
    if (!page) {
        std::fprintf(stderr, "%s\n", page.error().full().c_str());
        std::exit(2);
    }
    ++tally.pages;
    const auto start = std::chrono::steady_clock::now();
    const omr::PageRead identified = omr::read_page(page->image.view(), kit::installed_forms(), std::nullopt);
    tally.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (verbose && !(identified.form && identified.form_confident && identified.form->id == form_id)) {
        const Result<omr::PreparedScan> scan = omr::prepare_scan(page->image.view());
        std::printf("  %s %s %d seed %llu: identification", std::string(condition.name).c_str(),
                    std::string(form_id).c_str(), dpi, static_cast<unsigned long long>(seed));
        std::printf(" as %s%s", identified.form ? identified.form->id.c_str() : "none",
                    identified.form_confident ? " (confident)" : " (unsure)");
        if (scan) {
            std::printf(" (%zu timing marks)", scan->timing.marks.size());
            for (const omr::FormPackageHandle& form : kit::installed_forms())
                std::printf(" %s=%.1f/%.1f", form->id.c_str(), omr::score_form(*scan, form->template_),
                            omr::score_off_grid(*scan, form->template_));
        } else {
            std::printf(" %s", scan.error().full().c_str());
        }
        std::printf(" (print %d, %d copy generations, printed at %.3f, on paper %.3f x %.3f/%.3f off %.0f/%.0f, turn %.2f, "
                    "shift %.0f/%.0f, keystone %.4f, cut %u, end %d faded to %.2f)\n",
                    static_cast<int>(own.print), own.copy_generations, own.print_scale, own.on_paper.scale,
                    own.on_paper.stretch_x, own.on_paper.stretch_y, own.on_paper.offset_x, own.on_paper.offset_y,
                    own.scan.rotation_deg, own.scan.shift_x, own.scan.shift_y, own.scan.keystone, own.scan.cut_right,
                    static_cast<int>(own.faded_mark), own.faded_mark_ink);
    }
    if (identified.form && identified.form_confident) {
        if (identified.form->id == form_id) ++tally.right_confident;
        else ++tally.wrong_confident;
    }
    if (identification_only) return;
    const omr::PageRead read = omr::read_page(page->image.view(), kit::installed_forms(), form_id);
    if (!read.sheet) {
        ++tally.failed;
        return;
    }
    const kit::SheetTruth truth = read.turned ? kit::upright(page->truth) : page->truth;
    const kit::ReadCheck check = kit::check_read(truth, *read.sheet);
    tally.misreads += check.misreads;
    tally.unflagged += check.unflagged;
    tally.lone_read += check.lone_read;
    tally.missed += check.missed + check.faint_missed;
    if (verbose)
        for (const std::string& note : check.notes)
            std::printf("  %s %s %d seed %llu: %s (threshold %.1f, marks %llu/%llu/%llu)\n", std::string(condition.name).c_str(),
                        std::string(form_id).c_str(), dpi, static_cast<unsigned long long>(seed), note.c_str(),
                        read.sheet->threshold, static_cast<unsigned long long>(read.sheet->marks_found),
                        static_cast<unsigned long long>(read.sheet->marks_matched),
                        static_cast<unsigned long long>(read.sheet->marks_expected));
    tally.clean_flags += check.flags + check.spurious;
    if (verbose && read.map && read.form) {
        const RgbView read_page = read.turned ? read.turned->view() : page->image.view();
        const float radius = static_cast<float>(read.form->template_.radius * read.map->s);
        for (const kit::FieldTruth& ft : truth.fields) {
            const auto fr = std::find_if(read.sheet->fields.begin(), read.sheet->fields.end(),
                                         [&](const omr::FieldRead& f) { return f.name == ft.name; });
            if (fr == read.sheet->fields.end()) continue;
            for (const kit::CellTruth& ct : ft.cells) {
                if (ct.lenient && ct.must_flag) {
                    const auto lone = std::find_if(fr->cells.begin(), fr->cells.end(),
                                                   [&](const omr::Cell& c) { return c.index == ct.index; });
                    if (lone != fr->cells.end() && lone->status == omr::CellStatus::Ok && lone->value &&
                        std::find(ct.ok_values.begin(), ct.ok_values.end(), *lone->value) == ct.ok_values.end()) {
                        const omr::BubbleRead* darkest = darkest_bubble(*lone, *fr);
                        if (!crops_dir.empty() && darkest)
                            write_crop(read_page, darkest->x, darkest->y, radius,
                                       crops_dir + "/" + std::string(condition.name) + "-" + std::string(form_id) + "-" +
                                           std::to_string(dpi) + "-" + std::to_string(seed) + "-" + ft.name + "-" +
                                           std::to_string(ct.index) + ".ppm");
                        std::printf("  %s %s %d seed %llu: judged %s cell %llu: %s\n",
                                    std::string(condition.name).c_str(), std::string(form_id).c_str(), dpi,
                                    static_cast<unsigned long long>(seed), ft.name.c_str(),
                                    static_cast<unsigned long long>(ct.index),
                                    judged_figures(*lone, *fr, read_page, radius).c_str());
                    }
                }
                if (ct.lenient || ct.status == omr::CellStatus::Multi) continue;
                const auto cell = std::find_if(fr->cells.begin(), fr->cells.end(),
                                               [&](const omr::Cell& c) { return c.index == ct.index; });
                if (cell == fr->cells.end() || cell->status == omr::CellStatus::Ok ||
                    cell->status == omr::CellStatus::Blank)
                    continue;
                std::printf("  %s %s %d seed %llu: cause %s %s cell %llu\n", std::string(condition.name).c_str(),
                            std::string(form_id).c_str(), dpi, static_cast<unsigned long long>(seed),
                            std::string(flag_cause(ct, *cell, *fr, read_page, radius, read.sheet->threshold)).c_str(), ft.name.c_str(),
                            static_cast<unsigned long long>(ct.index));
            }
        }
    }
    const kit::PlacementCheck placement = kit::check_placement(truth, *read.sheet);
    tally.placed_off += placement.off;
    tally.off_unflagged += placement.off_unflagged;
    if (verbose) {
        for (const kit::FieldPlacementTruth& field : placement.placed_off)
            std::printf("  %s %s %d seed %llu: %s\n", std::string(condition.name).c_str(), std::string(form_id).c_str(),
                        dpi, static_cast<unsigned long long>(seed), kit::placement_note(field).c_str());
        for (const kit::FieldPlacementTruth& field : placement.nearly_off)
            std::printf("  %s %s %d seed %llu: nearly off, %s\n", std::string(condition.name).c_str(),
                        std::string(form_id).c_str(), dpi, static_cast<unsigned long long>(seed),
                        kit::placement_note(field).c_str());
    }
    for (const kit::FieldTruth& field : truth.fields)
        for (const kit::CellTruth& cell : field.cells)
            if (!cell.lenient && cell.status != omr::CellStatus::Multi) ++tally.clean_cells;
}

void add(Tally& total, const Tally& part) {
    total.pages += part.pages, total.failed += part.failed, total.clean_cells += part.clean_cells;
    total.clean_flags += part.clean_flags, total.misreads += part.misreads, total.unflagged += part.unflagged;
    total.missed += part.missed, total.lone_read += part.lone_read;
    total.right_confident += part.right_confident, total.wrong_confident += part.wrong_confident;
    total.placed_off += part.placed_off, total.off_unflagged += part.off_unflagged;
    total.seconds += part.seconds;
}

struct PageToRead {
    std::size_t resolution;  // index in kResolutions
    std::string_view form;
    std::uint64_t seed;
};

// Reads the pages on `workers` threads, each page's figures into its resolution's tally.
void read_all(const Condition& condition, std::span<const PageToRead> todo, int workers,
              Tally (&by_dpi)[std::size(kResolutions)]) {
    std::atomic<std::size_t> next{0};
    std::vector<std::array<Tally, std::size(kResolutions)>> tallies(static_cast<std::size_t>(workers));
    const auto work = [&](std::array<Tally, std::size(kResolutions)>& mine) {
        for (std::size_t i = next++; i < todo.size(); i = next++)
            read_one(condition, todo[i].form, kResolutions[todo[i].resolution], todo[i].seed, mine[todo[i].resolution]);
    };
    std::vector<std::thread> threads;
    for (std::size_t w = 1; w < tallies.size(); ++w) threads.emplace_back(work, std::ref(tallies[w]));
    work(tallies[0]);
    for (std::thread& thread : threads) thread.join();
    for (const auto& mine : tallies)
        for (std::size_t d = 0; d < std::size(kResolutions); ++d) add(by_dpi[d], mine[d]);
}

}  // namespace

int main(int argc, char** argv) {
    const int pages = argc > 1 ? std::atoi(argv[1]) : 4;
    const std::string_view filter = argc > 2 ? argv[2] : "";
    int workers = 1;
    std::string_view only_form;
    int only_dpi = 0;
    std::uint64_t only_seed = 0;
    int first_page = 0;
    for (int a = 3; a < argc; ++a) {
        const std::string_view option = argv[a];
        if (option == "-i") identification_only = verbose = true;
        if (option == "-v") verbose = true;
        if (option.starts_with("-j")) workers = std::max(1, std::atoi(argv[a] + 2));
        if (option.starts_with("-f")) only_form = option.substr(2);
        if (option.starts_with("-r")) only_dpi = std::atoi(argv[a] + 2);
        if (option.starts_with("-c")) crops_dir = std::string(option.substr(2));
        if (option.starts_with("-s")) only_seed = std::strtoull(argv[a] + 2, nullptr, 10);
        if (option.starts_with("-k")) first_page = std::max(0, std::atoi(argv[a] + 2));
    }
    std::printf("%-38s %5s %7s %9s %8s %9s %7s %8s %8s %8s %8s %8s %8s %8s %10s %13s\n", "condition", "pages", "failed",
                "misreads", "lone_ok", "unflagged", "missed", "flags%", "id150%", "id200%", "id300%", "wrongid", "ms/page",
                "id240%", "placed_off", "off_unflagged");
    for (const Condition& condition : kConditions) {
        const bool exact = filter.starts_with('=');
        if (exact ? condition.name != filter.substr(1)
                  : !filter.empty() && condition.name.find(filter) == std::string_view::npos)
            continue;
        std::vector<PageToRead> todo;
        const std::size_t resolutions = condition.drawn ? std::size(kResolutions) : kUsualResolutions;
        for (std::size_t d = 0; d < resolutions; ++d) {
            if (condition.only_dpi != 0 && condition.only_dpi != kResolutions[d]) continue;
            if (only_dpi != 0 && only_dpi != kResolutions[d]) continue;
            for (std::string_view form : condition.forms) {
                if (!only_form.empty() && form != only_form) continue;
                for (int k = first_page; k < first_page + pages; ++k) {
                    const std::uint64_t seed = std::hash<std::string_view>{}(condition.name) ^
                                               (std::hash<std::string_view>{}(form) + 977u * d + 7919u * k);
                    if (only_seed == 0 || seed == only_seed) todo.push_back({d, form, seed});
                }
            }
        }
        Tally by_dpi[std::size(kResolutions)];
        read_all(condition, todo, workers, by_dpi);
        Tally total;
        for (const Tally& t : by_dpi) add(total, t);
        const auto share = [](std::size_t part, std::size_t whole) {
            return whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole);
        };
        char id240[16] = "       -";
        if (condition.drawn) std::snprintf(id240, sizeof id240, "%8.1f", share(by_dpi[3].right_confident, by_dpi[3].pages));
        std::printf("%-38.*s %5zu %7zu %9zu %8zu %9zu %7zu %8.2f %8.1f %8.1f %8.1f %8zu %8.1f %s %10zu %13zu\n",
                    static_cast<int>(condition.name.size()), condition.name.data(), total.pages, total.failed,
                    total.misreads, total.lone_read, total.unflagged, total.missed,
                    share(total.clean_flags, total.clean_cells), share(by_dpi[0].right_confident, by_dpi[0].pages),
                    share(by_dpi[1].right_confident, by_dpi[1].pages), share(by_dpi[2].right_confident, by_dpi[2].pages),
                    total.wrong_confident, 1000.0 * total.seconds / static_cast<double>(total.pages), id240,
                    total.placed_off, total.off_unflagged);
        std::fflush(stdout);
    }
}

#pragma once
// The program's own answer sheets as schools really produce them. The blank
// sheet is the printable drawing itself (header, legend, instruction line,
// frames, shading, write-in boxes, rings with their letters) rasterised at
// 300 dpi as a printer driver draws it; it is printed in colour, in black and
// white, photocopied once or twice, or copied one to three times on a copier
// short of toner, filled with pencil, put on grey or
// yellowish paper, worn (bleed-through, a fold, streaks, uneven light) and
// scanned back at 150 to 300 dpi with a small turn,
// unequal scales along and across the feed and a slight keystone.
//
// The truth of every cell comes from the fill, never from the reader. The
// installed forms are the eight built-in packages as the program ships them;
// the sheets of the five of other makers, whose drawings the program does not
// hold, are printed as their packages show them: timing bars and pink rings.

#include <cstdint>
#include <iosfwd>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "common/image.hpp"
#include "omr/form_package.hpp"
#include "sheet_kit.hpp"

namespace kavrin::kit {

// How the blank sheet reached the students.
enum class Print {
    Colour,      // a colour laser print: pink rings and letters, black header
    BlackWhite,  // a black-and-white laser print: the pink turns mid grey
    Copy,        // a photocopy of a black-and-white print: grey darkens, toner spreads
    DarkCopy,    // a copy of a copy: rings and letters near black, specks
    LightCopy,   // copies on a copier short of toner: soft edges, the rings and letters
                 // nearly gone, only solid print (timing marks, bold text) left grey
};

enum class Paper { White, Grey, Yellowish };

// What the sheet went through between print and scan; all off by default.
struct Wear {
    bool bleed_through = false;  // the mirrored print of the back side shows faintly through thin paper
    bool fold = false;           // folded across in the middle: a dark crease with shaded flanks
    bool uneven_light = false;   // the scanner's light falls off towards one corner
    bool streaks = false;        // a worn copier drum draws thin grey lines along the feed
};

// The scanner's view of the sheet. Scales are page pixels per reference pixel
// relative to the nominal resolution; the keystone widens the bottom of the
// page against its top by that share of the width.
struct OwnScan {
    int dpi = 200;
    double rotation_deg = 0.0;
    double scale_across = 1.0;
    double scale_along = 1.0;
    double keystone = 0.0;
    double shift_x = 0.0;  // page pixels
    double shift_y = 0.0;
    double blur_sigma = 0.5;  // the optics, page pixels
    double noise_sigma = 3.0;
    int jpeg_quality = 0;  // 0: none
    // The scanner's edge cuts this many page pixels off the sheet's right side
    // (a sheet laid askew or too far over): bubbles there lie off the scan.
    std::uint32_t cut_right = 0;
};

// An end of the timing column (or both) whose mark a copy or a worn drum left faint.
enum class ColumnEnd { None, First, Last, Both };

struct OwnSheetCase {
    std::string_view name;
    std::string_view form_id;  // an installed form: an own sheet's drawing, or another maker's bars and rings
    Print print = Print::Colour;
    int copy_generations = 2;  // of a light copy: 1 to 3 generations share one fade
    Paper paper = Paper::White;
    FillPattern fill{};
    OwnScan scan{};
    Wear wear{};
    // The mark at this end of the column keeps only this share of its ink
    // above the paper, on the sheet as copied.
    ColumnEnd faded_mark = ColumnEnd::None;
    double faded_mark_ink = 0.4;
};

// The eight built-in packages in the program's installation order.
const std::vector<omr::FormPackageHandle>& installed_forms();

// The installed package with this id; an error when there is none.
Result<omr::FormPackageHandle> installed_form(std::string_view id);

// The page as scanned, with the truth of its cells (positions are not given:
// the scan's keystone is no affine map).
Result<Page> make_own_page(const OwnSheetCase& own_case);

void PrintTo(const OwnSheetCase& own_case, std::ostream* out);

}  // namespace kavrin::kit

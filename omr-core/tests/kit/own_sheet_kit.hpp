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

#include <array>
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

// How the drawing landed on the paper the students filled: a printer's "fit
// to page" shrinks it about the sheet's centre, a copier's feed stretches it
// along one axis more than the other, and the drawing lies off the paper's
// centre. Scales are paper size per drawing size; offsets reference pixels.
struct OnPaper {
    double scale = 1.0;
    double stretch_x = 1.0;
    double stretch_y = 1.0;
    double offset_x = 0.0;
    double offset_y = 0.0;
};

// A timing mark a copy left worn: its ink kept at a share, or smeared along
// the feed into a fading trail below it.
struct WornMark {
    int index = -1;  // in the template's marks; below 0: none
    double kept = 1.0;
    bool smeared = false;
};

inline constexpr std::size_t kMostWornMarks = 4;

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
    OnPaper on_paper{};
    std::array<WornMark, kMostWornMarks> worn_marks{};
    // Lines of handwriting (a name, a note) written across this many fields,
    // in pen or pencil; the cells whose bubbles a stroke crosses may read as
    // anything but a value no mark of theirs shows.
    int handwriting = 0;
    // Fields beside whose row ends, one pitch beyond, a hand shaded heavy
    // pencil discs (the column of question numbers, a doodle): strong ink
    // where a field placed a column off would find its fills.
    int pencil_beside = 0;
    // Their radius, a share of the bubble's: a hand shades as wide as a bubble.
    double pencil_beside_radius = 1.05;
    // Toner specks per million reference pixels over the copy.
    double specks_per_million = 0.0;
    // Another maker's sheet is printed fit to the page, centred, at this
    // share of the fit: 1 where the printer keeps it, down to some 0.94
    // where its margins shrink it. An own sheet's print ignores it.
    double print_scale = 1.0;
};

// The eight built-in packages in the program's installation order.
const std::vector<omr::FormPackageHandle>& installed_forms();

// The installed package with this id; an error when there is none.
Result<omr::FormPackageHandle> installed_form(std::string_view id);

// The page as scanned, with the truth of its cells (positions are not given:
// the scan's keystone is no affine map).
Result<Page> make_own_page(const OwnSheetCase& own_case);

void PrintTo(const OwnSheetCase& own_case, std::ostream* out);

// Where the scan of `own_case` puts the point (x, y) of its form's template,
// reference pixels, in page pixels of the scan before any cut: the truth of a
// placement, against which the reading's own placement is measured.
Result<Point> own_page_point(const OwnSheetCase& own_case, double x, double y);

// A faded copy of `form_id` as a school makes it, drawn from `seed`: one to
// three generations of thin toner on white, grey or yellowish paper, printed
// at 94 to 100 % (fit to page) slightly off centre, a copier's feed stretch
// of 0.5 to 1.5 % along one axis, blur and soft edges, specks, timing marks
// faded or smeared inside the column, handwriting across a field, heavy
// pencil beside a field, a small turn and keystone, scanned at `dpi` with a
// JPEG quality of 50 to 90. Fills are plain, some pages in a light hand.
OwnSheetCase school_copy(std::string_view form_id, int dpi, std::uint64_t seed);

namespace detail {
class Rng;
}
// A school's print on its paper, drawn from `rng`: a printer's "fit to page"
// at 94 to 100 %, a copier's feed stretch of 0.5 to 1.5 % along one axis,
// the drawing up to some 3 mm off the paper's centre.
OnPaper school_print_on_paper(detail::Rng& rng);

// A page of `form_id` whose conditions are each drawn from `seed`, apart
// from the others, among those the kit draws one by one: any print (light
// copies of one to three generations included) on any paper, light pencil
// and a light hand, keystone and scales up to the strongest, a print fitted
// to the page, stretched and off centre, a turn and a shift, bleed-through,
// a fold, streaks and uneven light, heavy pencil beside fields and
// handwriting across them; scanned at `dpi`. Fills are plain.
OwnSheetCase varied_copy(std::string_view form_id, int dpi, std::uint64_t seed);

// A copy of `form_id` varied further than a school's, drawn from `seed`, to
// find where telling its form breaks: any print from colour to a light copy
// of one to three generations (its rings gone), printed at 92 to 102 % and
// stretched up to 1.5 % along either axis or both, up to 5 mm off the
// paper's centre, up to four timing marks inside the column worn away or
// smeared, on a quarter of the pages an end mark (or both) faded, turned up
// to 1.5 degrees with a keystone of up to 1.2 %, on a fifth of the pages the
// scanner's edge cutting off up to 6 % of the right side; scanned at `dpi`.
OwnSheetCase harsh_copy(std::string_view form_id, int dpi, std::uint64_t seed);

// A varied copy (as varied_copy draws it from `seed`) fed askew: turned by
// 1 to 3 degrees either way.
OwnSheetCase askew_copy(std::string_view form_id, int dpi, std::uint64_t seed);
// A varied copy through soft optics (blur sigma 1.2 to 2.2 page pixels)
// saved at a JPEG quality of 20 to 45.
OwnSheetCase soft_small_scan_copy(std::string_view form_id, int dpi, std::uint64_t seed);

}  // namespace kavrin::kit

#pragma once
// A page's timing column that lost marks beyond both its ends: a worn drum
// fades a copy's end marks below detection, and a sheet turned or laid off
// the glass carries them past the page's edge. Neither end of the page's
// column is then its form's first or last mark, alignment cannot line the
// two columns up by either end, and a page read so is flagged whole. The
// page's column still shows how many marks it lost (the form's count less
// its own); where they went, how many above its first mark and how many
// below its last (the split), the page itself must show: the faded traces
// at the ends, the paper beyond them, and the pencil fills, which lie on the
// printed bubbles only.

#include <cstddef>
#include <optional>
#include <span>

#include "common/error.hpp"
#include "omr/alignment.hpp"
#include "omr/form_package.hpp"

namespace kavrin::omr {

// The page's column lengthened by the faint bars that continue it at its
// ends (faint_ends): the column as printed, whose count and first mark tell
// the form.
TimingColumn column_with_faint_ends(const PreparedScan& page);

// The form's column placed on `column` (the page's, or that column with
// faint ends) with the column's first mark on the form's mark `above` marks
// below its first and the marks lost beyond the column's last mark left
// unpaired, at the ratio of the pitches. Fails as match_marks does, or for
// a form without a pitch or a split that leaves it fewer marks than none.
Result<MarkMap> placed_with_marks_lost(const PreparedScan& page, const TimingColumn& column, const Template& tmpl,
                                       std::size_t above, std::size_t lost);

// Whether each mark the placed column lost next to the page's ends (`above`
// lost above the page's first mark, the rest of `lost` below its last)
// shows a faded trace where the map puts it, or lies off the page: a worn
// drum fades the marks it loses and a turned or shifted sheet carries them
// past the page's edge, while a sheet whose own column is whole shows blank
// paper where another form's longer column would go on.
bool lost_marks_faded_or_off_page(const PreparedScan& page, const Template& tmpl, const MarkMap& map,
                                  std::size_t above, std::size_t lost);

// What the page shows of one split of the lost marks: whether the page's
// column, printed as the form's, could lie so (splits_of_lost_marks) with
// its lost marks faded or off the page (lost_marks_faded_or_off_page), and
// how many fills its grid holds (fills_on_grids).
struct SplitEvidence {
    bool plausible = false;
    std::size_t fills = 0;
};

// The split, of every split from none above to all above (`splits`, in
// that order), that the page confirms: the plausible one whose grid holds
// kSplitFillsLead fills more than every other split's grid. A split a row
// off moves every fill onto the next row's bubble, so that the grids differ
// only in the fills of the rows at the fields' ends: the printed split's
// grid holds them, another's loses them to the paper beyond a field. None
// where no split's fills lead so: the page is then flagged whole.
std::optional<std::size_t> confirmed_split(std::span<const SplitEvidence> splits);

// Fills a confirmed split's grid holds more than every other split's at
// least: every grid of the form holds the same fills but those of the rows
// at its fields' ends, and a grid moved a row gains only the strays and
// smudges that lie a row beyond a field's end, a few on a page.
inline constexpr std::size_t kSplitFillsLead = 8;

// The template's column placed on the page's with its lost marks split as
// the page confirms (confirmed_split), where the page's column, whole with
// its faint ends and its marks worn inside, holds fewer marks than the
// template's; its pairs beyond the page's detected column are faint ones,
// and its pairing is certain. None where no split is confirmed.
std::optional<MarkMap> placed_on_confirmed_split(const PreparedScan& page, const Template& tmpl);

}  // namespace kavrin::omr

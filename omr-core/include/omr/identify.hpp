#pragma once
// Form identification: which installed form a scanned page is, and whether
// that choice is confident. Each candidate template is aligned to the page and
// scored by how many of the page's timing marks it matched and how clearly its
// printed bubble outlines lie where the alignment puts them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "omr/alignment.hpp"
#include "omr/form_package.hpp"

namespace kavrin::omr {

// The chosen package (one of the handles given), whether the choice can be
// trusted, and the alignment of its template on the page when identification
// made one (none for a given form, or a template that did not align), so that
// reading need not align the page again.
struct FormIdentification {
    FormPackageHandle form;
    bool confident = false;
    std::optional<MarkMap> map;
};

// The package whose id equals `given_form_id` (first match), confident, without
// looking at the page; otherwise the best-scoring package of `forms` (registry
// order; equal scores keep that order). When that choice is not confident,
// the forms are scored again with their fields followed across the page, and
// that choice is taken when it is confident. When neither is, the form of the
// page's timing column (form_of_column) is taken, confidently, where both
// choices leave it to the column (rings_leave_choice_to_column), or where
// their best is under 8 and the column's form's own faint rings score it, on
// its grid (rings_line_up, rings_centred_on_grid), scored as mapped or, where
// only the followed fields' rings rose above faded, followed; otherwise the
// first choice stands, not confident. Fails only for an empty list, with
// "yüklü form yok". The handles must not be null.
Result<FormIdentification> identify_form(const PreparedScan& page, std::span<const FormPackageHandle> forms,
                                         std::optional<std::string_view> given_form_id);

// The steps of identification, each a pure decision that can be checked alone.

// One in this many of a template's bubbles (0 acts as 1): the rule by which
// the score samples the bubbles whose outline can be told from blank paper
// around it (a moved ring clear of every other ring), one in every
// (their number / 150).
std::uint32_t identification_step(const Template& tmpl);

// The score of one candidate from its alignment values (any order), the number
// of matched pairs, the page's and the template's mark counts and the fallback
// flag: 10 * q * r^2 * f rounded to one decimal. `values` must not be empty.
float form_score(std::vector<float> values, std::size_t pairs, std::size_t page_marks, std::size_t template_marks,
                 bool fallback);

// Where a candidate's bubbles are looked for: where its mark map puts them, or
// with each field first moved across to where its rings lie, as reading moves
// it (a page whose scales across and along the feed differ, or a keystone).
enum class ScoredFields { AsMapped, Followed };

// The score of one candidate on the page; 0 when the alignment fails or the
// template has no bubble.
float score_form(const PreparedScan& page, const Template& tmpl, ScoredFields fields = ScoredFields::AsMapped);

// The score of the template (as score_form) with every bubble moved by
// (dx, dy) reference pixels.
float score_moved(const PreparedScan& page, const Template& tmpl, float dx, float dy,
                  ScoredFields fields = ScoredFields::AsMapped);

// The scales across tried where rings are seen but no form is confident:
// from 2 % below the mark map's scale to 2 % above it (a copier's feed
// stretch and a scanner's unequal scales), in steps of half a percent, the
// map's own among them.
std::vector<float> across_scales();

// The score of the template (as score_form) with every bubble's distance
// across from its column (the mean x of its marks) scaled by `scale`.
float score_scaled_across(const PreparedScan& page, const Template& tmpl, float scale,
                          ScoredFields fields = ScoredFields::AsMapped);

// The index of the highest of the forms' scores when it is confident
// against the next highest (identification_confident; 0 without another).
std::optional<std::size_t> confident_choice(std::span<const float> scores);

// The score with every bubble moved half its mark pitch along the column:
// between the printed rows of its own sheet. Without a pitch, the score of
// the bubbles where they are.
float score_off_grid(const PreparedScan& page, const Template& tmpl, ScoredFields fields = ScoredFields::AsMapped);

// Whether no move of the template's bubbles by a radius along either axis
// scores above `on_grid`, its score where they are: rings that lie partly
// over them, half off, score higher moved towards them.
bool rings_centred_on_grid(const PreparedScan& page, const Template& tmpl, float on_grid,
                           ScoredFields fields = ScoredFields::AsMapped);

// Whether rings that score `on_grid` for a form, and `off_grid` with its
// bubbles half a pitch off (score_off_grid), lie on its grid: at least twice
// as high and 2 higher.
bool rings_line_up(float on_grid, float off_grid);

// Whether the best score is trustworthy against the second best (0 when there is none).
bool identification_confident(float best, float second);

// Whether the page's timing column is the template's: the map pairs every
// template mark, the pairing is certain, and the page's column spans, against
// the page's width, what the template's spans against its own to within 2 %.
bool column_fits(const MarkMap& map, const Template& tmpl, const TimingColumn& timing);

// Whether two templates' columns could both fit one page: their mark pitches,
// as shares of their widths, within 4 % (twice the fit's tolerance) whatever
// their mark counts, since a page's column may lose an end mark or gain a
// bar. A template without a pitch is alike every other.
bool columns_alike(const Template& a, const Template& b);

// The index in `forms` of the one form whose column fits the page (as aligned
// by align_marks), when no other form fits and no other form's column is
// alike; else, among columns alike, the one form whose column pairs whole
// and whose count of marks and first mark the page's column shows whole, at
// the share a school printed it at (column_signature.hpp), or among several
// such forms the one whose bubbles the page's pencil fills lie on
// (fills_favour over every other's), when no other form's column is alike in these or could have lost marks beyond an
// open end to look like it, and no other form's column of one mark more
// lies nearer, its first or last mark gone without a trace
// (closer_with_an_end_mark_gone); none otherwise. A column pairs whole, and fits,
// also when up to three marks inside it wore away, no mark of the page lying
// where the map puts them; the page's column is counted with the marks its
// gaps of whole pitches lost (worn_marks_inside) and with the faint bars that continue it at its
// ends (faint_ends). A whole column whose count and place no form's
// matches may have lost marks beyond both ends: then the form one of whose
// placements, at every split of those marks between the ends, the fills
// favour over every other form's placements (fills_favour), where some
// form's column could have lost them so and another form competes.
std::optional<std::size_t> form_of_column(const PreparedScan& page, std::span<const FormPackageHandle> forms);

// Whether a choice of the rings leaves the form to the timing column: its
// best score is under 3, so that no form's rings are seen, the column's own
// form's included (its rings faded).
bool rings_leave_choice_to_column(float ring_best);

// Whether the page shows printed rings (find_printed_rings) other than those
// of `tmpl` itself: at least 10, or half the bubbles of `tmpl` when it has
// fewer than 20, of the rings that do not lie within 0.8 radii of one of its
// bubbles as `map` places them (every ring counts without a map). A page that
// does is not one whose rings faded, and is never told by its column alone.
bool shows_printed_rings(const PreparedScan& page, const Template& tmpl, const MarkMap* map);

}  // namespace kavrin::omr

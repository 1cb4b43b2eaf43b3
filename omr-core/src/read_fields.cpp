// Reading a sheet: alignment, placement and measurement of every bubble, one
// threshold for the whole sheet, then the cells of every field. The steps
// come first, each after its own note; the sheet's reading at the end.
//
// Order of work: note the clock; refuse a template whose cells cannot be
// formed; align the template to the page; derive the bubble radius, search
// half-width, ring and disc radius from the alignment's scale; place every
// bubble (one ring search serves the whole sheet, from the top of the page
// down); refine and measure the bubbles field by field; derive the threshold
// from all fill scores; decide the cells; take the elapsed time last.

#include "omr/read_fields.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <cstdint>
#include <numbers>
#include <numeric>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/f32.hpp"
#include "omr/field_moves.hpp"
#include "omr/fill_centres.hpp"
#include "omr/fills_on_bubbles.hpp"
#include "omr/letter_residue.hpp"
#include "omr/lost_marks_split.hpp"
#include "omr/mark_shape.hpp"
#include "omr/paper_shade.hpp"
#include "omr/ring_window.hpp"

namespace kavrin::omr {

// ---------------------------------------------------------------------------
// The cells of a field and their decisions.
//
// A cell gathers the bubbles of one column ("columns"), one row ("answers") or
// the whole field ("choice"), in the field's bubble order. Its decision looks
// at the number of bubbles at or above the threshold and at how close the
// runner-up comes: to the threshold while at most one bubble is marked, to
// the top score when two or more are.

CellDecision decide_cell(std::span<const float> scores, float threshold) {
    if (scores.empty()) return {};
    // The top is the first of the highest scores; the runner-up the highest of the others.
    std::size_t top_at = 0;
    for (std::size_t i = 1; i < scores.size(); ++i)
        if (scores[i] > scores[top_at]) top_at = i;
    const float top = scores[top_at];
    std::optional<float> runner_up;
    for (std::size_t i = 0; i < scores.size(); ++i)
        if (i != top_at && (!runner_up || scores[i] > *runner_up)) runner_up = scores[i];
    const float second = runner_up.value_or(0.0f);
    const auto marked =
        static_cast<std::size_t>(std::count_if(scores.begin(), scores.end(), [&](float s) { return s >= threshold; }));
    const float near_threshold = kNearlyMarkedShare * threshold;

    if (marked == 0) {
        if (top >= near_threshold) return {CellStatus::Doubtful, top_at};
        return {CellStatus::Blank, std::nullopt};
    }
    if (marked == 1) {
        if (second >= near_threshold) return {CellStatus::Doubtful, top_at};
        return {CellStatus::Ok, top_at};
    }
    if (second >= kNearlyMarkedShare * top) return {CellStatus::Multi, std::nullopt};
    return {CellStatus::Doubtful, top_at};
}

bool small_mark_ink(float top, std::optional<float> cell_rise, bool own_empty_level, const EmptyScores& empty) {
    if (top >= empty.visible) return true;
    if (top < empty.small) return false;
    return own_empty_level || (cell_rise && *cell_rise >= empty.small_rise);
}

namespace {

// The ink (of 255) of the page's pixel nearest (x, y); none off the page.
float pixel_ink(RgbView page, float x, float y) {
    const long px = std::lround(x);
    const long py = std::lround(y);
    if (px < 0 || py < 0 || px >= static_cast<long>(page.width) || py >= static_cast<long>(page.height)) return 0.0f;
    return static_cast<float>(255 - page.at(static_cast<std::uint32_t>(px), static_cast<std::uint32_t>(py))[0]);
}

}  // namespace

bool centre_may_lie_off_scan(PointF centre, std::uint32_t width, std::uint32_t height) {
    // Pixel centres are whole numbers: the scan covers half a pixel past the first and the last.
    constexpr float kHalfPixel = 0.5f;
    // How far (pixels) a bubble's placed centre may lie from its print's: the
    // ring search and the fills place to about a pixel.
    constexpr float kPlacementSlack = 1.0f;
    constexpr float kSeenFrom = kPlacementSlack - kHalfPixel;
    return centre.x < kSeenFrom || centre.y < kSeenFrom ||
           centre.x > static_cast<float>(width) - kHalfPixel - kPlacementSlack ||
           centre.y > static_cast<float>(height) - kHalfPixel - kPlacementSlack;
}

bool fill_beside(RgbView page, std::span<const BubbleRead> bubbles, std::size_t at, float radius, float threshold) {
    // How far beside the bubble the disc lies, radii: a fill put off its ring
    // far enough to read blank there lies some 0.8 to 1.2 radii off.
    constexpr float kBesideReach = 1.0f;
    // A marked bubble nearer the disc than this, radii, reaches it with its
    // own fill (a fill of a radius, the disc's 0.6) and is what it holds.
    constexpr float kOwnFillReach = 1.6f;
    // Smaller discs (radii) a little off the disc's middle (radii), each inside
    // a fill put up to 1.2 radii off its ring.
    constexpr float kPartShare = 0.3f;
    constexpr float kPartStep = 0.3f;
    // Empty bubbles of the field nearest the bubble whose discs at the same
    // place tell what the print (its ring, the next ring, the letters) puts
    // there: a dark copy's thick rings fill half the disc.
    constexpr std::size_t kPrintReferences = 4;
    // Ink of a black pixel.
    constexpr float kFullInk = 255.0f;
    // Share of a mark's worth of ink that a single pixel of a fill holds at
    // the least: pencil's grain and a JPEG's noise leave a pixel well above it.
    constexpr float kPixelShare = 0.5f;
    // Ways around the bubble, evenly spaced: a disc a radius off the bubble
    // in one of them lies within a fifth of a radius of any place there.
    constexpr int kWays = 16;
    if (at >= bubbles.size() || !(radius > 0.0f)) return false;
    // Measured as the bubble's own fill is: a whole fill beside fills the disc.
    const float disc = kMeasuredDiscShare * radius;
    const float near_threshold = kNearlyMarkedShare * threshold;
    const BubbleRead& bubble = bubbles[at];

    // The empty bubbles nearest, found once a disc beside holds a mark's worth of ink.
    std::vector<std::pair<float, std::size_t>> by_distance;
    std::size_t references = 0;
    const auto find_references = [&] {
        for (std::size_t i = 0; i < bubbles.size(); ++i) {
            if (i == at || bubbles[i].score >= near_threshold) continue;
            const float dx = bubbles[i].x - bubble.x;
            const float dy = bubbles[i].y - bubble.y;
            by_distance.emplace_back(dx * dx + dy * dy, i);
        }
        references = std::min(kPrintReferences, by_distance.size());
        std::partial_sort(by_distance.begin(), by_distance.begin() + static_cast<std::ptrdiff_t>(references),
                          by_distance.end());
    };
    // The ink a disc at (dx, dy) from the bubble holds beyond the print the
    // same disc holds beside the empty bubbles near it, over the paper that
    // print leaves free: pencil over a printed line adds nothing there.
    std::vector<float> print;
    const auto ink_beside = [&](float dx, float dy, float r) {
        print.clear();
        for (std::size_t k = 0; k < references; ++k) {
            const BubbleRead& other = bubbles[by_distance[k].second];
            print.push_back(disc_ink(page, other.x + dx, other.y + dy, r));
        }
        const float printed = std::min(upper_median(print), kFullInk - 1.0f);
        return (disc_ink(page, bubble.x + dx, bubble.y + dy, r) - printed) * kFullInk / (kFullInk - printed);
    };

    const float own_reach = kOwnFillReach * radius;
    for (int way = 0; way < kWays; ++way) {
        const double angle = 2.0 * std::numbers::pi * way / kWays;
        const float dx = static_cast<float>(std::cos(angle)) * kBesideReach * radius;
        const float dy = static_cast<float>(std::sin(angle)) * kBesideReach * radius;
        // A fill beside covers the disc's middles of the parts towards and away
        // from the bubble, clear of the printed ring there: where either pixel
        // holds less than half a mark's worth, so do the parts.
        const float step = kPartStep * radius;
        const float ax = dx * (1.0f - kPartStep), ay = dy * (1.0f - kPartStep);
        const float bx = dx * (1.0f + kPartStep), by = dy * (1.0f + kPartStep);
        if (pixel_ink(page, bubble.x + ax, bubble.y + ay) < kPixelShare * threshold ||
            pixel_ink(page, bubble.x + bx, bubble.y + by) < kPixelShare * threshold)
            continue;
        // A disc holding less than a mark's worth holds less beyond its print
        // too: passed without comparing it with others.
        if (disc_ink(page, bubble.x + dx, bubble.y + dy, disc) < threshold) continue;
        const bool anothers_fill = std::any_of(bubbles.begin(), bubbles.end(), [&](const BubbleRead& other) {
            const float ox = other.x - (bubble.x + dx);
            const float oy = other.y - (bubble.y + dy);
            return &other != &bubble && other.score >= near_threshold && ox * ox + oy * oy < own_reach * own_reach;
        });
        if (anothers_fill) continue;
        if (by_distance.empty()) find_references();
        if (references == 0) return false;
        if (ink_beside(dx, dy, disc) < threshold) continue;
        // A fill's ink spreads over the whole disc; a stroke of handwriting
        // through it leaves discs a little to either side of it clear.
        const float part = kPartShare * radius;
        if (ink_beside(dx + step, dy, part) >= threshold && ink_beside(dx - step, dy, part) >= threshold &&
            ink_beside(dx, dy + step, part) >= threshold && ink_beside(dx, dy - step, part) >= threshold)
            return true;
    }
    return false;
}

namespace {

// Fewest bubbles whose quartile tells their empty ink (see the page's own
// empty rings below).
constexpr std::size_t kEmptyGroupMembers = 5;

std::uint64_t cell_index(const Field& field, std::uint64_t cell) {
    switch (field.kind) {
        case FieldKind::Columns: return cell + 1;
        case FieldKind::Choice: return 0;
        case FieldKind::Answers: return field.first_question + cell;
    }
    return cell;
}

Error field_error(const Template& tmpl, const Field& field, const char* what) {
    return Error(tmpl.id + ": " + field.name + ": " + what);
}

// Refuses a template that cannot be read as cells: a cell without a bubble or
// a bubble whose value index lies beyond the field's values.
Status check_readable(const Template& tmpl) {
    for (const Field& field : tmpl.fields) {
        for (const Bubble& bubble : field.bubbles)
            if (value_index(field, bubble) >= field.values.size())
                return field_error(tmpl, field, "kabarcığın karşılığı olan seçenek yok");
        // More cells than bubbles leaves some cell empty; tested first so that
        // a huge grid is never walked.
        const std::uint64_t cells = cell_count(field);
        if (cells > field.bubbles.size()) return field_error(tmpl, field, "kabarcığı olmayan hücre var");
        std::vector<bool> covered(cells, false);
        for (const Bubble& bubble : field.bubbles) {
            const std::uint64_t cell = cell_of(field, bubble);
            if (cell < cells) covered[cell] = true;
        }
        if (std::find(covered.begin(), covered.end(), false) != covered.end())
            return field_error(tmpl, field, "kabarcığı olmayan hücre var");
    }
    return ok_status();
}

// A cell decided on one mark keeps it silently only when the mark is a filled
// disc that is not struck through. A half disc, a tick or a smudge passes the
// threshold as easily, and a crossed-out fill more easily still, but whether
// the student meant it the user cannot tell either: the cell is flagged with
// the mark's value for review. A cell decided blank whose top bubble holds
// ink that stands out of the page's empty bubbles as a mark (a dot, a tick, a
// mark half erased) is flagged as well: a person would look at it twice.
// The bubbles of a field around its bubble `at`, no farther than a few radii.
std::vector<PointF> bubbles_around(std::span<const BubbleRead> bubbles, std::size_t at, float radius) {
    // Rays from a bubble reach 1.6 radii, a neighbour's ring 1.2 radii past its centre.
    constexpr float kAroundRadii = 2.8f;
    const float reach = kAroundRadii * radius;
    std::vector<PointF> around;
    for (std::size_t i = 0; i < bubbles.size(); ++i) {
        const float dx = bubbles[i].x - bubbles[at].x;
        const float dy = bubbles[i].y - bubbles[at].y;
        if (i != at && dx * dx + dy * dy <= reach * reach) around.push_back({bubbles[i].x, bubbles[i].y});
    }
    return around;
}

CellDecision judged_mark(CellDecision decision, std::span<const BubbleRead> bubbles, std::size_t mark, RgbView page,
                         const MarkJudge& judge, float radius) {
    if (decision.status != CellStatus::Ok) return decision;
    const std::vector<PointF> around = bubbles_around(bubbles, mark, radius);
    if (!answer_mark(judge.shape(page, bubbles[mark].x, bubbles[mark].y, around))) decision.status = CellStatus::Doubtful;
    return decision;
}

// How far each fill of a field lies off its placement (see fill_centres.hpp),
// parallel to the bubbles: the bubbles whose score passes the threshold.
std::vector<std::optional<PointF>> fill_offsets(std::span<const BubbleRead> bubbles, RgbView page, float threshold,
                                                float radius) {
    std::vector<std::optional<PointF>> offsets(bubbles.size());
    for (std::size_t i = 0; i < bubbles.size(); ++i)
        if (bubbles[i].score >= threshold) offsets[i] = fill_offset(page, bubbles[i].x, bubbles[i].y, radius);
    return offsets;
}

// A fill that the judge took for half erased at its placement, judged again
// at the fill's own centre when other fills of the field lie off their
// placements as far (`offsets`, see fill_offsets): a field placed a few
// pixels off its print, in whole or in some rows, shows a crescent of paper
// and the fill's blurred edge on the same side of every fill, which at the
// placement looks like an eraser's trace.
CellDecision judged_where_fill_lies(CellDecision decision, std::span<const BubbleRead> bubbles, std::size_t mark,
                                    RgbView page, const MarkJudge& judge, float radius,
                                    std::span<const std::optional<PointF>> offsets) {
    if (decision.status != CellStatus::Doubtful || !offsets[mark]) return decision;
    std::vector<PlacedFill> fills;
    for (std::size_t i = 0; i < offsets.size(); ++i)
        if (offsets[i]) fills.push_back({{bubbles[i].x, bubbles[i].y}, *offsets[i]});
    const BubbleRead& at = bubbles[mark];
    const PointF own = *offsets[mark];
    if (!offset_shared({{at.x, at.y}, own}, fills, radius)) return decision;
    std::vector<PointF> around = bubbles_around(bubbles, mark, radius);
    if (!half_erased(judge.shape(page, at.x, at.y, around))) return decision;
    for (PointF& other : around) other = {other.x + own.x, other.y + own.y};
    if (answer_mark(judge.shape(page, at.x + own.x, at.y + own.y, around))) decision.status = CellStatus::Ok;
    return decision;
}

// The least mean ink over the measured disc (of 255) that shows a mark: a
// dot of a quarter of the radius in dark pencil gives some 35, the letter of
// an empty ring where a copy's light falls off up to some 18.
constexpr float kLeastVisibleInk = 25.0f;
// How many times the spread of the page's empty scores (their median to
// their ninetieth percentile) a mark stands above their median.
constexpr float kVisibleSpread = 3.0f;
// The least mean ink over the measured disc that a small mark adds: a dot of
// a sixth of the radius or a thin tick in pencil gives some 14; a copier's
// speck that a second copy spread, a letter under a copier's streak, some 11
// at most.
constexpr float kLeastSmallInk = 14.0f;
// A small mark stands this many times the spread of the empty scores above
// their median, as a visible one does: the noise of a page's empty bubbles (a
// dark copy's black letters, its specks) reaches some three spreads.
constexpr float kSmallSpread = kVisibleSpread;
// The most of the judged disc that a small mark covers: a dot or a tick
// covers a half at most, a shade over the whole bubble (a fold's crease,
// uneven light) nearly all of it.
constexpr float kSmallMarkCover = 0.6f;

EmptyScores empty_scores(std::span<const float> scores, float threshold) {
    std::vector<float> empty;
    for (float s : scores)
        if (s < threshold) empty.push_back(s);
    if (empty.empty()) return {threshold, threshold, threshold};
    std::sort(empty.begin(), empty.end());
    const float median = empty[empty.size() / 2];
    const float high = empty[empty.size() * 9 / 10];
    const float visible = median + std::max(kLeastVisibleInk, kVisibleSpread * (high - median));
    const float small_rise = std::max(kLeastSmallInk, kSmallSpread * (high - median));
    const float small = median + small_rise;
    return {visible, std::min(small, visible), small_rise};
}

// A blank decision, or a flag on the cell's top bubble (at `top_at`, read as
// `top`) when it holds a visible mark: one that stands out of the empty
// bubbles as much as a light fill does, or a smaller one whose ink gathers
// in part of the bubble as a dot's or a tick's does. A small mark is told
// where the bubble's score was measured against the empty ink of the same
// letter in its own field (`own_empty_level`), or where it also stands out
// of the other bubbles of its cell: a letter printed larger or bolder
// elsewhere on the page (a booklet's "B") stands out of another field's
// empty level by as much as a dot, but its neighbours share its print.
CellDecision visible_mark(CellDecision decision, float top_score, std::optional<float> cell_rise, std::size_t top_at,
                          const BubbleRead& top, RgbView page, const MarkJudge& judge, const EmptyScores& empty,
                          bool own_empty_level) {
    if (!small_mark_ink(top_score, cell_rise, own_empty_level, empty)) return decision;
    const float cover = judge.shape(page, top.x, top.y).cover;
    const bool marked = top_score >= empty.visible ? cover > 0.0f : cover > 0.0f && cover <= kSmallMarkCover;
    if (!marked) return decision;
    return {CellStatus::Doubtful, top_at};
}

// The bubbles of the page's other fields, each with its field, where a
// value's text printed elsewhere stands in for a letter its own field holds
// too few of (the class field's "9", the booklet's "A").
struct OtherFields {
    std::span<const Field> fields;
    std::span<const FieldRead> reads;  // parallel to `fields`, bubbles measured
    std::size_t own = 0;               // the field judged, left out
};

// The letters of a field's empty bubbles as this page shows them, one per
// value, each from the bubbles of that value that hold no mark near the
// threshold, or where the field holds too few of them, from the empty bubbles
// of the same text in the page's other fields; a value of too few such
// bubbles has no letter to judge against.
class FieldLetters {
public:
    FieldLetters(const Field& field, std::span<const BubbleRead> bubbles, RgbView page, const LetterGrid& grid,
                 float threshold, OtherFields others)
        : field_(field), bubbles_(bubbles), page_(page), grid_(grid), threshold_(threshold), others_(others),
          values_(field.values.size()) {}

    // Whether the bubble at `at` holds a patch of ink beyond its letter that a person sees as a mark.
    bool marked(std::size_t at, std::optional<float> cell_rise) {
        const auto value = static_cast<std::size_t>(value_index(field_, field_.bubbles[at]));
        if (value >= values_.size()) return false;
        Letter& letter = values_[value];
        if (!letter.counted) count(letter, value);
        if (letter.empty.size() < kEmptyGroupMembers || bubbles_[at].score < letter.typical_score + kLeastPatchScore)
            return false;
        if (letter.shape.empty()) build(letter);
        ink_.resize(grid_.side() * grid_.side());
        grid_.sample(page_, bubbles_[at].x, bubbles_[at].y, ink_);
        const std::size_t points = largest_residue(ink_, letter.shape, grid_.side(), kLeastResidueInk);
        if (letter.elsewhere)
            return stand_in_patch_is_mark(points, cell_rise) ||
                   thin_stroke_is_mark(points, cell_rise, bubbles_[at].score - letter.typical_score);
        const std::size_t faint_points = residue_is_mark(points) ? points
                                         : largest_residue_across_letter(ink_, letter.shape, grid_.side(), kFaintResidueInk);
        return letter_patch_is_mark(points, faint_points, cell_rise) ||
               thin_stroke_is_mark(points, cell_rise, bubbles_[at].score - letter.typical_score);
    }

    // Whether the bubble at `at` has a letter to judge against: enough empty
    // bubbles of its text in its own field or elsewhere on the page.
    bool lettered(std::size_t at) {
        const auto value = static_cast<std::size_t>(value_index(field_, field_.bubbles[at]));
        if (value >= values_.size()) return false;
        Letter& letter = values_[value];
        if (!letter.counted) count(letter, value);
        return letter.empty.size() >= kEmptyGroupMembers;
    }

private:
    struct Letter {
        bool counted = false;
        std::vector<const BubbleRead*> empty;  // the bubbles of the letter that hold no mark near the threshold
        // Their median score: a bubble that holds no more ink than they do
        // holds no patch beyond the letter.
        float typical_score = 0.0f;
        std::vector<std::uint8_t> shape;
        bool elsewhere = false;  // taken from the page's other fields
    };
    void count(Letter& letter, std::size_t value) const {
        letter.counted = true;
        const float near_threshold = kNearlyMarkedShare * threshold_;
        for (std::size_t i = 0; i < field_.bubbles.size(); ++i)
            if (value_index(field_, field_.bubbles[i]) == value && bubbles_[i].score < near_threshold)
                letter.empty.push_back(&bubbles_[i]);
        if (letter.empty.size() < kEmptyGroupMembers) count_elsewhere(letter, field_.values[value], near_threshold);
        if (letter.empty.size() < kEmptyGroupMembers) return;
        std::vector<float> scores;
        for (const BubbleRead* member : letter.empty) scores.push_back(member->score);
        letter.typical_score = upper_median(scores);
    }
    // The empty bubbles of the text in the page's other fields, in place of the field's own few.
    void count_elsewhere(Letter& letter, std::string_view text, float near_threshold) const {
        letter.empty.clear();
        letter.elsewhere = true;
        for (std::size_t f = 0; f < others_.fields.size() && f < others_.reads.size(); ++f) {
            if (f == others_.own) continue;
            const Field& other = others_.fields[f];
            const std::vector<BubbleRead>& reads = others_.reads[f].bubbles;
            for (std::size_t i = 0; i < other.bubbles.size() && i < reads.size(); ++i) {
                const auto v = static_cast<std::size_t>(value_index(other, other.bubbles[i]));
                if (v < other.values.size() && other.values[v] == text && reads[i].score < near_threshold)
                    letter.empty.push_back(&reads[i]);
            }
        }
    }
    // The letter's shape, from members spread over the field, so that it is the print of the whole field.
    void build(Letter& letter) const {
        const std::size_t points = grid_.side() * grid_.side();
        const std::size_t count = std::min(letter.empty.size(), kLetterMembers);
        std::vector<std::uint8_t> members(count * points);
        for (std::size_t m = 0; m < count; ++m) {
            const BubbleRead& member = *letter.empty[m * letter.empty.size() / count];
            grid_.sample(page_, member.x, member.y, std::span(members).subspan(m * points, points));
        }
        letter.shape = group_letter(members, grid_.side());
    }
    // What the smallest patch beyond the letter adds to a bubble's score, at
    // the least: its points (of some 150 of the measured disc) by their least
    // ink over the letter's (some 1.7), less what a lighter print of the
    // letter takes.
    static constexpr float kLeastPatchScore = 1.0f;
    // Empty bubbles whose median is the letter: enough that a mark or a
    // speck in two of them leaves it as printed.
    static constexpr std::size_t kLetterMembers = 9;
    // The least ink (of 255) by which a mark's samples exceed the letter's:
    // the grain of pencil and paper and a JPEG's ringing around black
    // letters stay below it; the lightest pencil of a dot or tick, on grey
    // paper and blurred by a scan at 150 dpi, lies some 60 above the paper.
    static constexpr int kLeastResidueInk = 32;
    // A fainter least ink, that the faintest pencil over a dark copy's black
    // letter reaches and the grain and ringing reach as well: a patch at it
    // is a mark only where the bubble rises out of its cell.
    static constexpr int kFaintResidueInk = 24;

    const Field& field_;
    std::span<const BubbleRead> bubbles_;
    RgbView page_;
    const LetterGrid& grid_;
    float threshold_;
    OtherFields others_;
    std::vector<Letter> values_;
    std::vector<std::uint8_t> ink_;
};

// A blank decision, or a flag on the first bubble of the cell (its members
// `own`, scored `scores`) that has no letter to judge against (see
// FieldLetters::lettered; the class field's "10", "Mezun") and holds a patch
// darker than the print of the cell's other empty bubbles: its empty ink
// was taken from the page's typical letter, which a light dot or tick does
// not pass, but the pencil is darker than a copy's grey letters.
CellDecision mark_beyond_print(CellDecision decision, std::span<const std::size_t> own, std::span<const float> scores,
                               std::span<const BubbleRead> bubbles, RgbView page, const LetterGrid& grid,
                               float threshold, FieldLetters& letters) {
    if (decision.status != CellStatus::Blank) return decision;
    const std::size_t points = grid.side() * grid.side();
    const float near_threshold = kNearlyMarkedShare * threshold;
    // Found at the cell's first bubble without a letter.
    std::optional<int> beyond_print;
    std::vector<std::uint8_t> ink(points);
    for (std::size_t k = 0; k < own.size(); ++k) {
        if (letters.lettered(own[k])) continue;
        if (!beyond_print) {
            // The bubble's own samples are among them: one of several, its mark moves their medians little.
            std::vector<std::uint8_t> members;
            for (std::size_t j = 0; j < own.size(); ++j) {
                if (scores[j] >= near_threshold) continue;
                members.resize(members.size() + points);
                grid.sample(page, bubbles[own[j]].x, bubbles[own[j]].y,
                            std::span(members).subspan(members.size() - points, points));
            }
            beyond_print = ink_beyond_print(members, grid.side());
        }
        grid.sample(page, bubbles[own[k]].x, bubbles[own[k]].y, ink);
        if (stand_in_patch_is_mark(largest_patch_reaching(ink, grid.side(), *beyond_print), rise_over_cell(scores, k)))
            return {CellStatus::Doubtful, k};
    }
    return decision;
}

// The decided cells of a field from its measured bubbles (parallel to the
// field's bubbles) on the page, the sheet threshold and the bubble radius on
// the page.
std::vector<Cell> field_cells(const Field& field, std::span<const BubbleRead> bubbles, RgbView page,
                              const MarkJudge& judge, const LetterGrid& grid, float threshold, const EmptyScores& empty,
                              float radius, OtherFields others) {
    FieldLetters letters(field, bubbles, page, grid, threshold, others);
    const std::uint64_t count = cell_count(field);
    // The field's bubbles of each cell, in the field's order. A bubble outside
    // the field's grid belongs to no cell.
    std::vector<std::vector<std::size_t>> members(count);
    for (std::size_t i = 0; i < field.bubbles.size(); ++i) {
        const std::uint64_t cell = cell_of(field, field.bubbles[i]);
        if (cell < count) members[cell].push_back(i);
    }

    // Each bubble's value, taken once: a blank cell counts the bubbles sharing its top bubble's value.
    std::vector<std::uint64_t> values(field.bubbles.size());
    for (std::size_t i = 0; i < field.bubbles.size(); ++i) values[i] = value_index(field, field.bubbles[i]);

    std::vector<Cell> cells;
    cells.reserve(count);
    std::vector<float> scores;
    // Measured once, at the field's first fill the judge flags.
    std::vector<std::optional<PointF>> offsets;
    for (std::uint64_t c = 0; c < count; ++c) {
        const std::vector<std::size_t>& own = members[c];
        Cell cell;
        cell.index = cell_index(field, c);
        scores.clear();
        for (std::size_t i : own) scores.push_back(bubbles[i].score);

        CellDecision decision = decide_cell(scores, threshold);
        if (decision.chosen && decision.status == CellStatus::Ok) {
            decision = judged_mark(decision, bubbles, own[*decision.chosen], page, judge, radius);
            if (decision.status == CellStatus::Doubtful && offsets.empty())
                offsets = fill_offsets(bubbles, page, threshold, radius);
            decision = judged_where_fill_lies(decision, bubbles, own[*decision.chosen], page, judge, radius, offsets);
        }
        // The first of the cell's highest bubbles, where a mark the threshold missed shows first.
        const auto top_at = static_cast<std::size_t>(std::max_element(scores.begin(), scores.end()) - scores.begin());
        if (decision.status == CellStatus::Blank) {
            const auto same_value =
                static_cast<std::size_t>(std::count(values.begin(), values.end(), values[own[top_at]]));
            decision = visible_mark(decision, scores[top_at], rise_over_cell(scores, top_at), top_at, bubbles[own[top_at]], page, judge, empty,
                                    same_value >= kEmptyGroupMembers);
        }
        if (decision.status == CellStatus::Blank) {
            for (std::size_t k = 0; k < own.size(); ++k)
                if (letters.marked(own[k], rise_over_cell(scores, k))) {
                    decision = {CellStatus::Doubtful, k};
                    break;
                }
        }
        decision = mark_beyond_print(decision, own, scores, bubbles, page, grid, threshold, letters);
        if (decision.status == CellStatus::Blank && fill_beside(page, bubbles, own[top_at], radius, threshold))
            decision = {CellStatus::Doubtful, top_at};
        const bool unseen = std::any_of(own.begin(), own.end(), [&](std::size_t i) {
            return centre_may_lie_off_scan({bubbles[i].x, bubbles[i].y}, page.width, page.height);
        });
        if (unseen && (decision.status == CellStatus::Ok || decision.status == CellStatus::Blank))
            decision.status = CellStatus::Doubtful;
        cell.status = decision.status;
        if (decision.chosen) cell.value = field.values[value_index(field, field.bubbles[own[*decision.chosen]])];

        cell.scores.reserve(scores.size());
        for (float s : scores) cell.scores.push_back(round_score(s));

        float left = bubbles[own.front()].x;
        float top = bubbles[own.front()].y;
        float right = left;
        float bottom = top;
        for (std::size_t i : own) {
            left = std::min(left, bubbles[i].x);
            top = std::min(top, bubbles[i].y);
            right = std::max(right, bubbles[i].x);
            bottom = std::max(bottom, bubbles[i].y);
        }
        cell.region = std::array<float, 4>{left - radius, top - radius, right + radius, bottom + radius};
        cells.push_back(std::move(cell));
    }
    return cells;
}

}  // namespace

// ---------------------------------------------------------------------------
// Fill scores and the sheet threshold.
//
// A bubble's fill score is the mean ink of a disc inside its printed outline,
// less the ink the empty printed bubble showed on the blank form. The fill
// scores of a sheet fall into empty and marked bubbles, and the threshold is
// the gap between the two classes that separates them best (the split of the
// ascending scores with the largest between-class variance, Otsu's
// criterion), held within fixed bounds so that a sheet of only empty or only
// marked bubbles still reads sensibly.

float sheet_threshold(std::span<const float> scores) {
    const std::size_t n = scores.size();
    if (n < 2) return kDefaultThreshold;

    std::vector<float> sorted(scores.begin(), scores.end());
    std::stable_sort(sorted.begin(), sorted.end());
    float total = 0.0f;
    for (float s : sorted) total += s;

    float best = 0.0f;
    float candidate = kDefaultThreshold;
    float lower_sum = 0.0f;
    for (std::size_t k = 1; k < n; ++k) {
        lower_sum += sorted[k - 1];
        const float lower_mean = lower_sum / static_cast<float>(k);
        const float upper_mean = (total - lower_sum) / static_cast<float>(n - k);
        const float gap = lower_mean - upper_mean;
        const auto weight = static_cast<float>(static_cast<std::uint64_t>(k) * static_cast<std::uint64_t>(n - k));
        const float criterion = gap * gap * weight;
        if (criterion > best) {
            best = criterion;
            candidate = (sorted[k - 1] + sorted[k]) * 0.5f;
        }
    }
    return std::min(kMaxThreshold, std::max(kMinThreshold, candidate));
}

float round_score(float score) { return round_half_away(score * 10.0f) / 10.0f; }

namespace {

// The measured bubbles of a field at their refined centres, in the field's
// order. A bubble in a shade on the paper is measured as in full light.
std::vector<BubbleRead> measure_field(const Field& field, std::span<const PointF> centres, RgbView page,
                                      const ReadingGeometry& geometry) {
    std::vector<BubbleRead> reads(field.bubbles.size());
    std::vector<float> inks(reads.size());
    const DiscRows disc = disc_rows(geometry.disc_radius);
    for (std::size_t i = 0; i < reads.size(); ++i) inks[i] = disc_ink(page, centres[i].x, centres[i].y, disc);
    // After the discs, whose page rows the gaps beside them share while they
    // are still in the processor's cache.
    const std::vector<float> light = paper_light(page, field, centres, geometry.radius, geometry.disc_radius);
    for (std::size_t i = 0; i < reads.size(); ++i) {
        const Bubble& bubble = field.bubbles[i];
        float ink = inks[i];
        if (light[i] < 1.0f) ink = unshaded_ink(ink, light[i]);
        const float score = ink - bubble.baseline;
        reads[i] = {bubble.row, bubble.col, centres[i].x, centres[i].y, score};
    }
    return reads;
}

}  // namespace

// ---------------------------------------------------------------------------
// The page's own empty rings.
//
// A bubble's baseline is the ink its empty printed ring showed on the blank
// form as the package was made: a colour print on white paper. Sheets are also
// printed in black and white and photocopied, which turns the rings' pink
// letters grey or black, and put on grey paper; their empty bubbles then hold
// far more ink than their baselines, enough to pass for marks. So what an
// empty bubble measures is taken from the page itself. Bubbles that carry the
// same printed value (the same letter) look alike when empty, and most of
// them are empty: the lower quartile of their ink is this page's empty ink
// for that letter. Groups are formed in the field first (the print's density
// varies over a page), else over the page by the value's text; bubbles in no
// group large enough take the typical rise of the groups' empty ink above
// their baselines. A group whose
// quartile rises far above the other groups' median is mostly filled (a
// student who answered one letter throughout) and takes the darkest of the
// others instead. Only the rise of the empty ink above the baseline is taken
// off a fill score, so a page whose empty rings read as the blank form did
// is scored exactly as before.

namespace {

// The quartile: below it lie the emptiest quarter of a group's bubbles.
constexpr std::size_t kEmptyQuartile = 4;
// How far (ink) one letter's empty ink may rise above the median letter's:
// a letter of many strokes in black toner against one of a single stroke.
constexpr float kLetterSpread = 60.0f;

struct EmptyGroup {
    std::vector<float> inks;
    float baselines = 0.0f;  // sum of the members' baselines
    std::optional<float> level;
};

float lower_quartile(std::vector<float> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / kEmptyQuartile];
}

// Levels for the groups large enough; a group far above the median of them
// takes the darkest of the others.
void settle_levels(std::vector<EmptyGroup>& groups) {
    std::vector<float> levels;
    for (EmptyGroup& group : groups) {
        if (group.inks.size() < kEmptyGroupMembers) continue;
        group.level = lower_quartile(group.inks);
        levels.push_back(*group.level);
    }
    if (levels.empty()) return;
    const float median = upper_median(levels);
    float darkest = median;
    for (float level : levels)
        if (level <= median + kLetterSpread) darkest = std::max(darkest, level);
    for (EmptyGroup& group : groups)
        if (group.level && *group.level > median + kLetterSpread) group.level = darkest;
}

// How far the page's empty rings typically rise above their baselines: the
// median rise of the groups that tell their empty ink. A bubble whose value
// text no other bubble shares (the class field's "10", "Mezun") is judged
// against it: the darkest group's level (many-stroke letters in black toner)
// would take a light fill for an empty ring.
std::optional<float> typical_rise(const std::vector<EmptyGroup>& groups) {
    std::vector<float> rises;
    for (const EmptyGroup& group : groups)
        if (group.level) rises.push_back(*group.level - group.baselines / static_cast<float>(group.inks.size()));
    if (rises.empty()) return std::nullopt;
    return upper_median(rises);
}

// Where each bubble's ink is grouped: one group per value of each field, and
// one per value text over the page.
struct EmptyGrouping {
    std::vector<std::vector<std::size_t>> in_field;  // per field, per value index
    std::vector<std::vector<std::size_t>> by_text;   // per field, per value index
    std::size_t field_groups = 0;
    std::size_t text_groups = 0;
};

EmptyGrouping empty_grouping(const Template& tmpl) {
    EmptyGrouping grouping;
    std::map<std::string_view, std::size_t> texts;
    for (const Field& field : tmpl.fields) {
        std::vector<std::size_t>& in_field = grouping.in_field.emplace_back();
        std::vector<std::size_t>& by_text = grouping.by_text.emplace_back();
        for (const std::string& value : field.values) {
            in_field.push_back(grouping.field_groups++);
            by_text.push_back(texts.try_emplace(value, texts.size()).first->second);
        }
    }
    grouping.text_groups = texts.size();
    return grouping;
}

}  // namespace

void subtract_empty_ring_rise(const Template& tmpl, std::vector<FieldRead>& fields) {
    const EmptyGrouping grouping = empty_grouping(tmpl);
    std::vector<EmptyGroup> in_field(grouping.field_groups);
    std::vector<EmptyGroup> by_text(grouping.text_groups);
    // A bubble's value index lies within its field's values in any readable template.
    const auto groups_of = [&](std::size_t f, const Bubble& bubble) {
        const auto v = static_cast<std::size_t>(value_index(tmpl.fields[f], bubble));
        return std::pair{&in_field[grouping.in_field[f][v]], &by_text[grouping.by_text[f][v]]};
    };
    for (std::size_t f = 0; f < fields.size(); ++f) {
        const Field& field = tmpl.fields[f];
        for (std::size_t i = 0; i < field.bubbles.size(); ++i) {
            const float ink = fields[f].bubbles[i].score + field.bubbles[i].baseline;
            const auto [own, text] = groups_of(f, field.bubbles[i]);
            own->inks.push_back(ink);
            own->baselines += field.bubbles[i].baseline;
            text->inks.push_back(ink);
            text->baselines += field.bubbles[i].baseline;
        }
    }
    settle_levels(in_field);
    settle_levels(by_text);
    const std::optional<float> rise = typical_rise(in_field);

    for (std::size_t f = 0; f < fields.size(); ++f) {
        const Field& field = tmpl.fields[f];
        for (std::size_t i = 0; i < field.bubbles.size(); ++i) {
            const Bubble& bubble = field.bubbles[i];
            const auto [own, text] = groups_of(f, bubble);
            std::optional<float> level = own->level;
            if (!level) level = text->level;
            if (level) {
                if (*level > bubble.baseline) fields[f].bubbles[i].score -= *level - bubble.baseline;
            } else if (rise && *rise > 0.0f) {
                fields[f].bubbles[i].score -= *rise;
            }
        }
    }
}

void flag_for_review(std::vector<Cell>& cells) {
    for (Cell& cell : cells)
        if (cell.status == CellStatus::Ok || cell.status == CellStatus::Blank) cell.status = CellStatus::Doubtful;
}

// ---------------------------------------------------------------------------
// Placement of the bubbles on the page.
//
// Each bubble is first carried to the page through the mark map, then the
// ring search finds the integer offset at which a printed outline lies around
// it. A single bubble's offset is easily pulled away by a neighbouring
// outline or a heavy mark, so every bubble moves by the median offset of the
// bubbles of its field in its own and the two rows above and below; a
// bubble's own search counts only through those medians. A field of fewer
// rows than that (a booklet or session row, a short column) holds too few
// searches for a median to outvote one dragged past its reach by a letter
// printed beside the ring, so there such searches count for nothing. In a
// longer field a search that stopped on the edge of its reach ran out of
// room following ink beside its ring (a neighbour's ring, a number, on worn
// 150 dpi copies on either side): it counts for nothing either, and where
// most of a neighbourhood's searches stopped there the rows stay where the
// field was placed.

namespace {

// Rows above and below a bubble's own row whose search offsets smooth its own.
constexpr std::uint64_t kNeighbourRows = 2;
// Offsets of one field's searches that found its own rings lie within this
// share of the radius of each other, and at least this many pixels (rounding
// and the slant of a wide field): a search pulled onto a neighbour's ring, a
// fill or a ring showing through from the back lies farther off.
constexpr float kSearchToleranceShare = 0.25f;
constexpr std::int32_t kLeastSearchTolerance = 2;

}  // namespace

std::vector<PixelOffset> smoothed_offsets(std::span<const Bubble> bubbles, std::span<const PixelOffset> offsets) {
    const std::size_t count = std::min(bubbles.size(), offsets.size());
    std::vector<PixelOffset> smoothed(count);
    if (count == 0) return smoothed;

    // Bubbles ordered by row: the neighbourhood of a row is one contiguous
    // stretch, and it is the same for every bubble of that row.
    std::vector<std::size_t> by_row(count);
    std::iota(by_row.begin(), by_row.end(), std::size_t{0});
    std::stable_sort(by_row.begin(), by_row.end(),
                     [&](std::size_t a, std::size_t b) { return bubbles[a].row < bubbles[b].row; });
    const auto row_at = [&](std::size_t k) { return bubbles[by_row[k]].row; };

    std::vector<std::int32_t> dx;
    std::vector<std::int32_t> dy;
    std::size_t first = 0;  // start of the current row's own bubbles in by_row
    std::size_t lo = 0;     // start of its neighbourhood
    std::size_t hi = 0;     // end of its neighbourhood
    while (first < count) {
        const std::uint64_t row = row_at(first);
        std::size_t last = first;
        while (last < count && row_at(last) == row) ++last;
        const std::uint64_t row_lo = row >= kNeighbourRows ? row - kNeighbourRows : 0;
        const std::uint64_t row_hi = row <= UINT64_MAX - kNeighbourRows ? row + kNeighbourRows : UINT64_MAX;
        while (row_at(lo) < row_lo) ++lo;
        if (hi < last) hi = last;
        while (hi < count && row_at(hi) <= row_hi) ++hi;

        dx.clear();
        dy.clear();
        for (std::size_t k = lo; k < hi; ++k) {
            dx.push_back(offsets[by_row[k]].dx);
            dy.push_back(offsets[by_row[k]].dy);
        }
        const PixelOffset median{upper_median(dx), upper_median(dy)};
        for (std::size_t k = first; k < last; ++k) smoothed[by_row[k]] = median;
        first = last;
    }
    return smoothed;
}

namespace {

// The values of ascending `sorted` (not empty) that run from its upper
// median, as the smoothing takes it, in steps of at most `tolerance`: its
// indices first .. last.
struct MedianRun {
    std::size_t first;
    std::size_t last;
    std::size_t size() const { return last - first + 1; }
};
MedianRun run_around_median(std::span<const std::int32_t> sorted, std::int32_t tolerance) {
    MedianRun run{sorted.size() / 2, sorted.size() / 2};
    while (run.first > 0 && sorted[run.first] - sorted[run.first - 1] <= tolerance) --run.first;
    while (run.last + 1 < sorted.size() && sorted[run.last + 1] - sorted[run.last] <= tolerance) ++run.last;
    return run;
}

}  // namespace

bool searches_scatter_off_place(std::span<const std::int32_t> values, std::int32_t tolerance) {
    if (values.empty()) return false;
    std::vector<std::int32_t> sorted(values.begin(), values.end());
    std::sort(sorted.begin(), sorted.end());
    if (2 * run_around_median(sorted, tolerance).size() > sorted.size()) return false;
    return std::none_of(sorted.begin(), sorted.end(), [&](std::int32_t v) { return std::abs(v) <= tolerance; });
}

std::int32_t agreed_coordinate(std::span<const std::int32_t> values, std::int32_t tolerance, std::int32_t reach) {
    if (values.empty()) return 0;
    const auto within_reach = [reach](std::int32_t v) { return std::abs(v) <= reach; };
    if (std::all_of(values.begin(), values.end(), within_reach))
        return searches_scatter_off_place(values, tolerance) ? 0 : upper_median(values);
    // A search past its reach found no ring, and a neighbourhood of a few
    // searches holds no majority to outvote it: the bubble moves only where
    // most of the searches agree and a ring within the reach is among them.
    std::vector<std::int32_t> sorted(values.begin(), values.end());
    std::sort(sorted.begin(), sorted.end());
    const MedianRun run = run_around_median(sorted, tolerance);
    if (2 * run.size() <= sorted.size()) return 0;
    const auto first = sorted.begin() + static_cast<std::ptrdiff_t>(run.first);
    const auto last = sorted.begin() + static_cast<std::ptrdiff_t>(run.last) + 1;
    if (std::none_of(first, last, within_reach)) return 0;
    return sorted[sorted.size() / 2];
}

std::int32_t agreed_coordinate_in_long_field(std::span<const std::int32_t> values, std::int32_t tolerance,
                                            std::int32_t reach) {
    std::vector<std::int32_t> inside;
    for (const std::int32_t v : values)
        if (std::abs(v) < reach) inside.push_back(v);
    // Most searches of the neighbourhood ran out of room: what they agree on
    // is where they stopped, not where a ring lies.
    if (2 * inside.size() <= values.size()) return 0;
    return searches_scatter_off_place(inside, tolerance) ? 0 : upper_median(inside);
}

std::vector<PixelOffset> agreed_offsets(std::span<const Bubble> bubbles, std::span<const PixelOffset> offsets,
                                        std::int32_t tolerance, std::int32_t reach) {
    const std::size_t count = std::min(bubbles.size(), offsets.size());
    std::vector<PixelOffset> agreed(count);
    // A field of fewer rows than a neighbourhood spans (a booklet or session
    // row, a short column) has no neighbourhood whose medians outvote a
    // search dragged past its reach by ink beside it.
    std::vector<std::uint64_t> rows;
    for (std::size_t i = 0; i < count; ++i) rows.push_back(bubbles[i].row);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    const bool short_field = rows.size() < 2 * kNeighbourRows + 1;
    // The neighbourhood is the same for every bubble of a row: told once per row.
    std::map<std::uint64_t, PixelOffset> by_row;
    std::vector<std::int32_t> dx;
    std::vector<std::int32_t> dy;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t row = bubbles[i].row;
        auto known = by_row.find(row);
        if (known == by_row.end()) {
            dx.clear();
            dy.clear();
            for (std::size_t j = 0; j < count; ++j) {
                const std::uint64_t other = bubbles[j].row;
                if ((row > other ? row - other : other - row) > kNeighbourRows) continue;
                dx.push_back(offsets[j].dx);
                dy.push_back(offsets[j].dy);
            }
            const auto coordinate = [&](std::span<const std::int32_t> values) {
                return short_field ? agreed_coordinate(values, tolerance, reach)
                                   : agreed_coordinate_in_long_field(values, tolerance, reach);
            };
            known = by_row.emplace(row, PixelOffset{coordinate(dx), coordinate(dy)}).first;
        }
        agreed[i] = known->second;
    }
    return agreed;
}

namespace {

// Where the bubbles of one field land on the page: the position the mark map
// predicts and the offset of the best ring around it, in the field's order,
// and whether the placement is too unsure for its marks to be read as values.
struct FieldPlacement {
    std::vector<PointF> predicted;
    std::vector<PixelOffset> found;
    bool unsure = false;
};

// The cell of every bubble of every field, in template order, numbered from
// 0 within its field in the order of the cells' indices.
std::vector<std::vector<std::uint32_t>> dense_cells(const Template& tmpl) {
    std::vector<std::vector<std::uint32_t>> cells(tmpl.fields.size());
    for (std::size_t f = 0; f < tmpl.fields.size(); ++f) {
        const Field& field = tmpl.fields[f];
        std::vector<std::uint64_t> indices;
        for (const Bubble& bubble : field.bubbles) indices.push_back(cell_of(field, bubble));
        std::vector<std::uint64_t> distinct = indices;
        std::sort(distinct.begin(), distinct.end());
        distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
        for (const std::uint64_t index : indices)
            cells[f].push_back(static_cast<std::uint32_t>(
                std::lower_bound(distinct.begin(), distinct.end(), index) - distinct.begin()));
    }
    return cells;
}

// The placement of every field's bubbles, in template order.
std::vector<FieldPlacement> place_bubbles(const Template& tmpl, const MarkMap& map, const ByteMap& ink,
                                          const ReadingGeometry& geometry,
                                          std::span<const std::vector<std::uint32_t>> cells) {
    std::vector<FieldPlacement> placements(tmpl.fields.size());
    struct Pending {
        std::int32_t row;  // the rounded y the search starts from
        std::size_t field;
        std::size_t bubble;
    };
    std::vector<Pending> pending;
    for (std::size_t f = 0; f < tmpl.fields.size(); ++f) {
        const Field& field = tmpl.fields[f];
        FieldPlacement& placement = placements[f];
        placement.predicted.reserve(field.bubbles.size());
        placement.found.assign(field.bubbles.size(), PixelOffset{});
        for (std::size_t i = 0; i < field.bubbles.size(); ++i) {
            const PointF p = map_point(map, field.bubbles[i].x, field.bubbles[i].y);
            placement.predicted.push_back(p);
            pending.push_back({round_to<std::int32_t>(p.y), f, i});
        }
    }
    if (pending.empty()) return placements;
    std::vector<std::span<const PointF>> predicted;
    for (const FieldPlacement& placement : placements) predicted.emplace_back(placement.predicted);
    const std::vector<std::span<const std::uint32_t>> cell_spans(cells.begin(), cells.end());
    const FieldMoves moves = follow_fields(predicted, cell_spans, map, ink, geometry.radius);
    for (std::size_t f = 0; f < placements.size(); ++f) {
        placements[f].unsure = moves.unsure[f];
        if (moves.by_fills[f]) {
            for (PointF& p : placements[f].predicted) p = {p.x + moves.fills_model.move(p), p.y + moves.fills_along.move(p)};
            continue;
        }
        // The tilt is taken where the marks put each bubble, before the move.
        if (moves.tilt[f].per_pixel != 0.0f)
            for (PointF& p : placements[f].predicted) p.x += moves.tilt[f].move(p);
        if (moves.across[f] != 0)
            for (PointF& p : placements[f].predicted) p.x += static_cast<float>(moves.across[f]);
    }
    // A field whose rings are not seen stays where the timing marks put it:
    // a search of its bubbles would find pencil, not rings.
    std::erase_if(pending, [&](const Pending& p) { return !moves.ringed[p.field]; });

    // Searched from the top of the page down, so that consecutive searches
    // read rows of the ink map that are still in the processor's cache; each
    // search's result does not depend on the order. One search, with one
    // scratch, serves every bubble of the sheet.
    std::stable_sort(pending.begin(), pending.end(), [](const Pending& a, const Pending& b) { return a.row < b.row; });
    const RingWindow search(ring_offsets(geometry.radius), geometry.half_width);
    std::vector<PointF> points;
    points.reserve(pending.size());
    for (const Pending& p : pending) points.push_back(placements[p.field].predicted[p.bubble]);
    std::vector<PixelOffset> found(pending.size());
    search.search_along_rows(ink, points, found);
    for (std::size_t k = 0; k < pending.size(); ++k) placements[pending[k].field].found[pending[k].bubble] = found[k];
    return placements;
}

// The refined centre of every bubble of a field, in the field's order: the
// predicted centre moved by the smoothed search offset, where the searches
// around it did not go astray (agreed_offsets).
std::vector<PointF> refined_centres(const Field& field, const FieldPlacement& placement, const ReadingGeometry& geometry) {
    const std::int32_t tolerance =
        std::max(kLeastSearchTolerance, round_to<std::int32_t>(kSearchToleranceShare * geometry.radius));
    const std::vector<PixelOffset> smoothed = agreed_offsets(field.bubbles, placement.found, tolerance, geometry.half_width);
    std::vector<PointF> centres(field.bubbles.size());
    for (std::size_t i = 0; i < centres.size(); ++i) {
        centres[i] = {placement.predicted[i].x + static_cast<float>(smoothed[i].dx),
                      placement.predicted[i].y + static_cast<float>(smoothed[i].dy)};
    }
    return centres;
}

}  // namespace

// ---------------------------------------------------------------------------
// The sheet.

namespace {

// Whole milliseconds since `start`; 0 if the clock went backwards.
std::uint64_t millis_since(std::chrono::steady_clock::time_point start) {
    const auto elapsed = std::chrono::steady_clock::now() - start;
    if (elapsed.count() < 0) return 0;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

// The ring of a package's bubble on a page that alignment accepts is always built.
static_assert(kMaxBubbleRadius * kMaxMapScale <= kMaxRingRadius);

}  // namespace

ReadingGeometry reading_geometry(float template_radius, float scale) {
    // Largest distance (reference pixels) that a printed bubble may lie from
    // its predicted centre and still be found by the ring search.
    constexpr float kSearchReach = 14.0f;

    ReadingGeometry geometry;
    geometry.radius = template_radius * scale;
    geometry.half_width = round_to<std::int32_t>(kSearchReach * scale);
    geometry.disc_radius = kMeasuredDiscShare * geometry.radius;
    return geometry;
}

Result<SheetRead> read_fields(const PreparedScan& scan, const Template& tmpl) {
    Result<AlignedSheet> read = read_aligned(scan, tmpl, std::nullopt);
    if (!read) return std::move(read).error();
    return std::move(read->sheet);
}

Result<AlignedSheet> read_aligned(const PreparedScan& scan, const Template& tmpl, std::optional<MarkMap> known) {
    const auto start = std::chrono::steady_clock::now();
    if (Status readable = check_readable(tmpl); !readable) return std::move(readable).error();

    if (!known) {
        Result<MarkMap> aligned = align_marks(scan, tmpl);
        if (!aligned) return std::move(aligned).error();
        known = std::move(aligned).value();
    }
    // A column that lost marks beyond both its ends pairs neither end
    // certainly; the split of those marks that the page confirms places
    // every field on its print, and a page without one stays flagged whole.
    if (!certain_pairing(*known, scan.timing))
        if (std::optional<MarkMap> split = placed_on_confirmed_split(scan, tmpl)) known = std::move(split);
    const MarkMap& map = *known;
    const ReadingGeometry geometry = reading_geometry(tmpl.radius, map.s);

    SheetRead sheet;
    sheet.marks_found = scan.timing.marks.size();
    sheet.marks_expected = tmpl.marks.size();
    sheet.marks_matched = map.pairs.size();
    sheet.width = scan.rgb.width;
    sheet.height = scan.rgb.height;
    sheet.fields.reserve(tmpl.fields.size());

    const std::vector<std::vector<std::uint32_t>> cells = dense_cells(tmpl);
    std::vector<FieldPlacement> placements = place_bubbles(tmpl, map, scan.ink, geometry, cells);
    for (std::size_t f = 0; f < tmpl.fields.size(); ++f) {
        const Field& field = tmpl.fields[f];
        const std::vector<PointF> centres = refined_centres(field, placements[f], geometry);
        // However the field was placed, its pencil lies on its own bubbles.
        if (!placements[f].unsure && placement_off_its_fills(centres, cells[f], scan.ink, geometry.radius))
            placements[f].unsure = true;
        FieldRead read;
        read.name = field.name;
        read.kind = field.kind;
        read.bubbles = measure_field(field, centres, scan.rgb, geometry);
        sheet.fields.push_back(std::move(read));
    }
    subtract_empty_ring_rise(tmpl, sheet.fields);

    std::vector<float> all_scores;
    for (const FieldRead& read : sheet.fields)
        for (const BubbleRead& bubble : read.bubbles) all_scores.push_back(bubble.score);
    sheet.threshold = sheet_threshold(all_scores);
    const bool certain = certain_pairing(map, scan.timing);
    const MarkJudge judge(geometry.radius, scan.rgb.width);
    const EmptyScores empty = empty_scores(all_scores, sheet.threshold);
    const LetterGrid grid(geometry.radius);
    for (std::size_t f = 0; f < tmpl.fields.size(); ++f) {
        FieldRead& read = sheet.fields[f];
        read.cells =
            field_cells(tmpl.fields[f], read.bubbles, scan.rgb, judge, grid, sheet.threshold, empty, geometry.radius,
                        {tmpl.fields, sheet.fields, f});
        if (!certain || placements[f].unsure) flag_for_review(read.cells);
    }
    sheet.millis = millis_since(start);
    return AlignedSheet{std::move(known).value(), std::move(sheet)};
}

}  // namespace kavrin::omr

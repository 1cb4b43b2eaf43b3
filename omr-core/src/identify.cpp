// Form identification. A form the user chose is taken as it is. Otherwise
// every installed form is aligned to the page and scored: the fraction r of
// marks matched weighs twice, and the alignment values of a sample of its
// bubbles (those whose outline can be told from blank paper beside it) give
// q, a low quantile, so that a form whose outlines fit only in
// places scores low. The best score wins; it is confident only when it is high
// and clearly ahead of the next. A candidate certain to trail the best so far
// by that lead is left unfinished: it changes neither the choice nor its
// confidence, so the outcome is that of scoring every candidate in full.
//
// Rings fade on a light copy while the solid timing marks stay. When the rings
// give no confident answer, the page's timing column decides if it pairs one
// installed form's marks whole, at the scale of the page's width, and no other
// installed form has a column of a pitch alike (a column with an end mark lost
// or an extra bar would then fit that form as well). Forms whose columns share
// a pitch are told by the page's column when it shows itself whole (column
// signature): its count of marks and where it begins are one form's alone, and
// no other form's column could look so with marks lost beyond an end the page
// leaves unseen. Only rings faded for every form leave the choice to the
// column: a well printed sheet of a form not installed may share an installed
// form's column.

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>
#include <span>
#include <utility>

#include "common/f32.hpp"
#include "omr/column_signature.hpp"
#include "omr/field_moves.hpp"
#include "omr/fills_on_grid.hpp"
#include "omr/identify.hpp"
#include "omr/lost_marks_split.hpp"
#include "omr/printed_bubbles.hpp"

namespace kavrin::omr {

namespace {

// Bubbles sampled per form are kept near this count (one in every this many per step).
constexpr std::size_t kSampleBubbles = 150;

// q is taken at this fraction (tenths) of the sorted alignment values: most
// bubbles must fit, a few smudged or covered outlines may not.
constexpr std::size_t kQuantileTenths = 3;

// A map from the fallback hypothesis, or any pairing that is not certain, is
// doubtful; its score counts a quarter.
constexpr float kFallbackWeight = 0.25f;

// Scores are compared at one decimal.
constexpr float kScoreScale = 10.0f;

// The lowest score that identifies a form confidently.
constexpr float kConfidentScore = 12.0f;

// The lead over the second best form that a confident choice needs.
constexpr float kConfidentLead = 6.0f;

// A page's timing column is a form's when its span, against the page's width,
// is the form's to within this share: scanners hold their scale along the
// feed to a percent or so, while the installed columns that differ in pitch
// at all differ by 4.5 % and more.
constexpr float kColumnScaleTolerance = 0.02f;

// Rings that score under this for every form, the column's own included,
// have faded: a light copy's score under 2. A sheet of a form not installed
// that shares an installed form's column shows its rings, and they score
// above this even where they lie half a pitch from the installed form's:
// such a page must stay unconfident, so only faded rings leave the form to
// the column.
constexpr float kRingsFadedScore = 3.0f;

// A page shows printed rings, faded for no form but missed by the column's
// own, when this many hollow rings of bubble size stand on it (or half the
// form's bubbles, for a form of few): a faded copy shows none to two, from
// letters written by hand, a printed sheet tens to hundreds.
constexpr std::size_t kPrintedRingsSeen = 10;

// A ring whose centre lies within this many bubble radii of one of the
// column's form's bubbles, as its mark map places them, is that form's own
// (a faint trace of its outline, or a crossed-out fill in it, which a faded
// copy at 150 dpi shows a dozen of): only rings elsewhere show another form.
// A form sharing the column with its bubbles half a pitch away puts them 1.7
// radii off.
constexpr float kOwnRingReach = 0.8f;

// Marks inside a column that a copier's drum may wear below detection, as
// many as a page's column may lack and still be counted whole: a worn copy
// loses one to three; more leave too little of the column to be sure of.
constexpr std::size_t kMostWornInside = 3;

// Rings that score from kRingsFadedScore up to this on a light copy of one
// generation are a faint trace: seen, but far from a confident score.
// The column may still tell the form when that trace lies on the column's
// own form's grid (see rings_line_up).
constexpr float kFaintRingsScore = 8.0f;

// Faint rings lie on a form's grid when they score at least this many times
// as high as its bubbles moved half a mark pitch along the column, and this
// much higher: every row of bubbles then lies between the printed rows, so
// that a form's own faint rings score near nothing there, while rings of
// another form that miss the grid score alike on both.
constexpr float kGridScoreFactor = 2.0f;
constexpr float kGridScoreLead = 2.0f;

// A mark map scales the page across as the column shows it along. A copier's
// feed stretches a copy along one axis by up to 1.5 % more than across it,
// and a scanner's scales across and along its feed differ by half a percent:
// rings seen faintly may lie off their mapped places by up to 2 % of their
// distance from the column, 40 reference pixels on the far side of a sheet,
// twice a ring's radius. They are looked for at scales across this far either
// side of the map's, in steps that bring every ring within 0.25 % of its
// distance (5 reference pixels, a quarter of a radius) of one tried.
constexpr float kMostAcrossScaleDifference = 0.02f;
constexpr float kAcrossScaleStep = 0.005f;

std::size_t bubble_count(const Template& tmpl) {
    std::size_t count = 0;
    for (const Field& field : tmpl.fields) count += field.bubbles.size();
    return count;
}

}  // namespace

std::uint32_t identification_step(const Template& tmpl) {
    return static_cast<std::uint32_t>(std::min<std::size_t>(bubble_count(tmpl) / kSampleBubbles, std::numeric_limits<std::uint32_t>::max()));
}

namespace {

// The position of q among the sorted alignment values of a sample of `count`.
std::size_t quantile_index(std::size_t count) { return kQuantileTenths * count / 10; }

// The score for quantile q: every operation is monotone in q (r and f are not
// negative), so it never falls as q grows.
float score_at_quantile(float q, std::size_t pairs, std::size_t page_marks, std::size_t template_marks,
                        bool fallback) {
    const std::size_t marks = std::max({page_marks, template_marks, std::size_t{1}});
    const float r = static_cast<float>(pairs) / static_cast<float>(marks);
    const float f = fallback ? kFallbackWeight : 1.0f;
    return round_half_away(r * (q * r) * f * kScoreScale) / kScoreScale;
}

}  // namespace

float form_score(std::vector<float> values, std::size_t pairs, std::size_t page_marks, std::size_t template_marks,
                 bool fallback) {
    std::stable_sort(values.begin(), values.end());
    return score_at_quantile(values[quantile_index(values.size())], pairs, page_marks, template_marks, fallback);
}

namespace {

// No alignment value exceeds this (the mean ink of a ring when its blank-paper probes hold none).
constexpr float kHighestAlignmentValue = 255.0f;

// Values taken from every form before any form is finished: enough to tell a
// form whose outlines fit from one whose do not, so that the likely form is
// finished first and the others can stop early.
constexpr std::size_t kLeadValues = 24;

// The alignment value compares a bubble's outline with four rings moved
// diagonally onto blank paper. On a dense grid (the program's own sheets set
// rings 44 to 58 reference pixels apart) those moved rings fall on the
// neighbouring outlines and the printed letters, the value sinks to nothing
// and the right form is never identified with confidence, least of all at
// 150 dpi. So only the moved rings that clear every other ring of the
// template count, and only bubbles with at least one such ring are sampled:
// the edges of every grid. Where all four clear (sparse forms) the value is
// the alignment value itself.

// Room (reference pixels) kept between a moved ring and any other ring.
constexpr float kProbeClearance = 2.0f;
// Distance of the moved rings along each axis, in bubble radii, as in the alignment value.
constexpr float kProbeReach = 1.25f;

constexpr std::array<std::array<float, 2>, 4> kProbeDirections = {{{1, 1}, {-1, 1}, {1, -1}, {-1, -1}}};

// A bubble whose value is sampled, and which of its moved rings count.
struct SampledBubble {
    const Bubble* bubble;
    std::size_t field;  // the field's index in the template
    std::array<bool, 4> clear;
};

// Grids of more than this many cells a side are coarsened: bubbles spread over
// a far larger area than their size would otherwise take memory by area.
constexpr double kMostGridSide = 256.0;

// The template's bubbles in square cells at least the clearance wide, so that
// every bubble within the clearance of a point lies in the point's cell or one
// of the eight around it. Kept as one list ordered by cell with each cell's
// start, so building and asking take no allocation per bubble.
class BubbleGrid {
public:
    BubbleGrid(std::span<const Bubble* const> bubbles, float clearance) : clearance_(clearance) {
        if (bubbles.empty()) return;
        double left = bubbles.front()->x, right = left, top = bubbles.front()->y, bottom = top;
        for (const Bubble* b : bubbles) {
            left = std::min<double>(left, b->x);
            right = std::max<double>(right, b->x);
            top = std::min<double>(top, b->y);
            bottom = std::max<double>(bottom, b->y);
        }
        cell_ = std::max({static_cast<double>(clearance), 1.0, (right - left) / kMostGridSide,
                          (bottom - top) / kMostGridSide});
        left_ = left;
        top_ = top;
        columns_ = static_cast<std::int64_t>((right - left) / cell_) + 1;
        rows_ = static_cast<std::int64_t>((bottom - top) / cell_) + 1;
        starts_.assign(static_cast<std::size_t>(columns_ * rows_) + 1, 0);
        for (const Bubble* b : bubbles) ++starts_[cell_at(b->x, b->y) + 1];
        std::partial_sum(starts_.begin(), starts_.end(), starts_.begin());
        members_.resize(bubbles.size());
        std::vector<std::uint32_t> next(starts_.begin(), starts_.end() - 1);
        for (const Bubble* b : bubbles) members_[next[cell_at(b->x, b->y)]++] = b;
    }

    // Whether no bubble but `own` lies closer to (x, y) than the clearance.
    bool clear_of_others(const Bubble* own, float x, float y) const {
        const std::int64_t column = index_near(x, left_, columns_);
        const std::int64_t row = index_near(y, top_, rows_);
        const double reach = static_cast<double>(clearance_) * clearance_;
        for (std::int64_t r = std::max<std::int64_t>(row - 1, 0); r <= std::min(row + 1, rows_ - 1); ++r)
            for (std::int64_t c = std::max<std::int64_t>(column - 1, 0); c <= std::min(column + 1, columns_ - 1); ++c) {
                const auto cell = static_cast<std::size_t>(r * columns_ + c);
                for (std::uint32_t k = starts_[cell]; k < starts_[cell + 1]; ++k) {
                    const Bubble* other = members_[k];
                    const double dx = other->x - x;
                    const double dy = other->y - y;
                    if (other != own && dx * dx + dy * dy < reach) return false;
                }
            }
        return true;
    }

private:
    // The cell index of a coordinate along one axis; far outside the grid it
    // is held just beyond it, where no neighbouring cell lies inside.
    std::int64_t index_near(float v, double origin, std::int64_t count) const {
        const double index = std::floor((v - origin) / cell_);
        return static_cast<std::int64_t>(std::clamp(index, -2.0, static_cast<double>(count + 1)));
    }

    std::size_t cell_at(float x, float y) const {
        const auto column = std::min(static_cast<std::int64_t>((x - left_) / cell_), columns_ - 1);
        const auto row = std::min(static_cast<std::int64_t>((y - top_) / cell_), rows_ - 1);
        return static_cast<std::size_t>(row * columns_ + column);
    }

    float clearance_;
    double cell_ = 1.0;
    double left_ = 0.0;
    double top_ = 0.0;
    std::int64_t columns_ = 0;
    std::int64_t rows_ = 0;
    std::vector<std::uint32_t> starts_;
    std::vector<const Bubble*> members_;
};

// The bubbles with at least one clear moved ring, in template order, every
// step-th of them so that about kSampleBubbles remain.
std::vector<SampledBubble> sampled_bubbles(const Template& tmpl) {
    std::vector<const Bubble*> placed;
    std::vector<std::size_t> field_of;
    for (std::size_t f = 0; f < tmpl.fields.size(); ++f)
        for (const Bubble& bubble : tmpl.fields[f].bubbles)
            if (std::isfinite(bubble.x) && std::isfinite(bubble.y)) {
                placed.push_back(&bubble);
                field_of.push_back(f);
            }
    const float reach = kProbeReach * tmpl.radius;
    const BubbleGrid grid(placed, 2.0f * tmpl.radius + kProbeClearance);
    std::vector<SampledBubble> eligible;
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const Bubble* b = placed[i];
        SampledBubble sampled{b, field_of[i], {}};
        bool any = false;
        for (std::size_t k = 0; k < kProbeDirections.size(); ++k) {
            sampled.clear[k] =
                grid.clear_of_others(b, b->x + kProbeDirections[k][0] * reach, b->y + kProbeDirections[k][1] * reach);
            any = any || sampled.clear[k];
        }
        if (any) eligible.push_back(sampled);
    }
    const std::size_t step = std::max<std::size_t>(1, eligible.size() / kSampleBubbles);  // as identification_step
    std::vector<SampledBubble> sample;
    for (std::size_t i = 0; i < eligible.size(); i += step) sample.push_back(eligible[i]);
    return sample;
}

// The sample depends on the template alone, while every installed form is
// scored on every page: each package's sample is made once and kept while the
// package lives. A package behind a handle never changes. The key holds no
// package alive (a weak owner keeps only its count, so no later package can
// take its place), and entries of packages gone are dropped as others arrive.
class SampleMemo {
public:
    std::shared_ptr<const std::vector<SampledBubble>> of(const FormPackageHandle& form) {
        const Key key{form, form.get()};
        {
            const std::lock_guard lock(mutex_);
            if (const auto found = samples_.find(key); found != samples_.end()) return found->second;
        }
        auto made = std::make_shared<const std::vector<SampledBubble>>(sampled_bubbles(form->template_));
        const std::lock_guard lock(mutex_);
        std::erase_if(samples_, [](const auto& entry) { return entry.first.owner.expired(); });
        samples_.emplace(key, made);
        return made;
    }

private:
    struct Key {
        std::weak_ptr<const FormPackage> owner;
        const FormPackage* package;  // a handle may alias a package within a larger object
    };
    struct KeyOrder {
        bool operator()(const Key& a, const Key& b) const {
            if (a.owner.owner_before(b.owner)) return true;
            if (b.owner.owner_before(a.owner)) return false;
            return std::less<const FormPackage*>{}(a.package, b.package);
        }
    };
    std::mutex mutex_;
    std::map<Key, std::shared_ptr<const std::vector<SampledBubble>>, KeyOrder> samples_;
};

std::shared_ptr<const std::vector<SampledBubble>> package_sample(const FormPackageHandle& form) {
    // Never destroyed: a session the quit stopped waiting for may still be
    // identifying a page while the program's statics go.
    static SampleMemo* const memo = new SampleMemo;
    return memo->of(form);
}

// The outline's mean ring ink at its best place near the mapped bubble (moved
// across with its field, when fields are followed) less the mean ink of its
// clear moved rings.
float clear_alignment_value(const AlignmentContext& context, const SampledBubble& sampled,
                            std::span<const std::int32_t> field_moves) {
    if (context.ring.empty()) return 0.0f;
    const ByteMap& ink = context.scan.ink;
    PointF mapped = map_point(context.map, sampled.bubble->x, sampled.bubble->y);
    if (sampled.field < field_moves.size()) mapped.x += static_cast<float>(field_moves[sampled.field]);
    const RingMatch centre = context.search.best_centre(ink, mapped.x, mapped.y);
    const float count = static_cast<float>(context.ring.size());
    float paper = 0.0f;
    float probes = 0.0f;
    for (std::size_t k = 0; k < kProbeDirections.size(); ++k) {
        if (!sampled.clear[k]) continue;
        const std::int32_t x = add_saturating(centre.cx, static_cast<std::int32_t>(kProbeDirections[k][0]) * context.diagonal);
        const std::int32_t y = add_saturating(centre.cy, static_cast<std::int32_t>(kProbeDirections[k][1]) * context.diagonal);
        paper += static_cast<float>(context.search.sum(ink, x, y)) / count;
        probes += 1.0f;
    }
    return static_cast<float>(centre.sum) / count - paper / probes;
}

// Hands the values of the sample from its `first` one on to `take` until it returns false.
void visit_clear_values(const PreparedScan& page, const Template& tmpl, const MarkMap& map,
                        std::span<const std::int32_t> field_moves, const std::vector<SampledBubble>& sample,
                        std::size_t first, const std::function<bool(float)>& take) {
    const AlignmentContext context = make_alignment_context(page, tmpl, map);
    for (std::size_t i = first; i < sample.size(); ++i)
        if (!take(clear_alignment_value(context, sample[i], field_moves))) return;
}

// A form's scoring under way: its alignment and the values taken so far.
struct Scoring {
    std::optional<MarkMap> map;  // none when the alignment failed
    std::vector<std::int32_t> field_moves;  // none when fields are not followed
    std::shared_ptr<const std::vector<SampledBubble>> sample;
    std::vector<float> values;
    std::size_t count = 0;  // values of the whole sample
};

// A candidate's score with the alignment it was scored on, or the finding that
// its score trails the best score so far by a confident lead at least (then
// neither is kept).
struct Candidate {
    float score = 0.0f;
    std::optional<MarkMap> map;
    bool trails = false;
};

// Whether a score of at most `bound` lies a confident lead below `best`. The
// difference only grows as best grows or the score falls, so this stays true
// for the final best and the candidate's final score.
bool trails_by_confident_lead(float best, float bound) { return best - bound >= kConfidentLead; }

// The move across of every field of the form on this page (as reading moves them).
std::vector<std::int32_t> followed_field_moves(const PreparedScan& page, const Template& tmpl, const MarkMap& map) {
    std::vector<std::vector<PointF>> mapped(tmpl.fields.size());
    for (std::size_t f = 0; f < tmpl.fields.size(); ++f)
        for (const Bubble& bubble : tmpl.fields[f].bubbles) mapped[f].push_back(map_point(map, bubble.x, bubble.y));
    const std::vector<std::span<const PointF>> fields(mapped.begin(), mapped.end());
    return field_moves_across(fields, map, page.ink, tmpl.radius * map.s);
}

// Aligns the form and takes the first `lead` values of its sample.
Scoring start_scoring(const PreparedScan& page, const Template& tmpl,
                      std::shared_ptr<const std::vector<SampledBubble>> sample, std::size_t lead,
                      ScoredFields fields) {
    Scoring scoring;
    Result<MarkMap> map = align_marks(page, tmpl);
    if (!map) return scoring;
    scoring.map = std::move(map).value();
    if (fields == ScoredFields::Followed) scoring.field_moves = followed_field_moves(page, tmpl, *scoring.map);
    scoring.sample = std::move(sample);
    scoring.count = scoring.sample->size();
    scoring.values.reserve(scoring.count);
    if (lead == 0) return scoring;
    visit_clear_values(page, tmpl, *scoring.map, scoring.field_moves, *scoring.sample, 0, [&](float value) {
        scoring.values.push_back(value);
        return scoring.values.size() < lead;
    });
    return scoring;
}

// Takes the rest of the values; given the best score so far, stops as soon as
// the score is certain to trail it by a confident lead. q is the (k + 1)-th
// smallest of all the sample's values, so it is at most the (k + 1)-th smallest
// of the values taken so far; the score at that bound bounds the score.
Candidate finish_scoring(const PreparedScan& page, const Template& tmpl, Scoring scoring, std::optional<float> best) {
    if (!scoring.map) return {};
    if (scoring.count == 0) return {0.0f, std::move(scoring.map)};
    const MarkMap& map = *scoring.map;
    // A pairing that is not certain weighs as a fallback map does.
    const bool doubtful_map = !certain_pairing(map, page.timing);
    const auto score_at = [&](float q) {
        return score_at_quantile(q, map.pairs.size(), page.timing.marks.size(), tmpl.marks.size(), doubtful_map);
    };
    if (best && trails_by_confident_lead(*best, score_at(kHighestAlignmentValue))) return {0.0f, std::nullopt, true};

    std::vector<float>& values = scoring.values;
    // The smallest k + 1 values taken so far, as a max-heap: its top bounds q.
    const std::size_t kept = quantile_index(scoring.count) + 1;
    std::vector<float> smallest;
    smallest.reserve(kept);
    const auto trails = [&](float value) {
        if (smallest.size() < kept) {
            smallest.push_back(value);
            std::push_heap(smallest.begin(), smallest.end());
        } else if (value < smallest.front()) {
            std::pop_heap(smallest.begin(), smallest.end());
            smallest.back() = value;
            std::push_heap(smallest.begin(), smallest.end());
        }
        return smallest.size() == kept && trails_by_confident_lead(*best, score_at(smallest.front()));
    };
    bool trailing = false;
    if (best) {
        for (float value : values) trailing = trails(value);
    }
    if (!trailing && values.size() < scoring.count) {
        visit_clear_values(page, tmpl, map, scoring.field_moves, *scoring.sample, values.size(), [&](float value) {
            values.push_back(value);
            trailing = best && trails(value);
            return !trailing;
        });
    }
    if (trailing) return {0.0f, std::nullopt, true};
    return {form_score(std::move(values), map.pairs.size(), page.timing.marks.size(), tmpl.marks.size(),
                       doubtful_map),
            std::move(scoring.map)};
}

// The mean of the values taken so far: how well the form's first outlines fit.
float lead_fit(const Scoring& scoring) {
    if (scoring.values.empty()) return -kHighestAlignmentValue;
    float sum = 0.0f;
    for (float value : scoring.values) sum += value;
    return sum / static_cast<float>(scoring.values.size());
}

}  // namespace

float score_form(const PreparedScan& page, const Template& tmpl, ScoredFields fields) {
    auto sample = std::make_shared<const std::vector<SampledBubble>>(sampled_bubbles(tmpl));
    return finish_scoring(page, tmpl, start_scoring(page, tmpl, std::move(sample), 0, fields), std::nullopt).score;
}

float score_moved(const PreparedScan& page, const Template& tmpl, float dx, float dy, ScoredFields fields) {
    Template moved = tmpl;
    for (Field& field : moved.fields)
        for (Bubble& bubble : field.bubbles) {
            bubble.x += dx;
            bubble.y += dy;
        }
    return score_form(page, moved, fields);
}

float score_off_grid(const PreparedScan& page, const Template& tmpl, ScoredFields fields) {
    return score_moved(page, tmpl, 0.0f, template_mark_pitch(tmpl) / 2.0f, fields);
}

bool rings_centred_on_grid(const PreparedScan& page, const Template& tmpl, float on_grid, ScoredFields fields) {
    const float r = tmpl.radius;
    const std::array<std::array<float, 2>, 4> moves = {{{r, 0.0f}, {-r, 0.0f}, {0.0f, r}, {0.0f, -r}}};
    return std::none_of(moves.begin(), moves.end(),
                        [&](const auto& move) { return score_moved(page, tmpl, move[0], move[1], fields) > on_grid; });
}

bool rings_line_up(float on_grid, float off_grid) {
    return on_grid >= kGridScoreFactor * off_grid && on_grid - off_grid >= kGridScoreLead;
}

bool identification_confident(float best, float second) {
    return best >= kConfidentScore && best - second >= kConfidentLead;
}

std::vector<float> across_scales() {
    std::vector<float> scales;
    const auto steps = static_cast<int>(std::lround(kMostAcrossScaleDifference / kAcrossScaleStep));
    for (int k = -steps; k <= steps; ++k) scales.push_back(1.0f + static_cast<float>(k) * kAcrossScaleStep);
    return scales;
}

float score_scaled_across(const PreparedScan& page, const Template& tmpl, float scale, ScoredFields fields) {
    if (tmpl.marks.empty()) return score_form(page, tmpl, fields);
    float column = 0.0f;
    for (const Mark& mark : tmpl.marks) column += mark.x;
    column /= static_cast<float>(tmpl.marks.size());
    Template scaled = tmpl;
    for (Field& field : scaled.fields)
        for (Bubble& bubble : field.bubbles) bubble.x = column + (bubble.x - column) * scale;
    return score_form(page, scaled, fields);
}

std::optional<std::size_t> confident_choice(std::span<const float> scores) {
    if (scores.empty()) return std::nullopt;
    const auto best = static_cast<std::size_t>(std::max_element(scores.begin(), scores.end()) - scores.begin());
    float second = 0.0f;
    for (std::size_t i = 0; i < scores.size(); ++i)
        if (i != best) second = std::max(second, scores[i]);
    if (!identification_confident(scores[best], second)) return std::nullopt;
    return best;
}

namespace {

// How the page's timing column pairs a form's: every mark certainly but a
// few inside the column worn away (paired_whole_but_worn); so and at the
// sheet's scale on the page (sheet_scale: its pitch then tells the form); or
// every mark but the first or the last, which faded below detection where
// the map puts it.
struct ColumnPairing {
    bool whole = false;
    bool at_scale = false;
    bool end_faded_at_scale = false;
};

// Whether the map pairs every mark of the template's column certainly.
bool paired_whole(const MarkMap& map, const Template& tmpl, const TimingColumn& timing) {
    return map.pairs.size() == tmpl.marks.size() && certain_pairing(map, timing);
}

// The scale of the form's sheet on the page, page pixels per reference
// pixel: the page's width against the template's (the map's g), or the
// width of the sheet a page cut at its side shows (sheet_width) against it:
// a cut of 4 % of the width would otherwise put every column 4 % off its
// form's pitch, some of them onto another form's.
float sheet_scale(const MarkMap& map, const Template& tmpl, const PreparedScan& page) {
    const float width = sheet_width(page.rgb.width, page.rgb.height);
    if (width == static_cast<float>(page.rgb.width) || tmpl.ref_width == 0) return map.g;
    return width / static_cast<float>(tmpl.ref_width);
}

// Whether the map's scale along the column is the sheet's scale on the page
// (sheet_scale) to within what a scanner holds.
bool at_sheet_scale(const MarkMap& map, const Template& tmpl, const PreparedScan& page) {
    const float sheet = sheet_scale(map, tmpl, page);
    return sheet > 0.0f && std::fabs(map.s / sheet - 1.0f) <= kColumnScaleTolerance;
}

// Whether the map pairs every mark of the template's column but its first
// or its last, certainly and at the sheet's scale on the page, and the page
// shows a mark faded below detection where the map puts the one unpaired.
bool fits_with_an_end_faded(const MarkMap& map, const Template& tmpl, const PreparedScan& page) {
    const std::size_t count = tmpl.marks.size();
    if (count < 3 || map.pairs.size() + 1 != count || !certain_pairing(map, page.timing) || !(map.g > 0.0f) ||
        !at_sheet_scale(map, tmpl, page))
        return false;
    // The pairs keep the template's order: the one unpaired is the first when
    // the first pair is the template's second mark.
    const float reach = template_mark_pitch(tmpl) * map.g / 2.0f;
    const auto pairs_mark = [&](const MarkPair& pair, std::size_t k) {
        return std::fabs(pair.template_y - tmpl.marks[k].y * map.g) < reach;
    };
    std::optional<std::size_t> unpaired;
    if (pairs_mark(map.pairs.front(), 1) && pairs_mark(map.pairs.back(), count - 1)) unpaired = 0;
    if (pairs_mark(map.pairs.front(), 0) && pairs_mark(map.pairs.back(), count - 2)) unpaired = count - 1;
    if (!unpaired) return false;
    const Mark& faded = tmpl.marks[*unpaired];
    return shows_faded_mark(page, map_point(map, faded.x, faded.y));
}

// Whether the column fits with an end mark faded (fits_with_an_end_faded) on
// the map alignment made, or on the map that holds the page's other end to
// the template's at the ratio of the pitches: alignment, missing a mark at
// one end, may pair the columns' two ends with each other and so pair none
// of them certainly.
bool column_with_an_end_faded(const MarkMap& aligned, const Template& tmpl, const PreparedScan& page) {
    if (fits_with_an_end_faded(aligned, tmpl, page)) return true;
    const float pitch = template_mark_pitch(tmpl);
    if (tmpl.marks.size() != page.timing.marks.size() + 1 || !(pitch > 0.0f) || tmpl.ref_width == 0) return false;
    const float g = static_cast<float>(page.rgb.width) / static_cast<float>(tmpl.ref_width);
    const float ratio = page.timing.pitch / (pitch * g);
    for (const Anchor anchor : {Anchor::First, Anchor::Last}) {
        const Result<MarkMap> held = match_marks(tmpl, page.timing, page.rgb.width, anchor, ratio);
        if (held && fits_with_an_end_faded(*held, tmpl, page)) return true;
    }
    return false;
}

// Whether a mark of the page's column lies within `reach` of `y` along it.
bool holds_page_mark(const PreparedScan& page, float y, float reach) {
    return std::any_of(page.timing.marks.begin(), page.timing.marks.end(),
                       [&](const MarkBox& mark) { return std::fabs(mark.centre().y - y) < reach; });
}

// Whether the map pairs every mark of the template's column certainly but
// for a few inside it that a copier's drum wore away: the template's first
// and last marks are paired, and where the map puts each one unpaired no
// mark of the page lies. Whether a trace of it shows there does not matter:
// every installed column is evenly spaced, so the place of a mark gone
// between paired marks is the form's as much as a faded trace there would
// be, and a drum (or a stripe a scanner drops) takes a mark whole as often
// as it fades it.
bool paired_whole_but_worn(const MarkMap& map, const Template& tmpl, const PreparedScan& page) {
    const std::size_t count = tmpl.marks.size();
    if (!certain_pairing(map, page.timing) || map.pairs.size() > count) return false;
    if (map.pairs.size() == count) return true;
    if (count - map.pairs.size() > kMostWornInside || !(map.g > 0.0f)) return false;
    // The pairs keep the template's order; a pair is a mark's when it lies
    // within half a pitch of it.
    const float reach = template_mark_pitch(tmpl) * map.g / 2.0f;
    std::size_t paired = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const Mark& mark = tmpl.marks[k];
        if (paired < map.pairs.size() && std::fabs(map.pairs[paired].template_y - mark.y * map.g) < reach) {
            ++paired;
            continue;
        }
        if (k == 0 || k + 1 == count) return false;
        const PointF place = map_point(map, mark.x, mark.y);
        if (holds_page_mark(page, place.y, page.timing.pitch / 2.0f)) return false;
    }
    return paired == map.pairs.size();
}

// Whether the map's scale along the column is its scale across to within
// what a scanner holds (the page's column spans what the template's does at
// the scale of the page's width).
bool at_page_scale(const MarkMap& map) {
    return map.g > 0.0f && std::fabs(map.s / map.g - 1.0f) <= kColumnScaleTolerance;
}

ColumnPairing column_pairing(const MarkMap& map, const Template& tmpl, const PreparedScan& page) {
    const bool whole = paired_whole_but_worn(map, tmpl, page);
    return {whole, whole && at_sheet_scale(map, tmpl, page), !whole && column_with_an_end_faded(map, tmpl, page)};
}

// The choice of the rings among the forms, with the score that made it.
struct RingChoice {
    FormIdentification identification;
    float best = 0.0f;
    std::vector<ColumnPairing> columns;  // per form: how the page's timing column pairs its
};

// The best form among `forms` (not empty) and whether it is confident.
RingChoice choose_form(const PreparedScan& page, std::span<const FormPackageHandle> forms, ScoredFields fields) {
    // A candidate whose score trails the best so far by a confident lead can
    // be neither the best nor a second that makes the choice doubtful, so its
    // scoring stops as soon as that is certain. The forms are finished in the
    // order of how well their first outlines fit, so that the likely form sets
    // the best early; the outcome does not depend on that order.
    std::vector<Scoring> started;
    started.reserve(forms.size());
    for (const FormPackageHandle& form : forms) started.push_back(start_scoring(page, form->template_, package_sample(form), kLeadValues, fields));
    std::vector<ColumnPairing> columns(forms.size());
    for (std::size_t i = 0; i < forms.size(); ++i)
        if (started[i].map) columns[i] = column_pairing(*started[i].map, forms[i]->template_, page);
    std::vector<float> fits;
    for (const Scoring& scoring : started) fits.push_back(lead_fit(scoring));
    std::vector<std::size_t> finishing(forms.size());
    std::iota(finishing.begin(), finishing.end(), std::size_t{0});
    std::stable_sort(finishing.begin(), finishing.end(), [&](std::size_t a, std::size_t b) { return fits[a] > fits[b]; });

    std::vector<Candidate> candidates(forms.size());
    std::optional<float> best_so_far;
    for (const std::size_t i : finishing) {
        candidates[i] = finish_scoring(page, forms[i]->template_, std::move(started[i]), best_so_far);
        const Candidate& scored = candidates[i];
        if (!scored.trails && (!best_so_far || scored.score > *best_so_far)) best_so_far = scored.score;
    }
    std::vector<std::size_t> ranking(forms.size());
    std::iota(ranking.begin(), ranking.end(), std::size_t{0});
    std::stable_sort(ranking.begin(), ranking.end(), [&](std::size_t a, std::size_t b) {
        if (candidates[a].trails != candidates[b].trails) return candidates[b].trails;
        return candidates[a].score > candidates[b].score;
    });
    const float best = candidates[ranking[0]].score;
    const bool second_trails = ranking.size() > 1 && candidates[ranking[1]].trails;
    const float second = ranking.size() > 1 && !second_trails ? candidates[ranking[1]].score : 0.0f;
    // When every other candidate trails, the lead is certain and only the best's height decides.
    const bool confident = second_trails ? best >= kConfidentScore : identification_confident(best, second);
    return {FormIdentification{forms[ranking[0]], confident, std::move(candidates[ranking[0]].map)}, best,
            std::move(columns)};
}

// A form's mark pitch as a share of its width, which no scan's resolution
// changes; 0 without a pitch.
float pitch_share(const Template& tmpl) {
    if (tmpl.ref_width == 0) return 0.0f;
    return template_mark_pitch(tmpl) / static_cast<float>(tmpl.ref_width);
}

}  // namespace

bool column_fits(const MarkMap& map, const Template& tmpl, const TimingColumn& timing) {
    return paired_whole(map, tmpl, timing) && at_page_scale(map);
}

bool columns_alike(const Template& a, const Template& b) {
    const float one = pitch_share(a);
    const float other = pitch_share(b);
    if (!(one > 0.0f) || !(other > 0.0f)) return true;
    return std::fabs(one / other - 1.0f) <= 2.0f * kColumnScaleTolerance;
}

namespace {

// The one form whose column fits at the page's scale (`columns` per form),
// whole or with an end mark faded, when no other fits and none is alike in
// pitch: with no other column of its pitch, a column a mark short with that
// mark's trace where it was printed is the form's own.
std::optional<std::size_t> form_of_fitting_pitch(std::span<const FormPackageHandle> forms,
                                                 const std::vector<ColumnPairing>& columns) {
    std::optional<std::size_t> fitting;
    for (std::size_t i = 0; i < forms.size(); ++i) {
        if (!columns[i].at_scale && !columns[i].end_faded_at_scale) continue;
        if (fitting) return std::nullopt;
        fitting = i;
    }
    if (!fitting) return std::nullopt;
    for (std::size_t i = 0; i < forms.size(); ++i)
        if (i != *fitting && columns_alike(forms[i]->template_, forms[*fitting]->template_)) return std::nullopt;
    return fitting;
}

// Whether the page's fills lie on the matching form's bubbles rather than on
// those of `other`, printed with the marks it has more lost beyond the
// column's open ends: the column's place cannot tell the two there, while
// the pencil lies on the printed form's bubbles. Both are placed by the
// page's column, `other` once for every end its marks may have been lost
// beyond (lost beyond both ends at once, their split is not known, and the
// fills tell nothing).
bool fills_rule_out_lost_marks(const PreparedScan& page, const TimingColumn& column, ColumnEnds ends,
                               const Template& matching, const Template& other) {
    const std::size_t lost = other.marks.size() - column.marks.size();
    if (ends.top_open && ends.bottom_open && lost > 1) return false;
    const Result<MarkMap> own = match_marks(matching, column, page.rgb.width, Anchor::First, std::nullopt);
    const float pitch = template_mark_pitch(other);
    if (!own || !(pitch > 0.0f) || other.ref_width == 0) return false;
    const float g = static_cast<float>(page.rgb.width) / static_cast<float>(other.ref_width);
    const float ratio = column.pitch / (pitch * g);
    std::vector<PlacedGrid> placed{{&matching, *own}};
    // Marks lost below leave the page's first mark the other's first; lost above, its last the other's last.
    std::vector<Anchor> anchors;
    if (ends.bottom_open) anchors.push_back(Anchor::First);
    if (ends.top_open) anchors.push_back(Anchor::Last);
    for (const Anchor anchor : anchors) {
        const Result<MarkMap> lost_map = match_marks(other, column, page.rgb.width, anchor, ratio);
        if (!lost_map) return false;
        placed.push_back({&other, *lost_map});
    }
    const std::optional<std::vector<std::size_t>> counts = fills_on_grids(page.ink, placed, across_scales());
    if (!counts) return false;
    for (std::size_t k = 1; k < counts->size(); ++k)
        if (!fills_favour(counts->front(), (*counts)[k])) return false;
    return true;
}

// Among forms whose columns the page's whole column matches alike in count
// and place (`matching`, two or more: a sheet printed small brings the
// installed columns of one count within each other's tolerances), the one
// whose bubbles the page's fills lie on, each form placed by the column:
// the printed form's grid holds every fill, another's only those that
// happen to lie on its bubbles. None when no form's grid is favoured over
// every other's (fills_favour).
std::optional<std::size_t> form_the_fills_lie_on(const PreparedScan& page, const TimingColumn& column,
                                                 std::span<const FormPackageHandle> forms,
                                                 std::span<const std::size_t> matching) {
    std::vector<PlacedGrid> placed;
    for (const std::size_t i : matching) {
        const Result<MarkMap> map = match_marks(forms[i]->template_, column, page.rgb.width, Anchor::First, std::nullopt);
        if (!map) return std::nullopt;
        placed.push_back({&forms[i]->template_, *map});
    }
    const std::optional<std::vector<std::size_t>> counts = fills_on_grids(page.ink, placed, across_scales());
    if (!counts) return std::nullopt;
    const auto most = static_cast<std::size_t>(std::max_element(counts->begin(), counts->end()) - counts->begin());
    for (std::size_t k = 0; k < counts->size(); ++k)
        if (k != most && !fills_favour((*counts)[most], (*counts)[k])) return std::nullopt;
    return matching[most];
}

// Where the page's whole column shows a count and place no form's does (a
// worn drum faded marks at both its ends below detection), the form the
// fills lie on: every form whose column could be the page's with marks lost
// beyond its ends (splits_of_lost_marks) is placed once for every split of
// those marks, every other form as alignment places it, and the form is
// told when one of its placements is favoured by the fills (fills_favour)
// over every placement of every other form. Its own placements are not
// compared: a split a mark off moves every fill onto the next row's bubble,
// and the fills tell the form, not the split. None when no form's column
// could have lost marks so, no other form was placed to compare with, or
// the fills favour none.
std::optional<std::size_t> form_the_fills_place(const PreparedScan& page, const TimingColumn& column,
                                               const ColumnSignature& shown, std::span<const FormPackageHandle> forms) {
    std::vector<PlacedGrid> placed;
    std::vector<std::size_t> form_of;
    std::size_t forms_placed = 0;
    bool some_lost = false;
    for (std::size_t i = 0; i < forms.size(); ++i) {
        const Template& tmpl = forms[i]->template_;
        const std::size_t placed_before = placed.size();
        const std::optional<ColumnSignature> signature = template_column_signature(tmpl);
        const std::vector<std::size_t> splits =
            signature ? splits_of_lost_marks(shown, *signature) : std::vector<std::size_t>{};
        for (const std::size_t above : splits)
            if (Result<MarkMap> map = placed_with_marks_lost(page, column, tmpl, above, signature->marks - shown.marks);
                map && lost_marks_faded_or_off_page(page, tmpl, *map, above, signature->marks - shown.marks))
                placed.push_back({&tmpl, std::move(map).value()});
        some_lost = some_lost || placed.size() > placed_before;
        // A form whose column could not have lost marks so still competes,
        // as alignment places it: a form that alone could have lost them
        // would otherwise be told by no comparison at all.
        if (splits.empty())
            if (Result<MarkMap> map = align_marks(page, tmpl)) placed.push_back({&tmpl, std::move(map).value()});
        form_of.resize(placed.size(), i);
        if (placed.size() > placed_before) ++forms_placed;
    }
    if (!some_lost || forms_placed < 2) return std::nullopt;
    const std::optional<std::vector<std::size_t>> counts = fills_on_grids(page.ink, placed, across_scales());
    if (!counts) return std::nullopt;
    const auto most = static_cast<std::size_t>(std::max_element(counts->begin(), counts->end()) - counts->begin());
    for (std::size_t k = 0; k < counts->size(); ++k)
        if (form_of[k] != form_of[most] && !fills_favour((*counts)[most], (*counts)[k])) return std::nullopt;
    return form_of[most];
}

// Among forms whose columns share a pitch: the one form whose column pairs
// whole (`columns` per form; at any scale a print allows, which the
// signature checks) and whose count of marks and first mark the page's whole
// column shows (among several such, the one the fills lie on), when no other form's column is alike in these, no other
// form's column could have lost marks beyond an end the page's edge leaves
// unseen to look like it, and none of one mark more lies nearer with an end
// mark gone without a trace (a column whose place speaks against its count).
std::optional<std::size_t> form_of_whole_column(const PreparedScan& page, std::span<const FormPackageHandle> forms,
                                                const std::vector<ColumnPairing>& columns) {
    const TimingColumn column = column_with_faint_ends(page);
    std::optional<ColumnSignature> shown =
        page_column_signature(column, sheet_width(page.rgb.width, page.rgb.height), page.rgb.height);
    if (!shown) return std::nullopt;
    shown->marks += worn_marks_inside(column);
    std::vector<std::optional<ColumnSignature>> signatures;
    for (const FormPackageHandle& form : forms) signatures.push_back(template_column_signature(form->template_));
    std::vector<std::size_t> matches;
    for (std::size_t i = 0; i < forms.size(); ++i) {
        if (!signatures[i] || !signature_matches(*shown, *signatures[i])) continue;
        if (!columns[i].whole) return std::nullopt;
        matches.push_back(i);
    }
    if (matches.empty()) return form_the_fills_place(page, column, *shown, forms);
    const std::optional<std::size_t> matching =
        matches.size() == 1 ? matches.front() : form_the_fills_lie_on(page, column, forms, matches);
    if (!matching) return std::nullopt;
    for (std::size_t i = 0; i < forms.size(); ++i)
        if (i != *matching && signatures[i] &&
            (signatures_alike(*signatures[i], *signatures[*matching]) ||
             closer_with_an_end_mark_gone(*shown, *signatures[*matching], *signatures[i])))
            return std::nullopt;
    // Ends that cannot be judged (a trace of ink beyond one) are taken open
    // at both: every other column that could have lost marks beyond either
    // then leaves the page untold, and only where none could does the
    // column tell the form.
    const std::optional<ColumnEnds> ends = column_ends(page, column);
    const ColumnEnds judged_ends = ends.value_or(ColumnEnds{true, true});
    for (std::size_t i = 0; i < forms.size(); ++i)
        if (i != *matching && signatures[i] && could_have_lost_marks(*shown, judged_ends, *signatures[i]) &&
            (!ends || !fills_rule_out_lost_marks(page, column, *ends, forms[*matching]->template_, forms[i]->template_)))
            return std::nullopt;
    return matching;
}

// The form the page's column tells: by its pitch where that is one form's
// alone, else by its whole column's count and place.
std::optional<std::size_t> form_of_fitting_column(const PreparedScan& page, std::span<const FormPackageHandle> forms,
                                                  const std::vector<ColumnPairing>& columns) {
    if (const std::optional<std::size_t> by_pitch = form_of_fitting_pitch(forms, columns)) return by_pitch;
    return form_of_whole_column(page, forms, columns);
}

}  // namespace

std::optional<std::size_t> form_of_column(const PreparedScan& page, std::span<const FormPackageHandle> forms) {
    std::vector<ColumnPairing> columns(forms.size());
    for (std::size_t i = 0; i < forms.size(); ++i) {
        const Result<MarkMap> map = align_marks(page, forms[i]->template_);
        if (map) columns[i] = column_pairing(*map, forms[i]->template_, page);
    }
    return form_of_fitting_column(page, forms, columns);
}

bool rings_leave_choice_to_column(float ring_best) { return ring_best < kRingsFadedScore; }

bool shows_printed_rings(const PreparedScan& page, const Template& tmpl, const MarkMap* map) {
    std::vector<MarkBox> rings = find_printed_rings(page.rgb);
    if (map != nullptr && map->pairs.size() >= 2 && !rings.empty()) {
        std::vector<PointF> bubbles;
        for (const Field& field : tmpl.fields)
            for (const Bubble& bubble : field.bubbles) bubbles.push_back(map_point(*map, bubble.x, bubble.y));
        const float reach = kOwnRingReach * tmpl.radius * map->s;
        std::erase_if(rings, [&](const MarkBox& ring) {
            const PointF centre = ring.centre();
            return std::any_of(bubbles.begin(), bubbles.end(), [&](const PointF& bubble) {
                const float dx = bubble.x - centre.x, dy = bubble.y - centre.y;
                return dx * dx + dy * dy <= reach * reach;
            });
        });
    }
    return rings.size() >= std::min(kPrintedRingsSeen, std::max<std::size_t>(1, bubble_count(tmpl) / 2));
}

Result<FormIdentification> identify_form(const PreparedScan& page, std::span<const FormPackageHandle> forms,
                                         std::optional<std::string_view> given_form_id) {
    if (given_form_id) {
        const auto given = std::find_if(forms.begin(), forms.end(),
                                        [&](const FormPackageHandle& form) { return form->id == *given_form_id; });
        if (given != forms.end()) return FormIdentification{*given, true, std::nullopt};
    }
    if (forms.empty()) return Error("yüklü form yok");
    RingChoice chosen = choose_form(page, forms, ScoredFields::AsMapped);
    if (chosen.identification.confident) return std::move(chosen.identification);
    // A page whose scales across and along the feed differ, or with a slight
    // keystone, carries the rings of a wide form's far side beyond the reach
    // of the outline search: the right form scores low. Its fields are then
    // followed across, as reading follows them, and the forms scored again;
    // that choice is taken only when it is confident, so a choice that the
    // mapped rings made stays where following gives no clear answer.
    RingChoice followed = choose_form(page, forms, ScoredFields::Followed);
    if (followed.identification.confident) return std::move(followed.identification);
    // Rings seen, yet clearly for no form: they may lie off their mapped
    // places across, where the page's scale across is not the column's.
    // Every form is scored at each scale across a copier and a scanner
    // allow, at its best, and the choice taken only when it is confident.
    if (!rings_leave_choice_to_column(std::max(chosen.best, followed.best))) {
        std::vector<float> scores(forms.size(), 0.0f);
        const std::vector<float> scales = across_scales();
        for (std::size_t i = 0; i < forms.size(); ++i)
            for (const float scale : scales)
                scores[i] = std::max(scores[i], score_scaled_across(page, forms[i]->template_, scale));
        if (const std::optional<std::size_t> across = confident_choice(scores)) {
            Result<MarkMap> map = align_marks(page, forms[*across]->template_);
            return FormIdentification{forms[*across], true,
                                      map ? std::optional<MarkMap>(std::move(map).value()) : std::nullopt};
        }
    }
    // No form's rings answer clearly. Where they faded for every form (a
    // light copy), the timing column still tells the form when it is one
    // installed form's alone. Rings that are seen, only not clearly, or
    // printed rings that no installed form expects where they stand, leave
    // the page unconfident: they may be those of a form not installed that
    // shares the column. So does a column that two forms share.
    const std::optional<std::size_t> by_column = form_of_fitting_column(page, forms, chosen.columns);
    if (!by_column) return std::move(chosen.identification);
    const FormPackageHandle& column_form = forms[*by_column];
    if (!rings_leave_choice_to_column(chosen.best) || !rings_leave_choice_to_column(followed.best)) {
        // A faint trace of rings (a light copy of one generation) leaves the
        // choice to the column only when it is the column's form's own: its
        // rings score best, on its grid rather than half a pitch off it, and
        // no higher with its bubbles moved a radius (rings of a form not
        // installed that lie partly over its bubbles). The trace is judged
        // as it was seen: where only the fields followed across showed it
        // (a page stretched across the feed carries the far fields' rings
        // off the mapped place), on and off the grid with fields followed.
        if (std::max(chosen.best, followed.best) >= kFaintRingsScore) return std::move(chosen.identification);
        const bool seen_as_mapped = !rings_leave_choice_to_column(chosen.best);
        const ScoredFields seen_by = seen_as_mapped ? ScoredFields::AsMapped : ScoredFields::Followed;
        const float seen_best = seen_as_mapped ? chosen.best : followed.best;
        const Template& tmpl = column_form->template_;
        const float on_grid = score_form(page, tmpl, seen_by);
        if (on_grid < seen_best || !rings_line_up(on_grid, score_off_grid(page, tmpl, seen_by)) ||
            !rings_centred_on_grid(page, tmpl, on_grid, seen_by))
            return std::move(chosen.identification);
    }
    Result<MarkMap> map = align_marks(page, column_form->template_);
    if (shows_printed_rings(page, column_form->template_, map ? &*map : nullptr))
        return std::move(chosen.identification);
    if (chosen.identification.form == column_form) {
        chosen.identification.confident = true;
        return std::move(chosen.identification);
    }
    return FormIdentification{column_form, true, map ? std::optional<MarkMap>(std::move(map).value()) : std::nullopt};
}

}  // namespace kavrin::omr

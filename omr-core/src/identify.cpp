// Form identification. A form the user chose is taken as it is. Otherwise
// every installed form is aligned to the page and scored: the fraction r of
// marks matched weighs twice, and the alignment values of a sample of its
// bubbles give q, a low quantile, so that a form whose outlines fit only in
// places scores low. The best score wins; it is confident only when it is high
// and clearly ahead of the next. A candidate certain to trail the best so far
// by that lead is left unfinished: it changes neither the choice nor its
// confidence, so the outcome is that of scoring every candidate in full.

#include <algorithm>
#include <limits>
#include <numeric>
#include <utility>

#include "common/f32.hpp"
#include "omr/identify.hpp"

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

// A form's scoring under way: its alignment and the values taken so far.
struct Scoring {
    std::optional<MarkMap> map;  // none when the alignment failed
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

// Aligns the form and takes its first `lead` values.
Scoring start_scoring(const PreparedScan& page, const Template& tmpl, std::size_t lead) {
    Scoring scoring;
    Result<MarkMap> map = align_marks(page, tmpl);
    if (!map) return scoring;
    scoring.map = std::move(map).value();
    const std::uint32_t step = identification_step(tmpl);
    scoring.count = alignment_value_count(tmpl, step);
    scoring.values.reserve(scoring.count);
    if (lead == 0) return scoring;
    visit_alignment_values(page, tmpl, *scoring.map, step, 0, [&](float value) {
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
        visit_alignment_values(page, tmpl, map, identification_step(tmpl), values.size(), [&](float value) {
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

float score_form(const PreparedScan& page, const Template& tmpl) {
    return finish_scoring(page, tmpl, start_scoring(page, tmpl, 0), std::nullopt).score;
}

bool identification_confident(float best, float second) {
    return best >= kConfidentScore && best - second >= kConfidentLead;
}

Result<FormIdentification> identify_form(const PreparedScan& page, std::span<const FormPackageHandle> forms,
                                         std::optional<std::string_view> given_form_id) {
    if (given_form_id) {
        const auto given = std::find_if(forms.begin(), forms.end(),
                                        [&](const FormPackageHandle& form) { return form->id == *given_form_id; });
        if (given != forms.end()) return FormIdentification{*given, true, std::nullopt};
    }
    if (forms.empty()) return Error("yüklü form yok");

    // A candidate whose score trails the best so far by a confident lead can
    // be neither the best nor a second that makes the choice doubtful, so its
    // scoring stops as soon as that is certain. The forms are finished in the
    // order of how well their first outlines fit, so that the likely form sets
    // the best early; the outcome does not depend on that order.
    std::vector<Scoring> started;
    started.reserve(forms.size());
    for (const FormPackageHandle& form : forms) started.push_back(start_scoring(page, form->template_, kLeadValues));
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
    return FormIdentification{forms[ranking[0]], confident, std::move(candidates[ranking[0]].map)};
}

}  // namespace kavrin::omr

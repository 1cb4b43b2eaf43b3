// Form identification. A form the user chose is taken as it is. Otherwise
// every installed form is aligned to the page and scored: the fraction r of
// marks matched weighs twice, and the alignment values of a sample of its
// bubbles give q, a low quantile, so that a form whose outlines fit only in
// places scores low. The best score wins; it is confident only when it is high
// and clearly ahead of the next.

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

// A map from the fallback hypothesis is doubtful; its score counts a quarter.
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

float form_score(std::vector<float> values, std::size_t pairs, std::size_t page_marks, std::size_t template_marks,
                 bool fallback) {
    std::stable_sort(values.begin(), values.end());
    const float q = values[kQuantileTenths * values.size() / 10];
    const std::size_t marks = std::max({page_marks, template_marks, std::size_t{1}});
    const float r = static_cast<float>(pairs) / static_cast<float>(marks);
    const float f = fallback ? kFallbackWeight : 1.0f;
    return round_half_away(r * (q * r) * f * kScoreScale) / kScoreScale;
}

namespace {

// A candidate's score with the alignment it was scored on.
struct Candidate {
    float score = 0.0f;
    std::optional<MarkMap> map;
};

Candidate score_candidate(const PreparedScan& page, const Template& tmpl) {
    Result<MarkMap> map = align_marks(page, tmpl);
    if (!map) return {};
    if (bubble_count(tmpl) == 0) return {0.0f, std::move(map).value()};
    std::vector<float> values = alignment_quality(page, tmpl, *map, identification_step(tmpl));
    const float score = form_score(std::move(values), map->pairs.size(), page.timing.marks.size(),
                                   tmpl.marks.size(), map->fallback);
    return {score, std::move(map).value()};
}

}  // namespace

float score_form(const PreparedScan& page, const Template& tmpl) { return score_candidate(page, tmpl).score; }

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

    std::vector<Candidate> candidates;
    candidates.reserve(forms.size());
    for (const FormPackageHandle& form : forms) candidates.push_back(score_candidate(page, form->template_));
    std::vector<std::size_t> ranking(forms.size());
    std::iota(ranking.begin(), ranking.end(), std::size_t{0});
    std::stable_sort(ranking.begin(), ranking.end(),
                     [&](std::size_t a, std::size_t b) { return candidates[a].score > candidates[b].score; });
    const float best = candidates[ranking[0]].score;
    const float second = ranking.size() > 1 ? candidates[ranking[1]].score : 0.0f;
    return FormIdentification{forms[ranking[0]], identification_confident(best, second),
                              std::move(candidates[ranking[0]].map)};
}

}  // namespace kavrin::omr

// Baselines of a field's bubbles: the ink an empty printed bubble shows on the
// blank page, later subtracted from what a filled sheet shows.
//
// A bubble that was already filled in on the blank copy would give a baseline
// so high that its mark could never be seen. Such dark bubbles are found
// against the field's lower median and given the typical baseline of the
// other bubbles of their value (for "choice", of the whole field).

#include <algorithm>
#include <cstddef>

#include "common/f32.hpp"
#include "omr/template_fields.hpp"

namespace kavrin::omr {

namespace {

// A bubble darker than the field's lower median by more than this (disc-ink
// units) was filled in on the blank copy: in "columns" and "answers" fields ...
constexpr float kDarkMarginPerValue = 25.0f;
// ... and in "choice" fields, whose few options may print more unevenly.
constexpr float kDarkMarginChoice = 45.0f;

// The element at index floor((n - 1) / 2) of the values in ascending order.
float lower_median(std::vector<float> values) {
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>((values.size() - 1) / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// The group of the bubble at row-major position i: the bubbles of one value.
std::size_t group_of(FieldKind kind, std::size_t i, std::size_t cols) {
    switch (kind) {
        case FieldKind::Columns: return i / cols;
        case FieldKind::Answers: return i % cols;
        case FieldKind::Choice: return 0;
    }
    return 0;
}

}  // namespace

void correct_dark_baselines(std::vector<float>& baselines, FieldKind kind, std::uint64_t rows, std::uint64_t cols) {
    if (baselines.empty() || cols == 0) return;
    const float median = lower_median(baselines);
    const float threshold = median + (kind == FieldKind::Choice ? kDarkMarginChoice : kDarkMarginPerValue);
    const auto width = static_cast<std::size_t>(cols);
    const std::size_t groups = kind == FieldKind::Columns ? static_cast<std::size_t>(rows)
                               : kind == FieldKind::Answers ? width
                                                            : 1;

    std::vector<std::vector<std::size_t>> members(groups);
    for (std::size_t i = 0; i < baselines.size(); ++i) {
        const std::size_t group = group_of(kind, i, width);
        if (group < groups) members[group].push_back(i);
    }
    std::vector<float> light;
    for (const std::vector<std::size_t>& group : members) {
        const bool has_dark =
            std::any_of(group.begin(), group.end(), [&](std::size_t i) { return baselines[i] > threshold; });
        if (!has_dark) continue;
        light.clear();
        for (std::size_t i : group)
            if (!(baselines[i] > threshold)) light.push_back(baselines[i]);
        const float replacement = light.empty() ? median : upper_median(light);
        for (std::size_t i : group)
            if (baselines[i] > threshold) baselines[i] = replacement;
    }
}

}  // namespace kavrin::omr

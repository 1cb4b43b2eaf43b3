// The cells of a field and their decisions.
//
// A cell gathers the bubbles of one column ("columns"), one row ("answers") or
// the whole field ("choice"), in the field's bubble order. Its decision looks
// at the number of bubbles at or above the threshold and at how close the
// runner-up comes: to the threshold while at most one bubble is marked, to
// the top score when two or more are.

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "omr/read_fields.hpp"
#include "read_fields_internal.hpp"

namespace kavrin::omr {

CellDecision decide_cell(std::span<const float> scores, float threshold) {
    if (scores.empty()) return {};
    std::vector<std::size_t> ranking(scores.size());
    std::iota(ranking.begin(), ranking.end(), std::size_t{0});
    std::stable_sort(ranking.begin(), ranking.end(), [&](std::size_t a, std::size_t b) { return scores[a] > scores[b]; });
    const std::size_t top_at = ranking.front();
    const float top = scores[top_at];
    const float second = ranking.size() > 1 ? scores[ranking[1]] : 0.0f;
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

namespace detail {

namespace {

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

}  // namespace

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

std::vector<Cell> field_cells(const Field& field, std::span<const BubbleRead> bubbles, float threshold,
                              float radius) {
    const std::uint64_t count = cell_count(field);
    // The field's bubbles of each cell, in the field's order. A bubble outside
    // the field's grid belongs to no cell.
    std::vector<std::vector<std::size_t>> members(count);
    for (std::size_t i = 0; i < field.bubbles.size(); ++i) {
        const std::uint64_t cell = cell_of(field, field.bubbles[i]);
        if (cell < count) members[cell].push_back(i);
    }

    std::vector<Cell> cells;
    cells.reserve(count);
    std::vector<float> scores;
    for (std::uint64_t c = 0; c < count; ++c) {
        const std::vector<std::size_t>& own = members[c];
        Cell cell;
        cell.index = cell_index(field, c);
        scores.clear();
        for (std::size_t i : own) scores.push_back(bubbles[i].score);

        const CellDecision decision = decide_cell(scores, threshold);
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

}  // namespace detail

}  // namespace kavrin::omr

// The grid of a field: which printed row and column each bubble found in the
// frame belongs to, and where the bubbles that were not found must lie.
//
// The row clusters are laid into the grid from the top, or from the bottom
// when fewer rows were found than defined and they sit nearer the bottom of
// the frame. A distance of about two row pitches between clusters leaves a
// grid row empty. Within a row, a bubble's column is its distance from the
// row's origin (the x of column 0) in column pitches; the first origin is
// taken from the end of the row that lies nearer to where column 0 should
// be, every later one from the samples of the row before. A missing cell is
// placed on the straight lines through its row's bubbles when there are
// enough of them, so that a slanted row stays slanted.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "common/f32.hpp"
#include "omr/template_fields.hpp"

namespace kavrin::omr {

namespace {

// The centre of the first bubble of a row lies this many radii inside the
// frame (the user draws the frame a little outside the printed rings).
constexpr float kFrameInset = 1.3f;
// A row of at least this many detected bubbles carries its own fitted lines.
constexpr std::size_t kMinFittedCells = 3;

constexpr std::uint64_t kLargestCount = std::numeric_limits<std::uint64_t>::max();

// nearest(value) as a count: negative gives 0, beyond the largest count the largest.
std::uint64_t count_of(float value) { return round_to<std::uint64_t>(value); }

// Grid rows from one cluster to the next: at least one, one more for every
// further row pitch of distance. Without a pitch the distance is endless.
std::uint64_t row_step(float distance, float row_pitch) {
    if (!(row_pitch > 0.0f)) return kLargestCount;
    return std::max<std::uint64_t>(1, count_of(distance / row_pitch));
}

// The grid row of the first cluster.
std::uint64_t start_row(std::span<const RowCluster> clusters, const FieldSpec& field, float radius,
                        float row_pitch) {
    if (field.rows == 1 || !(row_pitch > 0.0f)) return 0;
    const float first = clusters.front().level;
    const float last = clusters.back().level;
    const std::uint64_t k = count_of((last - first) / row_pitch);
    if (k >= field.rows - 1) return 0;
    const float inset = kFrameInset * radius;
    const float top = field.rect[1] + inset;
    const float bottom = field.rect[3] - inset;
    // Equal distances count as hanging from the top.
    if (std::abs(last - bottom) >= std::abs(first - top)) return 0;
    return field.rows - 1 - k;
}

struct LineFit {
    float slope = 0.0f;
    float intercept = 0.0f;
};

struct RowFit {
    LineFit x;
    LineFit y;
};

struct PresentCell {
    float j;
    PointF at;
};

// Least-squares lines of x and y against the column index; none when the
// columns do not vary.
std::optional<RowFit> fit_row(const std::vector<PresentCell>& cells) {
    const auto n = static_cast<float>(cells.size());
    float sum_j = 0.0f, sum_x = 0.0f, sum_y = 0.0f;
    for (const PresentCell& cell : cells) {
        sum_j += cell.j;
        sum_x += cell.at.x;
        sum_y += cell.at.y;
    }
    const float mean_j = sum_j / n;
    const float mean_x = sum_x / n;
    const float mean_y = sum_y / n;
    float spread = 0.0f, cross_x = 0.0f, cross_y = 0.0f;
    for (const PresentCell& cell : cells) {
        const float dj = cell.j - mean_j;
        spread += dj * dj;
        cross_x += dj * (cell.at.x - mean_x);
        cross_y += dj * (cell.at.y - mean_y);
    }
    if (spread == 0.0f) return std::nullopt;
    RowFit fit;
    fit.x.slope = cross_x / spread;
    fit.x.intercept = mean_x - mean_j * fit.x.slope;
    fit.y.slope = cross_y / spread;
    fit.y.intercept = mean_y - mean_j * fit.y.slope;
    return fit;
}

}  // namespace

FieldGrid place_clusters(std::span<const RowCluster> clusters, const FieldSpec& field, float radius,
                         float row_pitch, float col_pitch) {
    const std::uint64_t rows = field.rows;
    const std::uint64_t cols = field.cols;
    FieldGrid grid{rows, cols, std::vector<std::optional<PointF>>(rows * cols),
                   std::vector<std::optional<float>>(rows), std::vector<std::optional<float>>(rows)};
    if (clusters.empty()) return grid;

    std::uint64_t h = start_row(clusters, field, radius, row_pitch);
    std::optional<float> produced;  // the origin produced last
    std::vector<PointF> members;
    std::vector<float> samples;
    for (std::size_t i = 0; i < clusters.size(); ++i) {
        if (i > 0) {
            const std::uint64_t step = row_step(clusters[i].level - clusters[i - 1].level, row_pitch);
            h = step > kLargestCount - h ? kLargestCount : h + step;
        }
        if (h >= rows) break;

        members = clusters[i].members;
        std::stable_sort(members.begin(), members.end(), [](const PointF& a, const PointF& b) { return a.x < b.x; });

        float origin = 0.0f;
        if (produced) {
            origin = *produced;
        } else {
            const float expected = field.rect[0] + kFrameInset * radius;
            const float from_left = members.front().x;
            const float from_right = members.back().x - static_cast<float>(cols - 1) * col_pitch;
            origin = std::abs(from_right - expected) < std::abs(from_left - expected) ? from_right : from_left;
        }

        samples.clear();
        const std::size_t row_start = static_cast<std::size_t>(h * cols);
        for (const PointF& member : members) {
            if (cols == 1) {
                grid.cells[row_start] = member;
                samples.push_back(member.x);
                continue;
            }
            const float column = round_half_away((member.x - origin) / col_pitch);
            if (!(column >= 0.0f) || column >= static_cast<float>(cols)) continue;
            const auto j = static_cast<std::uint64_t>(column);
            grid.cells[row_start + static_cast<std::size_t>(j)] = member;
            samples.push_back(member.x - static_cast<float>(j) * col_pitch);
        }
        if (!samples.empty()) {
            produced = upper_median(samples);
            grid.origins[static_cast<std::size_t>(h)] = produced;
        }
        grid.levels[static_cast<std::size_t>(h)] = clusters[i].level;
    }
    return grid;
}

std::vector<PointF> cell_positions(const FieldGrid& grid, float col_pitch) {
    std::vector<PointF> positions;
    positions.reserve(grid.cells.size());
    std::vector<PresentCell> present;
    for (std::uint64_t r0 = 0; r0 < grid.rows; ++r0) {
        const std::size_t row_start = static_cast<std::size_t>(r0 * grid.cols);
        present.clear();
        for (std::uint64_t j = 0; j < grid.cols; ++j)
            if (const auto& cell = grid.cells[row_start + static_cast<std::size_t>(j)])
                present.push_back({static_cast<float>(j), *cell});
        const std::optional<RowFit> fit =
            present.size() >= kMinFittedCells ? fit_row(present) : std::optional<RowFit>{};
        const float origin = grid.origins[static_cast<std::size_t>(r0)].value_or(0.0f);
        const float level = grid.levels[static_cast<std::size_t>(r0)].value_or(0.0f);
        for (std::uint64_t j = 0; j < grid.cols; ++j) {
            if (const auto& cell = grid.cells[row_start + static_cast<std::size_t>(j)]) {
                positions.push_back(*cell);
                continue;
            }
            const auto column = static_cast<float>(j);
            if (fit) {
                positions.push_back(
                    {fit->x.intercept + fit->x.slope * column, fit->y.intercept + fit->y.slope * column});
            } else {
                positions.push_back({origin + column * col_pitch, level});
            }
        }
    }
    return positions;
}

}  // namespace kavrin::omr

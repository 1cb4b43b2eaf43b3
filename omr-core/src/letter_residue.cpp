#include "omr/letter_residue.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace kavrin::omr {

namespace {

constexpr int kWhite = 255;
// The disc sampled, as a share of the radius (the measured disc): clear of
// the printed ring, whose inner edge a dark copy's toner spreads to some 0.8
// of the radius, and of a placement a little off it.
constexpr float kInsideShare = 0.6f;
// Points across the grid: some 150 in the disc, a point some 0.09 of the
// radius from the next; the smallest dot a person tells from a speck (three
// tenths of the radius across) covers some ten of them.
constexpr std::size_t kAcross = 15;
// The least patch that is a mark. A speck of a copier's toner (a sixth of
// the radius across) spread by a second copy covers up to seven points where
// it lands on paper.
constexpr std::size_t kLeastMarkPoints = 8;
// How far a bubble whose patch shows only at the fainter least ink rises
// above the other bubbles of its cell: the faintest pencil tick or dot over a
// dark copy's black letter adds some 7 to 12 to the score beyond them; the
// ringing of a JPEG and the grain around a letter, a speck, some 4 at most.
constexpr float kLeastFaintRise = 6.0f;
// A tick drawn thin over a dark copy's black letter shows beyond the letter
// in short pieces on either side of it, the largest of this many points at
// the full least ink, one or two short of the least dot's. It lifts its
// bubble above the other bubbles of its cell (some 9 to 12) and above the
// empty bubbles of its own letter (some 8 to 11) alike. A letter that a copy
// prints heavier than the others of its row leaves such pieces as well, and
// rises above its cell as far, but no further above its own letter than
// some 4; the grain and a speck beside a letter rise no more than 7.5 above
// the cell.
constexpr std::size_t kLeastThinStrokePoints = 6;
constexpr float kLeastThinStrokeCellRise = 8.5f;
constexpr float kLeastThinStrokeLetterRise = 7.0f;
// The ink of the letter's stroke (of 255): past halfway to black, a pencil
// stroke over it adds too little to tell from the print, so a stroke that
// crosses it shows on either side of it alone.
constexpr std::uint8_t kLetterStrokeInk = 128;
// Fewest other bubbles of a cell whose median tells the cell's empty ink.
constexpr std::size_t kLeastCellOthers = 3;
// How much darker than the darkest ink of a copy's grey letters (of 255) a
// pencil mark's points are at the least: a letter a little bolder than the
// others reaches some 20 past them at a point or two, the heart of a dot or a
// tick in pencil 40 to 90 over a dark copy's letters.
constexpr int kBeyondPrintInk = 16;
// How much darker than the paper (of 255) the lightest pencil of a dot or a
// tick is at the least, blurred by a scan at 150 dpi (some 60); the
// show-through of a light copy's back stays below some 40.
constexpr int kLeastPencilInk = 48;

}  // namespace

LetterGrid::LetterGrid(float radius) {
    if (!(radius > 0.0f) || !std::isfinite(radius)) return;
    side_ = kAcross;
    const float reach = kInsideShare * radius;
    const float spacing = 2.0f * reach / static_cast<float>(kAcross - 1);
    const auto half = static_cast<std::int32_t>(kAcross / 2);
    for (std::int32_t k = -half; k <= half; ++k)
        offsets_.push_back(static_cast<std::int32_t>(std::lround(spacing * static_cast<float>(k))));
    inside_.resize(side_ * side_);
    for (std::int32_t v = -half; v <= half; ++v)
        for (std::int32_t u = -half; u <= half; ++u) {
            const auto d = spacing * std::hypot(static_cast<float>(u), static_cast<float>(v));
            inside_[static_cast<std::size_t>((v + half) * static_cast<std::int32_t>(side_) + u + half)] = d <= reach;
        }
}

void LetterGrid::sample(RgbView page, float x, float y, std::span<std::uint8_t> ink) const {
    std::fill(ink.begin(), ink.end(), std::uint8_t{0});
    if (side_ == 0 || ink.size() < side_ * side_ || !std::isfinite(x) || !std::isfinite(y)) return;
    const auto x0 = static_cast<std::int64_t>(std::lround(x));
    const auto y0 = static_cast<std::int64_t>(std::lround(y));
    for (std::size_t row = 0; row < side_; ++row) {
        const std::int64_t py = y0 + offsets_[row];
        if (py < 0 || py >= std::int64_t{page.height}) continue;
        for (std::size_t col = 0; col < side_; ++col) {
            const std::size_t at = row * side_ + col;
            if (!inside_[at]) continue;
            const std::int64_t px = x0 + offsets_[col];
            if (px < 0 || px >= std::int64_t{page.width}) continue;
            ink[at] = static_cast<std::uint8_t>(
                kWhite - page.at(static_cast<std::uint32_t>(px), static_cast<std::uint32_t>(py))[0]);
        }
    }
}

std::vector<std::uint8_t> group_letter(std::span<const std::uint8_t> members, std::size_t side) {
    const std::size_t points = side * side;
    if (points == 0 || members.size() < points) return std::vector<std::uint8_t>(points, 0);
    const std::size_t count = members.size() / points;
    std::vector<std::uint8_t> median(points);
    std::vector<std::uint8_t> at_point(count);
    for (std::size_t p = 0; p < points; ++p) {
        // Few members: sorted in place as they come.
        for (std::size_t m = 0; m < count; ++m) {
            const std::uint8_t ink = members[m * points + p];
            std::size_t k = m;
            for (; k > 0 && at_point[k - 1] > ink; --k) at_point[k] = at_point[k - 1];
            at_point[k] = ink;
        }
        median[p] = at_point[count / 2];
    }
    std::vector<std::uint8_t> letter(points);
    for (std::size_t row = 0; row < side; ++row)
        for (std::size_t col = 0; col < side; ++col) {
            std::uint8_t darkest = 0;
            for (std::size_t r = row > 0 ? row - 1 : 0; r <= std::min(row + 1, side - 1); ++r)
                for (std::size_t c = col > 0 ? col - 1 : 0; c <= std::min(col + 1, side - 1); ++c)
                    darkest = std::max(darkest, median[r * side + c]);
            letter[row * side + col] = darkest;
        }
    return letter;
}

namespace {

// The points of the largest patch of `counted` points, joined through
// neighbours along rows, columns and diagonals that are counted or `passable`.
std::size_t largest_patch(const std::vector<bool>& counted, const std::vector<bool>& passable, std::size_t side) {
    const std::size_t points = side * side;
    std::vector<bool> seen(points, false);
    std::size_t largest = 0;
    std::vector<std::size_t> pending;
    for (std::size_t start = 0; start < points; ++start) {
        if (!counted[start] || seen[start]) continue;
        seen[start] = true;
        pending.assign(1, start);
        std::size_t size = 0;
        while (!pending.empty()) {
            const std::size_t p = pending.back();
            pending.pop_back();
            if (counted[p]) ++size;
            const std::size_t row = p / side;
            const std::size_t col = p % side;
            for (std::size_t r = row > 0 ? row - 1 : 0; r <= std::min(row + 1, side - 1); ++r)
                for (std::size_t c = col > 0 ? col - 1 : 0; c <= std::min(col + 1, side - 1); ++c) {
                    const std::size_t q = r * side + c;
                    if (!seen[q] && (counted[q] || passable[q])) {
                        seen[q] = true;
                        pending.push_back(q);
                    }
                }
        }
        largest = std::max(largest, size);
    }
    return largest;
}

std::vector<bool> above_letter(std::span<const std::uint8_t> ink, std::span<const std::uint8_t> letter,
                               std::size_t points, int least) {
    std::vector<bool> above(points);
    for (std::size_t p = 0; p < points; ++p) above[p] = static_cast<int>(ink[p]) - static_cast<int>(letter[p]) >= least;
    return above;
}

}  // namespace

std::size_t largest_residue(std::span<const std::uint8_t> ink, std::span<const std::uint8_t> letter, std::size_t side,
                            int least) {
    const std::size_t points = side * side;
    if (points == 0 || ink.size() < points || letter.size() < points) return 0;
    return largest_patch(above_letter(ink, letter, points, least), std::vector<bool>(points, false), side);
}

std::size_t largest_residue_across_letter(std::span<const std::uint8_t> ink, std::span<const std::uint8_t> letter,
                                          std::size_t side, int least) {
    const std::size_t points = side * side;
    if (points == 0 || ink.size() < points || letter.size() < points) return 0;
    std::vector<bool> on_print(points);
    for (std::size_t p = 0; p < points; ++p) on_print[p] = letter[p] >= kLetterStrokeInk;
    return largest_patch(above_letter(ink, letter, points, least), on_print, side);
}

bool residue_is_mark(std::size_t points) { return points >= kLeastMarkPoints; }

bool letter_patch_is_mark(std::size_t points, std::size_t faint_points, std::optional<float> cell_rise) {
    if (residue_is_mark(points)) return true;
    return residue_is_mark(faint_points) && cell_rise && *cell_rise >= kLeastFaintRise;
}

bool stand_in_patch_is_mark(std::size_t points, std::optional<float> cell_rise) {
    return residue_is_mark(points) && cell_rise && *cell_rise >= kLeastFaintRise;
}

bool thin_stroke_is_mark(std::size_t points, std::optional<float> cell_rise, float letter_rise) {
    return points >= kLeastThinStrokePoints && cell_rise && *cell_rise >= kLeastThinStrokeCellRise &&
           letter_rise >= kLeastThinStrokeLetterRise;
}

int ink_beyond_print(std::span<const std::uint8_t> members, std::size_t side) {
    const std::size_t points = side * side;
    if (points == 0 || members.size() < points) return kWhite + 1;
    const std::size_t count = members.size() / points;
    std::vector<int> darkest(count);
    std::vector<int> paper(count);
    std::vector<std::uint8_t> member;
    for (std::size_t m = 0; m < count; ++m) {
        member.assign(members.begin() + static_cast<std::ptrdiff_t>(m * points),
                      members.begin() + static_cast<std::ptrdiff_t>((m + 1) * points));
        darkest[m] = *std::max_element(member.begin(), member.end());
        // Most of an empty bubble's inside is paper, whatever its letter.
        std::nth_element(member.begin(), member.begin() + static_cast<std::ptrdiff_t>(points / 2), member.end());
        paper[m] = member[points / 2];
    }
    std::sort(darkest.begin(), darkest.end());
    std::sort(paper.begin(), paper.end());
    return std::max(darkest[count / 2] + kBeyondPrintInk, paper[count / 2] + kLeastPencilInk);
}

std::size_t largest_patch_reaching(std::span<const std::uint8_t> ink, std::size_t side, int level) {
    const std::size_t points = side * side;
    if (points == 0 || ink.size() < points) return 0;
    std::vector<bool> reaching(points);
    for (std::size_t p = 0; p < points; ++p) reaching[p] = static_cast<int>(ink[p]) >= level;
    return largest_patch(reaching, std::vector<bool>(points, false), side);
}

std::optional<float> rise_over_cell(std::span<const float> scores, std::size_t at) {
    if (at >= scores.size() || scores.size() <= kLeastCellOthers) return std::nullopt;
    std::vector<float> others;
    others.reserve(scores.size() - 1);
    for (std::size_t i = 0; i < scores.size(); ++i)
        if (i != at) others.push_back(scores[i]);
    std::sort(others.begin(), others.end());
    return scores[at] - others[others.size() / 2];
}

}  // namespace kavrin::omr

#include "omr/mark_shape.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "common/f32.hpp"

namespace kavrin::omr {

namespace {

constexpr int kWhite = 255;
// The judged disc, as a share of the radius: inside a full mark (at least 0.8
// of the radius) and clear of the printed ring.
constexpr float kJudgedShare = 0.75f;
// Where the mark's darkness is read, as a share of the radius: the measured disc.
constexpr float kMiddleShare = 0.6f;
// Where the paper is read, as a share of the radius: a circle past the printed ring.
constexpr float kPaperShare = 1.25f;
constexpr int kPaperSamples = 32;
// Grid points across the judged disc: some 150 points in it, eight sectors of
// some 20 each.
constexpr float kAcross = 14.0f;
// Quantiles of the ink: the mark's own darkness, and the paper's.
constexpr std::size_t kMarkPercentile = 90;
constexpr std::size_t kPaperPercentile = 10;
// The least ink (of 255) by which a mark stands out of the paper: below it
// the bubble holds no mark to judge, only the grain of the paper.
constexpr int kLeastContrast = 24;
// Where strokes across a bubble are looked for, as shares of the radius:
// circles past the printed ring and the edge of any fill inside it, well
// short of the neighbouring rings (two radii and more away) ...
constexpr std::array<float, 1> kBeyondShares = {1.2f};
// ... at this many points around, so that a pencil stroke of a fifth of the
// radius is met by one at least.
constexpr std::size_t kBeyondSamples = 48;
// A stroke leaves on the opposite side within this many points of the exact opposite.
constexpr std::ptrdiff_t kOppositeSlack = 2;
// Ink all around the circle is no stroke across the bubble but a shade, a
// blot or print: at most this share of the circle is inked by strokes.
constexpr float kMostStrokeShare = 0.4f;
// Steps that follow the judged disc to the ink's centre.
constexpr int kCentreSteps = 4;

// The least share of the judged disc that a filled disc covers, whole and in
// its emptiest sector. Full pencil marks of the test sheets cover 0.9 and
// more of it at 150 dpi, 0.93 and more at 200 and 300 dpi, 0.6 and more in
// their emptiest sector; half discs (cut up to a tenth of the radius past the
// middle) cover at most 0.85, ticks and smudges far less. The sector's bound
// stops a mark that covers much but leaves a side bare.
constexpr float kDiscCover = 0.87f;
constexpr float kDiscSector = 0.5f;

// Which eighth of the turn the offset (dx, dy) points to.
std::uint8_t sector_of(std::int32_t dx, std::int32_t dy) {
    const std::uint8_t half = dy < 0 ? 4 : 0;
    if (dy < 0) dx = -dx, dy = -dy;
    if (dx > 0) return static_cast<std::uint8_t>(half + (dy < dx ? 0 : 1));
    return static_cast<std::uint8_t>(half + (dy > -dx ? 2 : 3));
}

// The ink of the page at the sample around (x, y); paper off the page.
int ink_at(RgbView page, std::int64_t x, std::int64_t y) {
    if (x < 0 || y < 0 || x >= std::int64_t{page.width} || y >= std::int64_t{page.height}) return 0;
    return kWhite - page.at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y))[0];
}

// Counts of the inks of some samples, for their quantiles.
struct InkCounts {
    std::array<std::uint32_t, kWhite + 1> of{};
    std::uint32_t total = 0;

    void add(int ink) {
        ++of[static_cast<std::size_t>(ink)];
        ++total;
    }
    // The ink at `percent` of the samples in ascending order; there is one sample at least.
    int percentile(std::size_t percent) const {
        const std::size_t at = (total - 1) * percent / 100;
        std::size_t seen = 0;
        for (std::size_t ink = 0; ink < of.size(); ++ink) {
            seen += of[ink];
            if (seen > at) return static_cast<int>(ink);
        }
        return kWhite;
    }
};

}  // namespace

MarkJudge::MarkJudge(float radius) {
    if (!(radius > 0.0f) || !std::isfinite(radius)) return;
    const float judged = kJudgedShare * radius;
    const std::int32_t step = std::max(1, static_cast<std::int32_t>(2.0f * judged / kAcross));
    const auto reach = static_cast<std::int32_t>(judged) / step * step;
    const float middle = kMiddleShare * radius;
    for (std::int32_t dy = -reach; dy <= reach; dy += step)
        for (std::int32_t dx = -reach; dx <= reach; dx += step) {
            const auto d2 = static_cast<float>(dx * dx + dy * dy);
            if (d2 > judged * judged) continue;
            const bool in_middle = d2 <= middle * middle;
            disc_.push_back({dx, dy, sector_of(dx, dy), in_middle});
            ++sector_samples_[disc_.back().sector];
            if (in_middle) ++middle_count_;
        }
    const float around = kPaperShare * radius;
    for (int k = 0; k < kPaperSamples; ++k) {
        const float angle = 2.0f * std::numbers::pi_v<float> * static_cast<float>(k) / kPaperSamples;
        paper_.push_back({round_to<std::int32_t>(around * std::cos(angle)),
                          round_to<std::int32_t>(around * std::sin(angle)), 0, false});
    }
    for (const float share : kBeyondShares) {
        const float beyond = share * radius;
        for (std::size_t k = 0; k < kBeyondSamples; ++k) {
            const float angle = 2.0f * std::numbers::pi_v<float> * static_cast<float>(k) / static_cast<float>(kBeyondSamples);
            beyond_.push_back({round_to<std::int32_t>(beyond * std::cos(angle)),
                               round_to<std::int32_t>(beyond * std::sin(angle)), 0, false});
        }
    }
    reach_ = round_to<std::int32_t>(radius);
}

bool MarkJudge::struck_through(RgbView page, std::int64_t x0, std::int64_t y0, int cut) const {
    for (std::size_t circle = 0; circle + kBeyondSamples <= beyond_.size(); circle += kBeyondSamples) {
        std::array<bool, kBeyondSamples> inked{};
        int count = 0;
        for (std::size_t k = 0; k < kBeyondSamples; ++k) {
            const Sample& s = beyond_[circle + k];
            inked[k] = ink_at(page, x0 + s.dx, y0 + s.dy) >= cut;
            count += inked[k] ? 1 : 0;
        }
        if (count == 0 || static_cast<float>(count) > kMostStrokeShare * static_cast<float>(kBeyondSamples)) continue;
        const auto samples = static_cast<std::ptrdiff_t>(kBeyondSamples);
        for (std::ptrdiff_t k = 0; k < samples / 2; ++k) {
            if (!inked[static_cast<std::size_t>(k)]) continue;
            for (std::ptrdiff_t d = -kOppositeSlack; d <= kOppositeSlack; ++d)
                if (inked[static_cast<std::size_t>((k + samples / 2 + d + samples) % samples)]) return true;
        }
    }
    return false;
}

MarkShape MarkJudge::shape(RgbView page, float x, float y) const {
    if (disc_.empty() || middle_count_ == 0 || !std::isfinite(x) || !std::isfinite(y)) return {};
    const auto x0 = static_cast<std::int64_t>(std::lround(x));
    const auto y0 = static_cast<std::int64_t>(std::lround(y));

    InkCounts middle;
    for (const Sample& s : disc_)
        if (s.middle) middle.add(ink_at(page, x0 + s.dx, y0 + s.dy));
    const int mark = middle.percentile(kMarkPercentile);
    InkCounts around;
    for (const Sample& s : paper_) around.add(ink_at(page, x0 + s.dx, y0 + s.dy));
    const int paper = around.percentile(kPaperPercentile);
    if (mark - paper < kLeastContrast) return {};
    const int cut = (mark + paper + 1) / 2;

    // The judged disc looks first where the bubble was placed and follows the
    // ink only while what it sees is no filled disc.
    std::int64_t cx = x0;
    std::int64_t cy = y0;
    MarkShape shape;
    for (int step = 0; step < kCentreSteps; ++step) {
        std::array<std::uint32_t, kSectors> inked{};
        std::int64_t sum_x = 0;
        std::int64_t sum_y = 0;
        std::int64_t count = 0;
        for (const Sample& s : disc_) {
            if (ink_at(page, cx + s.dx, cy + s.dy) < cut) continue;
            ++inked[s.sector];
            sum_x += s.dx;
            sum_y += s.dy;
            ++count;
        }
        shape = shares(inked);
        if (count == 0 || filled_disc(shape)) break;
        // The nearest whole pixel to the ink's centre, within reach of the placement.
        const auto toward = [&](std::int64_t sum) { return (2 * sum + (sum < 0 ? -count : count)) / (2 * count); };
        const std::int64_t nx = std::clamp(cx + toward(sum_x), x0 - reach_, x0 + reach_);
        const std::int64_t ny = std::clamp(cy + toward(sum_y), y0 - reach_, y0 + reach_);
        if (nx == cx && ny == cy) break;  // the disc has settled on the ink
        cx = nx;
        cy = ny;
    }
    // Only a filled disc can pass for an answer; anything else is flagged already.
    if (filled_disc(shape)) shape.struck_through = struck_through(page, x0, y0, cut);
    return shape;
}

MarkShape MarkJudge::shares(const std::array<std::uint32_t, kSectors>& inked) const {
    MarkShape shape;
    std::uint32_t total_inked = 0;
    shape.least_sector = 1.0f;
    for (std::size_t s = 0; s < kSectors; ++s) {
        total_inked += inked[s];
        if (sector_samples_[s] > 0)
            shape.least_sector =
                std::min(shape.least_sector, static_cast<float>(inked[s]) / static_cast<float>(sector_samples_[s]));
    }
    shape.cover = static_cast<float>(total_inked) / static_cast<float>(disc_.size());
    return shape;
}

bool answer_mark(const MarkShape& shape) { return filled_disc(shape) && !shape.struck_through; }

bool filled_disc(const MarkShape& shape) { return shape.cover >= kDiscCover && shape.least_sector >= kDiscSector; }

}  // namespace kavrin::omr

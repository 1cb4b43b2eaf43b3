#include "omr/erased_edge.hpp"

#include <array>
#include <algorithm>
#include <cmath>
#include <vector>

namespace kavrin::omr {

namespace {

// A round fill is at most a little larger than its ring (1.1 radii: a fill
// spilling over it), so that its edge bends by -0.45 at the least; a straight
// edge, blurred by a scan and grained by pencil, by -0.2 at the most. Half way.
constexpr float kMostStraightBend = -0.3f;
// Too few lines that find the edge fit no parabola that says anything: at
// least this share of those tried must find it.
constexpr float kLeastLineShare = 0.6f;

}  // namespace

std::optional<float> ink_end(std::span<const float> ink, float least) {
    std::size_t longest = 0;
    std::size_t longest_last = 0;
    std::size_t run = 0;
    for (std::size_t k = 0; k < ink.size(); ++k) {
        run = ink[k] >= least ? run + 1 : 0;
        if (run > longest) {
            longest = run;
            longest_last = k;
        }
    }
    if (longest == 0 || longest_last + 1 >= ink.size()) return std::nullopt;
    const float inside = ink[longest_last];
    const float outside = ink[longest_last + 1];
    return static_cast<float>(longest_last) + (inside - least) / (inside - outside);
}

float edge_bend(std::span<const float> across, std::span<const float> along) {
    const std::size_t n = std::min(across.size(), along.size());
    if (n < 3) return 0.0f;
    // The normal equations of a + b v + c v^2, solved by elimination with
    // partial pivoting (three unknowns).
    std::array<std::array<double, 4>, 3> m{};
    for (std::size_t i = 0; i < n; ++i) {
        const double v = across[i];
        const std::array<double, 3> f{1.0, v, v * v};
        for (std::size_t r = 0; r < 3; ++r) {
            for (std::size_t c = 0; c < 3; ++c) m[r][c] += f[r] * f[c];
            m[r][3] += f[r] * static_cast<double>(along[i]);
        }
    }
    for (std::size_t c = 0; c < 3; ++c) {
        std::size_t pivot = c;
        for (std::size_t r = c + 1; r < 3; ++r)
            if (std::abs(m[r][c]) > std::abs(m[pivot][c])) pivot = r;
        std::swap(m[c], m[pivot]);
        if (std::abs(m[c][c]) < 1e-12) return 0.0f;  // the offsets do not tell a parabola
        for (std::size_t r = 0; r < 3; ++r) {
            if (r == c) continue;
            const double factor = m[r][c] / m[c][c];
            for (std::size_t k = c; k < 4; ++k) m[r][k] -= factor * m[c][k];
        }
    }
    return static_cast<float>(m[2][3] / m[2][2]);
}

float bend_but_one(std::span<const float> across, std::span<const float> along, std::size_t tried) {
    const std::size_t n = std::min(across.size(), along.size());
    float least = edge_bend(across.first(n), along.first(n));
    if (n == 0 || static_cast<float>(n - 1) < kLeastLineShare * static_cast<float>(tried)) return least;
    std::vector<float> some_across;
    std::vector<float> some_along;
    for (std::size_t out = 0; out < n; ++out) {
        some_across.clear();
        some_along.clear();
        for (std::size_t k = 0; k < n; ++k)
            if (k != out) {
                some_across.push_back(across[k]);
                some_along.push_back(along[k]);
            }
        least = std::max(least, edge_bend(some_across, some_along));
    }
    return least;
}

bool straight_edge(float bend, std::size_t lines, std::size_t tried) {
    if (tried == 0 || static_cast<float>(lines) < kLeastLineShare * static_cast<float>(tried)) return false;
    return bend > kMostStraightBend;
}

}  // namespace kavrin::omr

// The review image.
//
// A ring covers the pixels whose distance from the bubble's centre (its
// position truncated toward zero) lies within half the line width of the ring
// radius. For a fixed row that distance grows with the column's distance from
// the centre, so the ring's pixels in a row are one run on each side (or one
// run through the centre); the runs' ends are found by bisection with the
// exact per-pixel test, once per line width and row distance, and only rows
// and columns on the page are visited.

#include "omr/review_image.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/f32.hpp"

namespace kavrin::omr {

ReviewRingStyle review_ring_style(float score, float threshold, CellStatus status) {
    // Share of the threshold from which a bubble counts as nearly marked.
    constexpr float kNearlyMarkedShare = 0.55f;
    if (score >= threshold) {
        if (status == CellStatus::Multi) return kReviewMulti;
        if (status == CellStatus::Doubtful) return kReviewDoubtful;
        return kReviewMarked;
    }
    if (score >= kNearlyMarkedShare * threshold) return kReviewDoubtful;
    return kReviewEmpty;
}

float review_ring_radius(std::uint32_t page_width, const Template& tmpl) {
    return static_cast<float>(page_width) * tmpl.radius / static_cast<float>(tmpl.ref_width);
}

namespace {

// The pixels of the rings on one page. Every ring has the same radius, so the
// columns a ring covers in a row depend only on the line width and the row's
// distance from the centre; they are worked out once per width and distance.
class RingPainter {
public:
    RingPainter(RgbImage& image, float radius) : image_(image), radius_(radius) {}

    void paint(float x, float y, const ReviewRingStyle& style) {
        if (!std::isfinite(radius_)) return;  // no distance lies within reach of it
        const std::int64_t reach = saturating_cast<std::int32_t>(std::ceil(radius_ + style.width));
        if (reach < 0) return;
        const std::int64_t cx = saturating_cast<std::int32_t>(x);
        const std::int64_t cy = saturating_cast<std::int32_t>(y);
        const std::int64_t width = image_.width;
        const std::int64_t height = image_.height;
        RowBounds& bounds = bounds_for(style.width, reach);

        const std::int64_t dy_lo = std::max(-reach, -cy);
        const std::int64_t dy_hi = std::min(reach, height - 1 - cy);
        for (std::int64_t dy = dy_lo; dy <= dy_hi; ++dy) {
            const Span span = bounds.of(dy < 0 ? -dy : dy, *this);
            if (span.inner > span.outer) continue;
            std::uint8_t* row = image_.at(0, static_cast<std::uint32_t>(cy + dy));
            fill(row, width, cx - span.outer, cx - span.inner, style);
            if (span.inner > 0) fill(row, width, cx + span.inner, cx + span.outer, style);
            else fill(row, width, cx + 1, cx + span.outer, style);
        }
    }

private:
    // The distances |dx| from `inner` to `outer` lie on the ring (none when inner > outer).
    struct Span {
        std::int64_t inner = 0;
        std::int64_t outer = -1;
    };

    // Spans by row distance for one line width, remembered while the ring's
    // reach is small enough to keep a list of them.
    struct RowBounds {
        // Reach (pixels) up to which the spans of every row distance are kept.
        static constexpr std::int64_t kMaxRemembered = 1 << 16;

        float width = 0.0f;
        std::int64_t reach = 0;
        std::vector<Span> spans;
        std::vector<bool> known;

        Span of(std::int64_t dy, const RingPainter& painter) {
            if (reach > kMaxRemembered) return painter.span_of(dy, width, reach);
            const auto at = static_cast<std::size_t>(dy);
            if (!known[at]) {
                spans[at] = painter.span_of(dy, width, reach);
                known[at] = true;
            }
            return spans[at];
        }
    };

    RowBounds& bounds_for(float width, std::int64_t reach) {
        for (RowBounds& b : bounds_)
            if (b.width == width) return b;
        RowBounds b;
        b.width = width;
        b.reach = reach;
        if (reach <= RowBounds::kMaxRemembered) {
            b.spans.resize(static_cast<std::size_t>(reach) + 1);
            b.known.resize(static_cast<std::size_t>(reach) + 1, false);
        }
        bounds_.push_back(std::move(b));
        return bounds_.back();
    }

    // The ring's columns in the row at distance dy: the distance from the
    // centre grows with |dx|, so the covered |dx| form one stretch, whose
    // ends are found by bisection with the exact per-pixel test.
    Span span_of(std::int64_t dy, float width, std::int64_t reach) const {
        const float half = width / 2.0f;
        const auto off_inside = [&](std::int64_t t) { return distance_from_ring(t, dy) < -half; };
        const auto within = [&](std::int64_t t) { return distance_from_ring(t, dy) <= half; };
        Span span;
        span.inner = first_false(0, reach + 1, off_inside);
        span.outer = first_false(span.inner, reach + 1, within) - 1;
        return span;
    }

    // Signed distance of the pixel at (|dx| = t, dy) from the ring line, in
    // the order the per-pixel test computes it.
    float distance_from_ring(std::int64_t t, std::int64_t dy) const {
        const float d = std::sqrt(static_cast<float>(t * t + dy * dy));
        return d - radius_;
    }

    // The first t in [lo, hi) for which `holds` is false, or hi; `holds` must
    // be true up to some point and false after it.
    template <class Pred>
    static std::int64_t first_false(std::int64_t lo, std::int64_t hi, const Pred& holds) {
        while (lo < hi) {
            const std::int64_t mid = lo + (hi - lo) / 2;
            if (holds(mid)) lo = mid + 1;
            else hi = mid;
        }
        return lo;
    }

    static void fill(std::uint8_t* row, std::int64_t width, std::int64_t x0, std::int64_t x1,
                     const ReviewRingStyle& style) {
        x0 = std::max<std::int64_t>(x0, 0);
        x1 = std::min<std::int64_t>(x1, width - 1);
        for (std::int64_t x = x0; x <= x1; ++x) {
            std::uint8_t* p = row + 3 * x;
            p[0] = style.colour[0];
            p[1] = style.colour[1];
            p[2] = style.colour[2];
        }
    }

    RgbImage& image_;
    float radius_;
    std::vector<RowBounds> bounds_;
};

std::uint64_t first_question_of(const Template& tmpl, const std::string& name) {
    for (const Field& field : tmpl.fields)
        if (field.name == name) return field.first_question;
    return 1;
}

// The status of the cell that a bubble belongs to; blank when no cell matches.
class CellStatusLookup {
public:
    explicit CellStatusLookup(const FieldRead& field) : kind_(field.kind) {
        if (!field.cells.empty()) first_ = field.cells.front().status;
        for (const Cell& cell : field.cells) by_index_.try_emplace(cell.index, cell.status);
    }

    CellStatus status(const BubbleRead& bubble, std::uint64_t first_question) const {
        switch (kind_) {
            case FieldKind::Choice: return first_;
            case FieldKind::Answers: return find(first_question + bubble.row);
            case FieldKind::Columns: return find(bubble.col + 1);
        }
        return CellStatus::Blank;
    }

private:
    CellStatus find(std::uint64_t index) const {
        const auto it = by_index_.find(index);
        return it == by_index_.end() ? CellStatus::Blank : it->second;
    }

    FieldKind kind_;
    CellStatus first_ = CellStatus::Blank;
    std::unordered_map<std::uint64_t, CellStatus> by_index_;
};

}  // namespace

RgbImage render_review(RgbView page, const SheetRead& sheet, const Template& tmpl) {
    RgbImage image;
    image.width = page.width;
    image.height = page.height;
    image.pixels.assign(page.pixels, page.pixels + page.byte_count());
    draw_review_rings(image, sheet, tmpl);
    return image;
}

void draw_review_rings(RgbImage& image, const SheetRead& sheet, const Template& tmpl) {
    RingPainter painter(image, review_ring_radius(image.width, tmpl));
    for (const FieldRead& field : sheet.fields) {
        const std::uint64_t first_question = first_question_of(tmpl, field.name);
        const CellStatusLookup cells(field);
        for (const BubbleRead& bubble : field.bubbles) {
            const CellStatus status = cells.status(bubble, first_question);
            painter.paint(bubble.x, bubble.y, review_ring_style(bubble.score, sheet.threshold, status));
        }
    }
}

}  // namespace kavrin::omr

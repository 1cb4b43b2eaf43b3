// Pencil marks and seeded answer patterns. A mark's shape (jitter of its
// centre, unevenness of its edge, the kind of a partial mark) is drawn from a
// generator seeded by the fill's seed and the mark's place and style, so a mark
// looks the same whatever else the sheet holds. Shapes are given in reference
// pixels relative to the bubble and drawn through the page geometry.

#include <cmath>
#include <numbers>

#include "sheet_kit_internal.hpp"

namespace kavrin::kit {

namespace {

using detail::Ink;
using detail::RefBox;
using detail::Rng;

// Dark pencil of a full mark (gray levels) and its grain: red ink stays near 200.
constexpr double kDarkPencil = 58.0;
constexpr double kDarkGrain = 14.0;
// A partial mark is a little lighter than a full one.
constexpr double kPartialPencil = 70.0;
// Light pencil: about 105 of red ink, near the sheet threshold's range.
constexpr double kLightPencil = 150.0;
constexpr double kLightGrain = 8.0;
// What an eraser leaves behind: about 30 of red ink, below every sheet threshold.
constexpr double kErasureResidue = 225.0;
constexpr double kErasureGrain = 4.0;
// Stray dots and strokes of a pen or sharp pencil.
constexpr double kStrayPencil = 40.0;
// Radius of a full mark as a share of the bubble radius: slightly inside the ring.
constexpr double kFullMin = 0.80;
constexpr double kFullMax = 0.90;
// Largest shift of a mark's centre from the bubble's, as a share of the radius.
constexpr double kJitter = 0.06;
// Amplitude of each of the three waves that make a mark's edge uneven, share of its radius.
constexpr double kWobble = 0.03;
// Soft pencil edge, reference pixels.
constexpr double kPencilEdge = 2.0;
constexpr double kErasureEdge = 3.0;
// Stray marks: dot radius and stroke length (shares of the radius), stroke half-width (reference pixels).
constexpr double kStrayDot = 0.22;
constexpr double kStrayStroke = 0.8;
constexpr double kStrayHalfWidth = 1.5;
// A dot inside a bubble, as a share of the radius: enough ink to pass most thresholds.
constexpr double kDotShare = 0.38;
// A crossing-out: each stroke of the X reaches this share of the radius from
// the middle, past the ring, and is this share of the radius wide on each side.
constexpr double kCrossReach = 1.15;
constexpr double kCrossHalfWidth = 0.1;
// Grid distance assumed where a bubble has no neighbour, as a share of the radius.
constexpr double kLoneSpacing = 2.4;

Ink gray_ink(double level) { return Ink{level, level, level + 4.0}; }

auto grained(double level, double amplitude, std::uint64_t seed) {
    return [=](std::uint32_t x, std::uint32_t y) { return gray_ink(level + amplitude * detail::grain(seed, x, y)); };
}

// An uneven disc: the radius varies with the angle by three small waves.
struct Blob {
    double cx = 0.0, cy = 0.0, r = 0.0;
    std::array<double, 3> phase{};
    static constexpr std::array<double, 3> kWaves = {3.0, 5.0, 8.0};

    double sdf(double x, double y) const {
        const double dx = x - cx, dy = y - cy;
        const double angle = std::atan2(dy, dx);
        double radius = r;
        for (std::size_t i = 0; i < 3; ++i) radius += r * kWobble * std::sin(kWaves[i] * angle + phase[i]);
        return std::hypot(dx, dy) - radius;
    }
    RefBox box() const {
        const double reach = r * (1.0 + 3.0 * kWobble) + 2.0;
        return {cx - reach, cy - reach, cx + reach, cy + reach};
    }
};

Blob make_blob(Rng& rng, const omr::Bubble& bubble, double radius, double share) {
    Blob blob;
    blob.cx = bubble.x + rng.uniform(-kJitter, kJitter) * radius;
    blob.cy = bubble.y + rng.uniform(-kJitter, kJitter) * radius;
    blob.r = share * radius;
    for (double& p : blob.phase) p = rng.uniform(0.0, 2.0 * std::numbers::pi);
    return blob;
}

void draw_blob(RgbImage& page, const PageGeometry& g, const Blob& blob, double edge, double level, double amplitude,
               std::uint64_t seed) {
    detail::paint_sdf(page, g, blob.box(), edge, [&](double x, double y) { return blob.sdf(x, y); },
                      grained(level, amplitude, seed));
}

// A full mark's disc cut across the direction `angle` near the middle: the part kept.
void draw_half(RgbImage& page, const PageGeometry& g, Rng& rng, const omr::Bubble& bubble, double radius,
               double angle, double level, std::uint64_t seed) {
    const double cx = bubble.x, cy = bubble.y;
    const double c = std::cos(angle), s = std::sin(angle);
    const Blob blob = make_blob(rng, bubble, radius, kFullMax);
    const double offset = rng.uniform(-0.1, 0.1) * radius;
    detail::paint_sdf(
        page, g, RefBox{cx - radius, cy - radius, cx + radius, cy + radius}, kPencilEdge,
        [&](double x, double y) { return std::max(blob.sdf(x, y), (x - cx) * c + (y - cy) * s - offset); },
        grained(level, kDarkGrain, seed));
}

void draw_partial(RgbImage& page, const PageGeometry& g, Rng& rng, const omr::Bubble& bubble, double radius,
                  std::uint64_t seed) {
    const double cx = bubble.x, cy = bubble.y;
    const double angle = rng.uniform(0.0, 2.0 * std::numbers::pi);
    const double c = std::cos(angle), s = std::sin(angle);
    const RefBox box{cx - radius, cy - radius, cx + radius, cy + radius};
    const auto ink = grained(kPartialPencil, kDarkGrain, seed);
    switch (rng.below(3)) {
        case 0:  // half of the disc, cut along a random direction
            draw_half(page, g, rng, bubble, radius, angle, kPartialPencil, seed);
            break;
        case 1: {  // a thick check mark, slightly turned
            const double tilt = rng.uniform(-0.3, 0.3);
            const double tc = std::cos(tilt), ts = std::sin(tilt);
            auto at = [&](double u, double v) { return Point{cx + (u * tc - v * ts) * radius, cy + (u * ts + v * tc) * radius}; };
            const Point a = at(-0.45, 0.0), b = at(-0.1, 0.45), e = at(0.55, -0.5);
            const double half = 0.18 * radius;
            detail::paint_sdf(
                page, g, box, kPencilEdge,
                [&](double x, double y) {
                    return std::min(detail::sdf_capsule(x, y, a.x, a.y, b.x, b.y, half),
                                    detail::sdf_capsule(x, y, b.x, b.y, e.x, e.y, half));
                },
                ink);
            break;
        }
        default: {  // a narrow oval smudge across the bubble
            const double ax = 0.8 * radius, ay = 0.35 * radius;
            detail::paint_sdf(
                page, g, box, kPencilEdge,
                [&](double x, double y) {
                    const double u = (x - cx) * c + (y - cy) * s;
                    const double v = -(x - cx) * s + (y - cy) * c;
                    return (std::hypot(u / ax, v / ay) - 1.0) * ay;
                },
                ink);
            break;
        }
    }
}

void draw_crossed_out(RgbImage& page, const PageGeometry& g, Rng& rng, const omr::Bubble& bubble, double radius,
                      std::uint64_t seed) {
    draw_blob(page, g, make_blob(rng, bubble, radius, rng.uniform(kFullMin, kFullMax)), kPencilEdge, kDarkPencil,
              kDarkGrain, seed);
    const double tilt = rng.uniform(-0.2, 0.2);
    const double reach = kCrossReach * radius;
    const double box = reach + kCrossHalfWidth * radius + kPencilEdge;
    for (const double angle : {std::numbers::pi / 4.0 + tilt, -std::numbers::pi / 4.0 + tilt}) {
        const double dx = reach * std::cos(angle), dy = reach * std::sin(angle);
        detail::paint_sdf(
            page, g, RefBox{bubble.x - box, bubble.y - box, bubble.x + box, bubble.y + box}, kPencilEdge,
            [&](double x, double y) {
                return detail::sdf_capsule(x, y, bubble.x - dx, bubble.y - dy, bubble.x + dx, bubble.y + dy,
                                           kCrossHalfWidth * radius);
            },
            grained(kDarkPencil, kDarkGrain, seed));
    }
}

void draw_stray(RgbImage& page, const PageGeometry& g, Rng& rng, Point at, double radius) {
    const auto ink = [](std::uint32_t, std::uint32_t) { return gray_ink(kStrayPencil); };
    if (rng.below(2) == 0) {
        const double r = kStrayDot * radius;
        detail::paint_sdf(
            page, g, RefBox{at.x - r, at.y - r, at.x + r, at.y + r}, 1.0,
            [&](double x, double y) { return detail::sdf_circle(x, y, at.x, at.y, r); }, ink);
        return;
    }
    const double angle = rng.uniform(-0.5, 0.5);
    const double half = kStrayStroke * radius / 2.0;
    const Point a{at.x - half * std::cos(angle), at.y - half * std::sin(angle)};
    const Point b{at.x + half * std::cos(angle), at.y + half * std::sin(angle)};
    const double reach = half + kStrayHalfWidth;
    detail::paint_sdf(
        page, g, RefBox{at.x - reach, at.y - reach, at.x + reach, at.y + reach}, 1.0,
        [&](double x, double y) { return detail::sdf_capsule(x, y, a.x, a.y, b.x, b.y, kStrayHalfWidth); }, ink);
}

std::uint64_t mark_seed(std::uint64_t seed, const FillMark& mark) {
    std::uint64_t h = detail::hash_combine(seed, mark.field);
    h = detail::hash_combine(h, mark.bubble);
    return detail::hash_combine(h, static_cast<std::uint64_t>(mark.style));
}

}  // namespace

namespace detail {

Point stray_anchor(const omr::Template& tmpl, std::size_t field_index, std::size_t bubble_index) {
    const omr::Field& field = tmpl.fields[field_index];
    const omr::Bubble& bubble = field.bubbles[bubble_index];
    double dx = 0.0, dy = 0.0;
    for (const omr::Bubble& other : field.bubbles) {
        if (other.row == bubble.row && (other.col == bubble.col + 1 || other.col + 1 == bubble.col) && dx == 0.0)
            dx = std::abs(static_cast<double>(other.x) - bubble.x);
        if (other.col == bubble.col && (other.row == bubble.row + 1 || other.row + 1 == bubble.row) && dy == 0.0)
            dy = std::abs(static_cast<double>(other.y) - bubble.y);
    }
    const double lone = kLoneSpacing * tmpl.radius;
    if (dx == 0.0) dx = lone;
    if (dy == 0.0) dy = lone;
    return {bubble.x + dx / 2.0, bubble.y + dy / 2.0};
}

void draw_mark(RgbImage& page, const PageGeometry& g, const omr::Template& tmpl, const FillMark& mark,
               std::uint64_t seed) {
    if (mark.field >= tmpl.fields.size() || mark.bubble >= tmpl.fields[mark.field].bubbles.size()) return;
    const omr::Bubble& bubble = tmpl.fields[mark.field].bubbles[mark.bubble];
    const double radius = tmpl.radius;
    const std::uint64_t own = mark_seed(seed, mark);
    Rng rng(own);
    switch (mark.style) {
        case MarkStyle::Full:
            draw_blob(page, g, make_blob(rng, bubble, radius, rng.uniform(kFullMin, kFullMax)), kPencilEdge,
                      kDarkPencil, kDarkGrain, own);
            break;
        case MarkStyle::Partial:
            draw_partial(page, g, rng, bubble, radius, own);
            break;
        case MarkStyle::LightPencil:
            draw_blob(page, g, make_blob(rng, bubble, radius, rng.uniform(kFullMin, kFullMax)), kPencilEdge,
                      kLightPencil, kLightGrain, own);
            break;
        case MarkStyle::Erasure:
            draw_blob(page, g, make_blob(rng, bubble, radius, 0.95), kErasureEdge, kErasureResidue, kErasureGrain, own);
            break;
        case MarkStyle::Stray:
            draw_stray(page, g, rng, stray_anchor(tmpl, mark.field, mark.bubble), radius);
            break;
        case MarkStyle::Dot:
            draw_blob(page, g, make_blob(rng, bubble, radius, kDotShare), kPencilEdge, kDarkPencil, kDarkGrain, own);
            break;
        case MarkStyle::HalfErased:
            draw_blob(page, g, make_blob(rng, bubble, radius, 0.95), kErasureEdge, kErasureResidue, kErasureGrain, own);
            draw_half(page, g, rng, bubble, radius, rng.uniform(0.0, 2.0 * std::numbers::pi), kDarkPencil, own);
            break;
        case MarkStyle::CrossedOut:
            draw_crossed_out(page, g, rng, bubble, radius, own);
            break;
    }
}

}  // namespace detail

namespace {

enum class Role { Full, Blank, Double, Partial, Light, Dot, HalfErased, CrossedOut, LoneCrossedOut };

struct CellSlot {
    std::size_t field = 0;
    std::vector<std::size_t> bubbles;  // indices into the field's bubbles
    std::size_t chosen = 0;            // the bubble the answer goes to
    Role role = Role::Full;
    bool erased = false;
};

std::vector<CellSlot> cell_slots(const omr::Template& tmpl) {
    std::vector<CellSlot> slots;
    for (std::size_t f = 0; f < tmpl.fields.size(); ++f) {
        const omr::Field& field = tmpl.fields[f];
        const std::uint64_t cells = omr::cell_count(field);
        std::vector<CellSlot> own(static_cast<std::size_t>(cells));
        for (std::size_t b = 0; b < field.bubbles.size(); ++b) {
            const std::uint64_t cell = omr::cell_of(field, field.bubbles[b]);
            if (cell < cells) own[static_cast<std::size_t>(cell)].bubbles.push_back(b);
        }
        for (CellSlot& slot : own) {
            if (slot.bubbles.empty()) continue;
            slot.field = f;
            slots.push_back(std::move(slot));
        }
    }
    return slots;
}

// Another bubble of the cell than the chosen one; the cell holds at least two.
std::size_t other_bubble(Rng& rng, const CellSlot& slot) {
    const std::size_t pick = rng.below(slot.bubbles.size() - 1);
    const std::size_t at = pick >= slot.chosen ? pick + 1 : pick;
    return slot.bubbles[at];
}

}  // namespace

SheetFill make_fill(const omr::FormPackage& form, const FillPattern& pattern) {
    Rng rng(pattern.seed);
    std::vector<CellSlot> slots = cell_slots(form.template_);
    for (CellSlot& slot : slots) slot.chosen = rng.below(slot.bubbles.size());

    // A seeded shuffle decides which cells get which role.
    std::vector<std::size_t> order(slots.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    for (std::size_t i = order.size(); i > 1; --i) std::swap(order[i - 1], order[rng.below(i)]);

    // Roles are dealt in this order, each to as many cells as the pattern
    // asks; a role that marks a second bubble needs a cell of two or more.
    struct Quota {
        int left;
        Role role;
        bool needs_two_bubbles;
    };
    Quota quotas[] = {
        {pattern.blank_cells, Role::Blank, false}, {pattern.double_marks, Role::Double, true},
        {pattern.partial, Role::Partial, false},   {pattern.light, Role::Light, false},
        {pattern.dots, Role::Dot, false},          {pattern.half_erased, Role::HalfErased, false},
        {pattern.crossed_out, Role::CrossedOut, true},
        {pattern.lone_crossed_out, Role::LoneCrossedOut, false},
    };
    for (const std::size_t i : order) {
        CellSlot& slot = slots[i];
        if (!pattern.light_field.empty() && form.template_.fields[slot.field].name == pattern.light_field) {
            slot.role = Role::Light;
            continue;
        }
        for (Quota& quota : quotas) {
            if (quota.left <= 0 || (quota.needs_two_bubbles && slot.bubbles.size() < 2)) continue;
            slot.role = quota.role;
            --quota.left;
            break;
        }
    }

    SheetFill fill;
    fill.seed = detail::hash_combine(pattern.seed, 0x5EED);
    auto add = [&](const CellSlot& slot, std::size_t bubble, MarkStyle style) {
        fill.marks.push_back({slot.field, bubble, style});
    };
    for (const CellSlot& slot : slots) {
        const std::size_t chosen = slot.bubbles[slot.chosen];
        switch (slot.role) {
            case Role::Full: add(slot, chosen, MarkStyle::Full); break;
            case Role::Blank: break;
            case Role::Double:
                add(slot, chosen, MarkStyle::Full);
                add(slot, other_bubble(rng, slot), MarkStyle::Full);
                break;
            case Role::Partial: add(slot, chosen, MarkStyle::Partial); break;
            case Role::Light: add(slot, chosen, MarkStyle::LightPencil); break;
            case Role::Dot: add(slot, chosen, MarkStyle::Dot); break;
            case Role::HalfErased: add(slot, chosen, MarkStyle::HalfErased); break;
            case Role::CrossedOut:
                add(slot, chosen, MarkStyle::Full);
                add(slot, other_bubble(rng, slot), MarkStyle::CrossedOut);
                break;
            case Role::LoneCrossedOut: add(slot, chosen, MarkStyle::CrossedOut); break;
        }
    }

    // Erasures: a changed answer beside a full mark, then an answer erased from a blank cell, in turn.
    for (int e = 0; e < pattern.erasures; ++e) {
        const Role wanted = e % 2 == 0 ? Role::Full : Role::Blank;
        for (const std::size_t i : order) {
            CellSlot& slot = slots[i];
            if (slot.erased || slot.role != wanted) continue;
            if (wanted == Role::Full && slot.bubbles.size() < 2) continue;
            slot.erased = true;
            const std::size_t bubble =
                wanted == Role::Full ? other_bubble(rng, slot) : slot.bubbles[rng.below(slot.bubbles.size())];
            add(slot, bubble, MarkStyle::Erasure);
            break;
        }
    }

    for (int s = 0; s < pattern.strays && !slots.empty(); ++s) {
        const CellSlot& slot = slots[rng.below(slots.size())];
        add(slot, slot.bubbles[rng.below(slot.bubbles.size())], MarkStyle::Stray);
    }
    return fill;
}

}  // namespace kavrin::kit

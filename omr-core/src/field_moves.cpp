// The moves of whole fields across the page.
//
// A page whose scale across the feed differs from its scale along it (the
// mark map takes one scale, from the marks), or a slight keystone, moves the
// rings ever farther from their predicted places the farther they lie from
// the mark column: on the right side of a wide form by more than the ring
// search reaches. Each field is therefore moved across as a whole to where
// its own printed rings lie, the fields nearest the column first; the moves
// of the fields whose rings were seen, per page pixel of distance from the
// column, predict the next field's, around which it is searched.
//
// Ink alone is no evidence of a ring: pencil fills and handwriting collect
// more of it than a faded ring, and a ring laid half over a fill collects the
// most. What a printed ring shows, and a fill or a smooth shade does not, is
// a sharp peak: the ring's ink where it lies on the print rises above the ink
// of the same ring a little to the left and a little to the right, each. (A
// fill that overflows its ring makes the ring's ink rise towards the fill
// only.) A sampled ring shows a ring at the move where that peak is highest
// and clear of the paper's grain; a field moves only to a place where most of
// its sampled rings show one. Otherwise it stays where the timing marks put
// it.
//
// Equal rings in rows at one pitch agree just as well on a move by a whole
// pitch as on the right one: every ring then shows its neighbour's print. So
// the rings only give the place of the field's grid up to whole pitches; the
// field's own geometry tells which: at the right move the bubbles at both
// ends of its rows show rings, a pitch off one end shows what lies beyond the
// field. (Heavy pencil shaded there peaks as a ring does, but is as dark
// inside as on the ring, where a printed ring is lighter.) Where the ends
// cannot tell, the move within a quarter pitch of the timing marks' place is
// taken; where there is none, the field stays where the marks put it and its
// cells are flagged. Where the marks' place leaves
// fields unsure, those whose rings were not seen are placed by the fills of
// the whole page instead, where these tell their place clearly (below).

#include "omr/field_moves.hpp"
#include "omr/ring_leap.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <numeric>

#include "common/f32.hpp"
#include "omr/read_fields.hpp"
#include "omr/ring_sides.hpp"
#include "omr/ring_window.hpp"

namespace kavrin::omr {

namespace {

// Fields are searched at least this far (reference pixels) around their
// predicted move and the marks' place ...
constexpr float kFieldReach = 12.0f;
// ... and up to this share of their pitch: a ring's neighbour lies a pitch
// away, so around one place the search never holds both; where the
// prediction and the marks' place lie apart, the field's ends decide.
constexpr float kReachShare = 0.45f;
// Bubbles of a field whose rings are sampled for a move.
constexpr std::size_t kFieldSample = 40;
// The ring beside which a ring's rise is measured lies this share of the
// radius to either side, and at least the width of the ring's band (page
// pixels), so that the band no longer covers the printed stroke there.
constexpr float kBesideShare = 0.4f;
constexpr std::int32_t kLeastBeside = 4;
// The least rise (mean ink per ring pixel, on each side) that shows a
// printed ring: several times what the grain of paper, noise and JPEG make
// in the rise of one ring, a tenth of what the faintest colour print makes.
constexpr float kLeastRise = 1.5f;
// A ring whose row the mark map puts this share of the radius off (a turned
// page whose marks are partly cut off) crosses its print instead of lying on
// it, and peaks to one side of it: each ring is also looked at this far above
// and below.
constexpr float kOffRowShare = 0.35f;
// Rings that show a ring within this share of the bubble pitch (at least a
// pixel) of the field's move agree with it: across a wide field on a page
// whose scales differ, its rings lie that much apart from one move, which
// the search of each bubble then takes up; a neighbour's column lies a whole
// pitch away.
constexpr float kAgreeShare = 0.2f;
// Fewest agreeing rings that show a field's rings ...
constexpr std::size_t kFewestRings = 3;
// ... and more than this share of the sampled ones.
constexpr struct {
    std::size_t num, den;
} kRingedShare{1, 2};
// Where a field's ends cannot tell its place among moves a pitch apart, the
// one within this share of the pitch of the timing marks' place is sure.
constexpr float kLargeMoveShare = 0.25f;
// ... and no farther from it than this share of the radius: bubbles set far
// apart (a booklet's or a sex row's two) make that share of their pitch
// several radii, and a move of more than a radius that nothing confirms
// puts the measured disc mostly off a fill.
constexpr float kMostUnconfirmedMove = 1.0f;
// The page's fills vote for the place among those a pitch apart that lies
// nearest their fit: beyond half the pitch from the place the rings took,
// that is another. Nearer, the fit only strays, as it does by a third of a
// short field's pitch on clean pages far from the column.
constexpr float kOtherPlaceShare = 0.5f;
// A field whose rings are not seen is unsure where the fields around it
// moved more than this share of its pitch: the timing marks' place is off.
constexpr float kUnsureShare = 0.2f;
// Where nothing else places a field, its fills are looked for up to a whole
// pitch from the marks' place.
constexpr float kWholePitchShare = 1.0f;
// Bubbles at each end of a field's rows that are looked at to tell its place.
constexpr std::size_t kEndSample = 16;
// A bubble lies beside another in its row where it is this share of the pitch
// from one pitch away across, and within a radius along.
constexpr float kBesideTolerance = 0.5f;
// The ends of a field's rows show rings within this share of the pitch of
// the place its rings agree on: that place is the middle of many rings'.
constexpr float kEndAgreeShare = 0.1f;
// How many times more clearly the bubbles at an end of a field's rows must
// show rings than the places a pitch beyond them.
constexpr std::int64_t kEndContrast = 2;
// The ends of a field's rows show its rings where their peak reaches this
// part of its agreeing rings' median peak (see least_end_peak): the end
// rings peak lower than the others where a frame's line or a label lies a
// few pixels beside them, to a quarter of them; what lies a pitch beyond
// the ends (a number, handwriting, the next block's edge) peaks an eighth
// as high or less.
constexpr std::int64_t kEndShareOfRing = 6;
// Row ends of fewer bubbles than this (a short field: a booklet or class
// row, a pair of boxes) are each told by one or two bubbles, and one fill
// hides its ring while heavy pencil a pitch beyond peaks like one: there the
// ends show a move only within a quarter pitch (kLargeMoveShare) of where
// the fields before put the field.
constexpr std::size_t kFewestEndBubbles = 3;
// A ring whose highest peak is dark inside (a fill, a black number beside)
// takes instead a peak lighter inside only where it reaches this part of
// the field's printed rings' median peak: its own print peaks lower where a
// label or a frame's line lies beside it, to a quarter; what a filled
// bubble's label or a stray line beside it makes, a radius off the bubble,
// peaks about an eighth, and taken for the ring it moves the field by as
// much.
constexpr std::int64_t kStandInShareOfRing = 4;
// Fewest agreeing rings whose line over the field's width gives its tilt:
// the slope of a handful of whole-pixel moves is as much their rounding as
// the page's scale; eight spread over the field's columns fix its ends to
// well under a pixel.
constexpr std::size_t kFewestTiltRings = 8;

// Where a ring showed its printed ring: its move and its place across.
struct RingShown {
    std::int32_t move;
    float x;
    std::int64_t rise = 0;
    std::int32_t dy = 0;     // the row, down from the bubble, where it peaked
    std::size_t bubble = 0;  // the field's bubble
};

// The tilt of a field about `centre_x` from its agreeing rings' moves off
// the grid's place (`residual`, each at its x): the least-squares line's
// slope. None where too few rings agree or they all lie in one column.
std::optional<float> ring_slope(std::span<const RingShown> residual, float centre_x) {
    if (residual.size() < kFewestTiltRings) return std::nullopt;
    double mean_x = 0.0;
    double mean_move = 0.0;
    for (const RingShown& r : residual) mean_x += r.x - centre_x, mean_move += r.move;
    mean_x /= static_cast<double>(residual.size());
    mean_move /= static_cast<double>(residual.size());
    double covariance = 0.0;
    double variance = 0.0;
    for (const RingShown& r : residual) {
        const double dx = r.x - centre_x - mean_x;
        covariance += dx * (r.move - mean_move);
        variance += dx * dx;
    }
    // Rings less than a pixel apart across on average tell no slope.
    if (!(variance >= static_cast<double>(residual.size()))) return std::nullopt;
    return static_cast<float>(covariance / variance);
}

// A distance across less the whole pitches in it: -step/2 .. step/2.
std::int32_t grid_residual(std::int32_t d, std::int32_t step) {
    std::int32_t r = ((d % step) + step) % step;
    if (2 * r > step) r -= step;
    return r;
}

// How far a ring's ink at a move rises above the same ring's ink `beside`
// pixels to the left and to the right: the smaller of the two rises.
std::int64_t peak_rise(std::int64_t left, std::int64_t at, std::int64_t right) {
    return std::min(at - left, at - right);
}

// The bubbles of a field sampled for its move: up to kFieldSample of them,
// every step-th one round the field, the step prime to the field's size.
// The bubbles are listed row by row, and a step that is a multiple of the
// row's length would sample a single column (beside the question numbers,
// or at the edge of a block) instead of the field.
std::vector<std::size_t> sampled_bubbles(std::size_t count) {
    std::vector<std::size_t> sample;
    if (count <= kFieldSample) {
        for (std::size_t i = 0; i < count; ++i) sample.push_back(i);
        return sample;
    }
    std::size_t step = (count + kFieldSample - 1) / kFieldSample;
    while (std::gcd(step, count) != 1) ++step;
    for (std::size_t k = 0; k < kFieldSample; ++k) sample.push_back(k * step % count);
    return sample;
}

// The field's bubble pitch across (page pixels): the median distance from a
// sampled bubble to the nearest one beside it in its row.
float pitch_across(std::span<const PointF> points, std::size_t stride, float radius) {
    std::vector<float> nearest;
    for (std::size_t i = 0; i < points.size(); i += stride) {
        float best = std::numeric_limits<float>::infinity();
        for (const PointF& q : points) {
            const float dx = std::abs(q.x - points[i].x);
            if (std::abs(q.y - points[i].y) < radius && dx > radius && dx < best) best = dx;
        }
        if (std::isfinite(best)) nearest.push_back(best);
    }
    if (nearest.empty()) return kLonePitch * radius;
    std::nth_element(nearest.begin(), nearest.begin() + static_cast<std::ptrdiff_t>(nearest.size() / 2), nearest.end());
    return nearest[nearest.size() / 2];
}

// The cells of field `f`'s bubbles, none where they are not told.
std::span<const std::uint32_t> cells_of(std::span<const std::span<const std::uint32_t>> cells, std::size_t f) {
    return f < cells.size() ? cells[f] : std::span<const std::uint32_t>{};
}

// Where a field's rings cannot be seen, its pencil still shows where its
// bubbles lie: fills sit on bubbles, and their ink is summed over the
// measured disc at every bubble of the field. The ink (of 255, over the
// disc) of one fill in light pencil: a placement
// that collects this much more ink than the timing marks' place over the
// field, a fill's worth, shows the field's fills off its bubbles.
constexpr float kOneFillInk = 100.0f;

// A bubble holds a mark at a place where its disc collects this share of a
// light fill's ink more than the field's typical bubble there: well above
// the grain and JPEG of a blank disc, below the part of a light hand's fill
// that a disc still collects half a pitch off it.
constexpr float kMarkRiseShare = 0.25f;

// Whether the fills of a field lie clearly off where its bubbles are put
// (`points`): some placement more than `unsure_share` of the pitch and up to
// `reach_share` of it away collects a fill's worth more ink over all of the
// field's discs. A field without fills, or whose fills fit its places as well
// as any other, is not off. Where the bubbles' cells are told (`cells`, as
// follow_fields takes them), each cell counts one mark (one_mark_cell_ink):
// ink beyond a cell's one mark does not pull a placement.
bool fills_off_placement(std::span<const PointF> points, const ByteMap& ink, float radius, float pitch,
                         float unsure_share, float reach_share, std::span<const std::uint32_t> cells = {}) {
    const std::vector<PixelOffset> disc = disc_offsets(kMeasuredDiscShare * radius);
    if (disc.empty()) return false;
    const RingWindow window(disc);
    const std::int32_t reach = round_to<std::int32_t>(reach_share * pitch);
    const auto tried = static_cast<std::size_t>(2 * std::int64_t{reach} + 1);
    std::vector<std::uint64_t> total(tried, 0);
    std::vector<std::uint32_t> row(tried);
    const bool by_cell = cells.size() == points.size() &&
                         std::all_of(cells.begin(), cells.end(), [&](std::uint32_t c) { return c < points.size(); });
    std::vector<std::uint32_t> sums(by_cell ? points.size() * tried : 0);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const PointF& p = points[i];
        window.sums_along_row(ink, round_to<std::int32_t>(p.x), round_to<std::int32_t>(p.y), -reach, row);
        if (!by_cell) {
            for (std::size_t k = 0; k < tried; ++k) total[k] += row[k];
            continue;
        }
        std::copy(row.begin(), row.end(), sums.begin() + static_cast<std::ptrdiff_t>(i * tried));
    }
    if (by_cell)
        total = one_mark_cell_ink(sums, cells, tried, static_cast<std::size_t>(reach),
                                  static_cast<std::uint32_t>(kMarkRiseShare * kOneFillInk * static_cast<float>(disc.size())));
    const std::uint64_t staying = total[static_cast<std::size_t>(reach)];
    const auto margin = static_cast<std::uint64_t>(kOneFillInk * static_cast<float>(disc.size()));
    for (std::size_t k = 0; k < tried; ++k) {
        const float away = std::abs(static_cast<float>(static_cast<std::int64_t>(k) - reach));
        if (away > unsure_share * pitch && total[k] >= staying + margin) return true;
    }
    return false;
}

// A printed ring is lighter inside than on its stroke; heavy pencil (a fill,
// a shaded blot beside a field) as wide as a bubble is as dark inside as on
// the ring laid over it, and peaks as a ring does where the ring lies on its
// edge. A peak shows a printed ring only where the disc inside the ring holds
// less ink per pixel than the ring, by at least the rise that shows one. The
// disc is the fills' measured disc, well inside the stroke.
class CentreTest {
public:
    CentreTest(std::span<const PixelOffset> ring, float radius)
        : ring_(ring), disc_offsets_(disc_offsets(kMeasuredDiscShare * radius)), disc_(disc_offsets_),
          ring_pixels_(static_cast<float>(ring.size())), disc_pixels_(static_cast<float>(disc_offsets_.size())) {}

    bool lighter_inside(const ByteMap& ink, std::int32_t x, std::int32_t y) const {
        if (disc_offsets_.empty() || ring_pixels_ == 0.0f) return true;
        const std::uint32_t on_ring = ring_.sum(ink, x, y);
        const std::uint32_t inside = disc_.sum(ink, x, y);
        return static_cast<float>(on_ring) / ring_pixels_ - static_cast<float>(inside) / disc_pixels_ >= kLeastRise;
    }

private:
    RingWindow ring_;
    std::vector<PixelOffset> disc_offsets_;
    RingWindow disc_;
    float ring_pixels_;
    float disc_pixels_;
};

// The bubbles at the two ends of a field's rows, up to kEndSample of each:
// those without a bubble of the field about one pitch to their left, and
// those without one to their right. The blocks of a field printed side by
// side each have their own ends.
struct RowEnds {
    std::vector<PointF> left;
    std::vector<PointF> right;
    bool single_column = true;  // no bubble has a neighbour in its row
};

RowEnds row_ends(std::span<const PointF> points, float pitch, float radius) {
    RowEnds ends;
    const float tolerance = kBesideTolerance * pitch;
    // By height, so that each bubble is compared with its own row alone.
    std::vector<std::size_t> by_y(points.size());
    std::iota(by_y.begin(), by_y.end(), std::size_t{0});
    std::stable_sort(by_y.begin(), by_y.end(), [&](std::size_t a, std::size_t b) { return points[a].y < points[b].y; });
    std::size_t lo = 0;
    for (std::size_t k = 0; k < by_y.size(); ++k) {
        const PointF& p = points[by_y[k]];
        while (points[by_y[lo]].y <= p.y - radius) ++lo;
        bool has_left = false;
        bool has_right = false;
        for (std::size_t j = lo; j < by_y.size() && points[by_y[j]].y < p.y + radius; ++j) {
            const float dx = points[by_y[j]].x - p.x;
            if (std::abs(dx + pitch) < tolerance) has_left = true;
            if (std::abs(dx - pitch) < tolerance) has_right = true;
        }
        if (has_left || has_right) ends.single_column = false;
        if (!has_left) ends.left.push_back(p);
        if (!has_right) ends.right.push_back(p);
    }
    const auto thin = [](std::vector<PointF>& end) {
        if (end.size() <= kEndSample) return;
        const std::size_t stride = (end.size() + kEndSample - 1) / kEndSample;
        std::vector<PointF> kept;
        for (std::size_t i = 0; i < end.size(); i += stride) kept.push_back(end[i]);
        end = std::move(kept);
    };
    thin(ends.left);
    thin(ends.right);
    return ends;
}

// What shows a printed ring around a move: the ring, the disc inside it, the
// distance of the rings beside it, the least peak and how far from the move a
// peak may lie.
struct RingTest {
    const RingWindow& ring;
    const CentreTest& centre;
    const ByteMap& ink;
    std::int32_t beside;
    std::int32_t off_row;
    std::int64_t least_peak;
    std::int32_t agree;
    FieldTilt tilt;  // the field's bubbles lie this much farther off than a move
};

// Whether no bubble of a field has a neighbour in its row: a column of
// bubbles, one per row.
bool lone_column(std::span<const PointF> points, float radius) {
    const std::size_t stride = (points.size() + kFieldSample - 1) / kFieldSample;
    return row_ends(points, pitch_across(points, stride, radius), radius).single_column;
}

// How clearly the bubbles of `end`, at the `side` end of the field's rows,
// show printed rings within `agree` of `move` (plus the field's tilt at each
// bubble): end_ring_peak of each bubble's highest peak there (0 where a
// bubble shows none), a bubble whose peak is as dark inside as on its ring
// holding pencil.
std::int64_t end_peak(std::span<const PointF> end, RowEnd side, const RingTest& test, std::int32_t move,
                      std::vector<std::uint32_t>& sums, std::vector<EndBubblePeak>& peaks) {
    if (end.empty()) return 0;
    const auto b = static_cast<std::size_t>(test.beside);
    const std::size_t tried = 2 * (static_cast<std::size_t>(test.agree) + b) + 1;
    sums.resize(tried);
    peaks.clear();
    for (const PointF& p : end) {
        std::int64_t best = 0;
        std::int64_t best_one_sided = 0;
        std::int32_t best_x = 0;
        std::int32_t best_y = 0;
        bool best_inked_beside = false;
        const std::int32_t x = round_to<std::int32_t>(p.x);
        const std::int32_t first = move + round_to<std::int32_t>(test.tilt.move(p)) - test.agree - test.beside;
        for (const std::int32_t dy : {0, -test.off_row, test.off_row}) {
            const std::int32_t y = round_to<std::int32_t>(p.y) + dy;
            test.ring.sums_along_row(test.ink, x, y, first, sums);
            for (std::size_t k = b; k + b < tried; ++k) {
                const std::int64_t rise = peak_rise(sums[k - b], sums[k], sums[k + b]);
                if (rise > best) {
                    best = rise, best_x = x + first + static_cast<std::int32_t>(k), best_y = y;
                    best_inked_beside = ink_beside_takes_rise(sums[k - b], sums[k], sums[k + b], test.least_peak, side);
                }
                best_one_sided = std::max(best_one_sided, rise_beside_darker(sums[k - b], sums[k], sums[k + b]));
            }
        }
        const bool pencil = best > 0 && !test.centre.lighter_inside(test.ink, best_x, best_y);
        const bool hidden = !pencil && ring_hidden_beside(best, best_one_sided, test.least_peak);
        peaks.push_back({best, pencil, hidden, !pencil && !hidden && best_inked_beside});
    }
    return end_ring_peak(peaks);
}

// Where the field's rings leave more than one place a pitch apart, the row
// ends of the one taken must show rings clearly more than a pitch beyond
// them, at both ends: a place at the edge of the window searched has its
// neighbour a pitch beyond outside it, yet one end of its rows lands there
// on what lies beside the field all the same (heavy pencil, a number, the
// next column of print) where the field lies a pitch the other way. Where
// the rings leave one place, the ends need only show rings.
template <typename LeftBeyond, typename RightBeyond>
bool ends_stand_out(std::size_t places, std::int64_t left, std::int64_t right, LeftBeyond left_beyond,
                    RightBeyond right_beyond) {
    if (places < 2) return true;
    return ends_contrast(left, left_beyond()) && ends_contrast(right, right_beyond());
}

// Among moves a whole pitch apart, on all of which most of the field's rings
// lie on printed rings, the one its own geometry shows. A move a pitch off
// puts one end of every row on what lies beyond the field, so where there
// are several, the bubbles at the left ends of the rows must show rings
// clearly more than a pitch to their left (bare paper, a number, the frame's
// line, which a ring touches with a short arc only), and so on the right
// (ends_stand_out); at either end they must show rings. None where not
// exactly one move shows so.
std::optional<std::int32_t> move_shown_by_ends(const RowEnds& ends, const RingTest& test,
                                               std::span<const std::int32_t> equivalents, std::int32_t step,
                                               std::vector<std::uint32_t>& sums) {
    std::vector<EndBubblePeak> peaks;
    std::optional<std::int32_t> shown;
    for (const std::int32_t m : equivalents) {
        const std::int64_t left = end_peak(ends.left, RowEnd::left, test, m, sums, peaks);
        const std::int64_t right = end_peak(ends.right, RowEnd::right, test, m, sums, peaks);
        if (left < test.least_peak || right < test.least_peak) continue;
        if (!ends_stand_out(
                equivalents.size(), left, right,
                [&] { return end_peak(ends.left, RowEnd::left, test, m - step, sums, peaks); },
                [&] { return end_peak(ends.right, RowEnd::right, test, m + step, sums, peaks); }))
            continue;
        if (shown) return std::nullopt;
        shown = m;
    }
    return shown;
}

// A field of one bubble per row has no grid whose place its ends could
// tell: its rings agree on one place only. That place shows the column's
// printed rings where its bubbles there peak as rings, lighter inside than
// on their stroke, as the ends of a wide field's rows must: heavy pencil
// shaded beside the column peaks as a ring does but is as dark inside.
bool column_shows_rings(const RowEnds& ends, const RingTest& test, std::int32_t phase,
                        std::vector<std::uint32_t>& sums) {
    std::vector<EndBubblePeak> peaks;
    return end_peak(ends.left, RowEnd::lone_column, test, phase, sums, peaks) >= test.least_peak;
}

// Whether the column also shows printed rings at another place clearly
// apart from `phase`, where the fields before (`predicted`) or the timing
// marks (0) put it: a column of rings printed beside it (the next field's)
// agrees with its rings just as its own print does. Places within
// `apart` of the phase hold the same rings.
bool column_shows_rings_elsewhere(const RowEnds& ends, const RingTest& test, std::int32_t phase,
                                  std::int32_t predicted, std::int32_t apart, std::vector<std::uint32_t>& sums) {
    for (const std::int32_t other : {predicted, 0})
        if (std::abs(other - phase) > apart && column_shows_rings(ends, test, other, sums)) return true;
    return false;
}

// Whether a sampled ring's peak, `move` across and `dy` along from the
// bubble at `p`, shows ink on both sides of the ring: a frame's line the
// ring touches with one side peaks as sharply across, by that side alone.
bool peak_on_both_sides(const RingSides& sides, const ByteMap& ink, const PointF& p, std::int32_t move,
                        std::int32_t dy) {
    const SideInk r = sides.ink(ink, round_to<std::int32_t>(p.x) + move, round_to<std::int32_t>(p.y) + dy);
    return ink_on_both_sides(r);
}

// Whether the rings that agree on a field's place show printed rings where
// each peaked (agreeing_rings_show_print): counted until the verdict is
// known, as a page whose rings print has it after half of them.
bool agreeing_rings_on_both_sides(std::span<const RingShown> agreeing, const RingSides& sides, const ByteMap& ink,
                                  std::span<const PointF> points) {
    std::size_t on_both_sides = 0;
    for (std::size_t k = 0; k < agreeing.size(); ++k) {
        if (agreeing_rings_show_print(on_both_sides, agreeing.size())) return true;
        // The rest, all on both sides, would not make it.
        if (!agreeing_rings_show_print(on_both_sides + agreeing.size() - k, agreeing.size())) return false;
        const RingShown& r = agreeing[k];
        if (peak_on_both_sides(sides, ink, points[r.bubble], r.move, r.dy)) ++on_both_sides;
    }
    return agreeing_rings_show_print(on_both_sides, agreeing.size());
}

// A sampled ring's peak: its rise, at a move across, `dy` along.
struct SampledPeak {
    std::int64_t rise = 0;
    std::int32_t move = 0;
    std::int32_t dy = 0;
};

// Where a sampled ring's peaks are looked for: the moves lo..hi, the rings
// `beside` to either side, the rows `off_row` above and below, and the
// least peak that shows a ring in place of a peak dark inside
// (least_stand_in_peak).
struct PeakSearch {
    std::int32_t lo = 0;
    std::int32_t hi = 0;
    std::int32_t beside = 0;
    std::int32_t off_row = 0;
    std::int64_t least_peak = 0;
};

// The rows a sampled ring's peaks are looked for on, in this order, in
// off_row steps from the bubble's own: the order decides between equal peaks.
constexpr std::array<std::int32_t, 3> kPeakRows{0, -1, 1};

// A sampled ring's sums at every tried move, one row per kPeakRows entry.
using RingRowSums = std::array<std::span<const std::uint32_t>, kPeakRows.size()>;

// The peak a sampled ring at `p` shows its printed ring by: its highest
// (`highest`) unless that is as dark inside as on its ring, and then its
// highest peak lighter inside, where one reaches the least peak. The search
// reaches from the marks' place to beyond the prediction, more than a
// pitch where they lie apart, and a black question number or a fill a
// pitch beside a ring peaks higher than the ring's own print; taken for the
// ring's place, it agrees with the grid only by chance and shows ink on
// neither side. A ring that shows nothing lighter inside keeps its highest
// peak, as before.
SampledPeak printed_peak(const CentreTest& centre, const ByteMap& ink, const PointF& p, const SampledPeak& highest,
                         const PeakSearch& search, const RingRowSums& rows) {
    const std::int32_t x = round_to<std::int32_t>(p.x);
    const std::int32_t y = round_to<std::int32_t>(p.y);
    if (centre.lighter_inside(ink, x + highest.move, y + highest.dy)) return highest;
    const std::int32_t first = search.lo - search.beside;
    std::optional<SampledPeak> printed;
    for (std::size_t r = 0; r < kPeakRows.size(); ++r) {
        const std::int32_t dy = kPeakRows[r] * search.off_row;
        const std::span<const std::uint32_t> sums = rows[r];
        const auto at = [&](std::int32_t dx) { return std::int64_t{sums[static_cast<std::size_t>(dx - first)]}; };
        for (std::int32_t dx = search.lo; dx <= search.hi; ++dx) {
            const std::int64_t rise = peak_rise(at(dx - search.beside), at(dx), at(dx + search.beside));
            if (rise < search.least_peak || (printed && rise <= printed->rise)) continue;
            if (centre.lighter_inside(ink, x + dx, y + dy)) printed = SampledPeak{rise, dx, dy};
        }
    }
    return printed.value_or(highest);
}

// How the sampled rings whose highest peak is lighter inside (a printed
// ring's) peak: their upper median, 0 where none is.
std::int64_t typical_printed_rise(const CentreTest& centre, const ByteMap& ink, std::span<const PointF> points,
                                  std::span<const std::size_t> sample, std::span<const std::int64_t> best_rise,
                                  std::span<const std::int32_t> best_move, std::span<const std::int32_t> best_dy,
                                  std::int64_t least_peak) {
    std::vector<std::int64_t> rises;
    for (std::size_t i = 0; i < sample.size(); ++i) {
        if (best_rise[i] < least_peak) continue;
        const PointF& p = points[sample[i]];
        if (centre.lighter_inside(ink, round_to<std::int32_t>(p.x) + best_move[i], round_to<std::int32_t>(p.y) + best_dy[i]))
            rises.push_back(best_rise[i]);
    }
    return rises.empty() ? 0 : upper_median(rises);
}

struct FieldMove {
    std::int32_t across = 0;
    FieldTilt tilt;
    bool ringed = false;
    bool unsure = false;
    bool near_marks_only = false;
};

// The moves the rings show, and the fields whose rings' grid the ends of
// their rows did not place: those took the place nearest the timing marks'
// among places a pitch apart.
struct RingMoves {
    FieldMoves moves;
    std::vector<bool> near_marks_only;
};

// The moves the fields' own rings show, and the fields the timing marks'
// place leaves unsure where they are not seen: each cell (`cells`, where
// told) counts one mark in the fills that show that.
RingMoves follow_rings(std::span<const std::span<const PointF>> fields, const MarkMap& map, const ByteMap& ink,
                       float radius, std::span<const std::span<const std::uint32_t>> cells = {}) {
    RingMoves rings;
    FieldMoves& result = rings.moves;
    result.across.assign(fields.size(), 0);
    result.tilt.assign(fields.size(), FieldTilt{});
    result.ringed.assign(fields.size(), false);
    result.unsure.assign(fields.size(), false);
    rings.near_marks_only.assign(fields.size(), false);
    if (map.pairs.empty()) return rings;
    const std::vector<PixelOffset> offsets = ring_offsets(radius);
    if (offsets.empty()) return rings;
    const RingWindow ring(offsets);
    const CentreTest centre(offsets, radius);
    const RingSides sides(offsets, disc_offsets(kMeasuredDiscShare * radius));
    const std::int32_t least_reach = round_to<std::int32_t>(kFieldReach * map.s);
    const std::int32_t beside = std::max(kLeastBeside, round_to<std::int32_t>(kBesideShare * radius));
    const std::int32_t off_row = round_to<std::int32_t>(kOffRowShare * radius);
    const auto least_peak = static_cast<std::int64_t>(std::ceil(kLeastRise * static_cast<float>(offsets.size())));
    // Page x of the mark column: the first pair's mark.
    const float column_x = map.pairs.front().x_offset + map.pairs.front().template_x;

    struct Order {
        float distance;
        std::size_t field;
    };
    std::vector<Order> order;
    for (std::size_t f = 0; f < fields.size(); ++f) {
        const std::span<const PointF> points = fields[f];
        if (points.empty()) continue;
        float sum = 0.0f;
        for (const PointF& p : points) sum += p.x;
        order.push_back({sum / static_cast<float>(points.size()) - column_x, f});
    }
    std::stable_sort(order.begin(), order.end(), [](const Order& a, const Order& b) { return a.distance < b.distance; });

    double moved_by_distance = 0.0;  // sum of move x distance over the ringed fields
    double distance_squared = 0.0;
    std::vector<std::uint32_t> table;
    std::vector<std::uint32_t> end_sums;
    for (const Order& o : order) {
        const std::span<const PointF> points = fields[o.field];
        const double fitted = distance_squared > 0.0 ? moved_by_distance / distance_squared * o.distance : 0.0;
        const std::int32_t predicted = round_to<std::int32_t>(static_cast<float>(fitted));
        // Around the prediction and around the marks' place: a prediction
        // from the fields before is no evidence of this field's place, and
        // where the two lie a column apart the field's ends decide.
        const std::size_t stride = (points.size() + kFieldSample - 1) / kFieldSample;
        const float pitch = pitch_across(points, stride, radius);
        const std::int32_t reach = std::max(least_reach, static_cast<std::int32_t>(kReachShare * pitch));
        const std::int32_t lo = std::min(predicted, 0) - reach;
        const std::int32_t hi = std::max(predicted, 0) + reach;
        // The ink of every sampled ring at every move and beside it, a row of moves per ring.
        const std::int32_t first = lo - beside;
        const auto tried = static_cast<std::size_t>(std::int64_t{hi} + beside - first + 1);
        const std::vector<std::size_t> sample = sampled_bubbles(points.size());
        const std::size_t sampled = sample.size();
        // Each ring's peak at every move, and the move where it shows a ring,
        // if any: the highest peak over the rows the ring may lie off the map's.
        const std::int32_t agree = std::max(1, round_to<std::int32_t>(kAgreeShare * pitch));
        std::vector<RingShown> shows;
        std::vector<std::int64_t> best_rise(sampled, 0);
        std::vector<std::int32_t> best_move(sampled, 0);
        std::vector<std::int32_t> best_dy(sampled, 0);
        // Every row's sums are kept: printed_peak looks again at the same rows.
        table.resize(kPeakRows.size() * sampled * tried);
        const auto row_sums = [&](std::size_t r, std::size_t ring_index) {
            return std::span(table).subspan((r * sampled + ring_index) * tried, tried);
        };
        for (std::size_t r = 0; r < kPeakRows.size(); ++r) {
            const std::int32_t dy = kPeakRows[r] * off_row;
            for (std::size_t i = 0; i < sampled; ++i)
                ring.sums_along_row(ink, round_to<std::int32_t>(points[sample[i]].x),
                                    round_to<std::int32_t>(points[sample[i]].y) + dy, first, row_sums(r, i));
            const auto at = [&](std::size_t ring_index, std::int32_t dx) {
                return std::int64_t{row_sums(r, ring_index)[static_cast<std::size_t>(std::int64_t{dx} - first)]};
            };
            for (std::size_t i = 0; i < sampled; ++i) {
                for (std::int32_t dx = lo; dx <= hi; ++dx) {
                    const std::int64_t rise = peak_rise(at(i, dx - beside), at(i, dx), at(i, dx + beside));
                    if (rise > best_rise[i]) best_rise[i] = rise, best_move[i] = dx, best_dy[i] = dy;
                }
            }
        }
        const std::int64_t least_stand_in = least_stand_in_peak(
            least_peak, typical_printed_rise(centre, ink, points, sample, best_rise, best_move, best_dy, least_peak));
        for (std::size_t i = 0; i < sampled; ++i) {
            if (best_rise[i] < least_peak) continue;
            const SampledPeak printed =
                printed_peak(centre, ink, points[sample[i]], {best_rise[i], best_move[i], best_dy[i]},
                             {lo, hi, beside, off_row, least_stand_in}, {row_sums(0, i), row_sums(1, i), row_sums(2, i)});
            shows.push_back({printed.move, points[sample[i]].x, printed.rise, printed.dy, sample[i]});
        }
        // The rings of a field in rows show its grid's place up to whole
        // pitches: a ring agrees with a move where it shows a ring within
        // `agree` of it or of a move whole pitches from it. A field of one
        // bubble per row has no grid: its rings agree with one place only.
        const RowEnds ends = row_ends(points, pitch, radius);
        const std::int32_t step = std::max(1, round_to<std::int32_t>(pitch));
        const auto off_grid = [&](std::int32_t d) {
            return std::abs(ends.single_column ? d : grid_residual(d, step));
        };
        std::size_t agreeing = 0;
        std::int32_t phase = predicted;
        for (std::int32_t dx = lo; dx <= hi; ++dx) {
            const auto count = static_cast<std::size_t>(
                std::count_if(shows.begin(), shows.end(), [&](const RingShown& r) { return off_grid(r.move - dx) <= agree; }));
            if (count > agreeing || (count == agreeing && std::abs(dx - predicted) < std::abs(phase - predicted)))
                agreeing = count, phase = dx;
        }
        FieldTilt tilt;
        std::int64_t typical_rise = 0;  // of the agreeing rings: how this page prints the field's rings
        bool shows_print = true;
        if (agreeing > 0) {
            // The middle of the agreeing rings' places.
            std::vector<std::int32_t> residuals;
            std::vector<RingShown> agreeing_rings;
            std::vector<RingShown> agreeing_shown;  // as each showed its ring
            for (const RingShown& r : shows) {
                if (off_grid(r.move - phase) > agree) continue;
                residuals.push_back(ends.single_column ? r.move - phase : grid_residual(r.move - phase, step));
                agreeing_rings.push_back({residuals.back(), r.x, r.rise});
                agreeing_shown.push_back(r);
            }
            shows_print = agreeing_rings_on_both_sides(agreeing_shown, sides, ink, points);
            std::vector<std::int64_t> rises;
            for (const RingShown& r : agreeing_rings) rises.push_back(r.rise);
            typical_rise = upper_median(rises);
            // Where the rings spread across the field beyond what its row
            // ends are looked at within, the line through them places it,
            // taken at the field's middle.
            const float centre_x = o.distance + column_x;
            const std::optional<float> slope = ring_slope(agreeing_rings, centre_x);
            float half_width = 0.0f;
            for (const PointF& p : points) half_width = std::max(half_width, std::abs(p.x - centre_x));
            const auto end_agree = static_cast<float>(std::max(1, round_to<std::int32_t>(kEndAgreeShare * pitch)));
            const std::int32_t flat = upper_median(residuals);
            std::vector<RingOffGrid> off_grid_rings;
            for (const RingShown& r : agreeing_rings) off_grid_rings.push_back({static_cast<float>(r.move), r.x});
            if (!ends.single_column && slope && follows_tilt(*slope, half_width, end_agree) &&
                tilt_holds_rings(off_grid_rings, {centre_x, *slope}, static_cast<float>(flat), end_agree)) {
                float at_centre = 0.0f;
                for (const RingShown& r : agreeing_rings) at_centre += static_cast<float>(r.move) - *slope * (r.x - centre_x);
                phase += round_to<std::int32_t>(at_centre / static_cast<float>(agreeing_rings.size()));
                tilt = {centre_x, *slope};
            } else {
                phase += flat;
            }
        }
        const RingTest test{ring, centre, ink, beside, off_row, least_end_peak(least_peak, typical_rise),
                            std::max(1, round_to<std::int32_t>(kEndAgreeShare * pitch)), tilt};
        // A column's place its rings agree on shows its rings only where they
        // peak as printed rings do there; else they are not seen.
        const bool column_rings = !ends.single_column || (agreeing > 0 && column_shows_rings(ends, test, phase, end_sums));
        const bool rings_seen = column_rings && agreeing >= std::min(kFewestRings, sampled - 1) &&
                                agreeing * kRingedShare.den > sampled * kRingedShare.num && shows_print;
        FieldMove move;
        if (rings_seen) {
            // The moves whole pitches from the grid's place within the
            // window (where its rings may show), from the left.
            std::vector<std::int32_t> equivalents;
            if (ends.single_column) {
                equivalents.push_back(phase);
            } else {
                std::int32_t m = phase;
                while (m - step >= lo - agree) m -= step;
                for (; m <= hi + agree; m += step) equivalents.push_back(m);
            }
            std::optional<std::int32_t> by_ends;
            if (!ends.single_column) {
                by_ends = move_shown_by_ends(ends, test, equivalents, step, end_sums);
            } else {
                // Rings that agree within `agree` of a place are looked for
                // there; a place twice that apart holds other rings.
                RingTest wide = test;
                wide.agree = agree;
                const bool elsewhere = column_shows_rings_elsewhere(ends, wide, phase, predicted, 2 * agree, end_sums);
                if (column_place_sure(phase, predicted, elsewhere, pitch)) by_ends = phase;
            }
            bool shown = by_ends.has_value();
            std::int32_t shown_move = by_ends.value_or(0);
            if (shown && !ends.single_column &&
                !short_ends_confirm(std::min(ends.left.size(), ends.right.size()), shown_move, predicted, pitch))
                shown = false;
            if (!shown) {
                // Where the ends cannot tell, a move the timing marks' place
                // lies within a fraction of the pitch of is still sure, as
                // long as the moves of the fields before put the marks' place
                // there as well: where they moved the fields around it most
                // of a pitch, the marks' place is off by as much, and the
                // rings' grid agrees with a place a pitch from the field's
                // own as well as with it.
                const auto near_marks = std::find_if(equivalents.begin(), equivalents.end(), [&](std::int32_t m) {
                    return near_marks_place(m, predicted, pitch, radius);
                });
                if (near_marks != equivalents.end()) {
                    shown = true;
                    shown_move = *near_marks;
                    move.near_marks_only = true;
                }
            }
            if (shown) {
                move.ringed = true;
                move.across = shown_move;
                move.tilt = tilt;
            } else {
                move.unsure = true;
            }
        } else {
            move.unsure = static_cast<float>(std::abs(predicted)) > kUnsureShare * pitch ||
                          fills_off_placement(points, ink, radius, pitch, kUnsureShare, kWholePitchShare,
                                              cells_of(cells, o.field));
        }
        // A place taken for being near the timing marks' is as sure as the
        // marks' place and no surer: it tells nothing of the page's scale,
        // and a few pixels of it at a field near the column would grow into
        // most of a pitch at the far side.
        if (move.ringed && !move.near_marks_only) {
            moved_by_distance += static_cast<double>(move.across) * o.distance;
            distance_squared += static_cast<double>(o.distance) * o.distance;
        }
        result.across[o.field] = move.across;
        result.tilt[o.field] = move.tilt;
        result.ringed[o.field] = move.ringed;
        result.unsure[o.field] = move.unsure;
        rings.near_marks_only[o.field] = move.near_marks_only;
    }
    return rings;
}

// ---------------------------------------------------------------------------
// Where rings are not seen (a light copy keeps the timing marks and the
// pencil only), the fields are placed by their fills. The timing column gives
// the scale along the feed alone; the scale across, and a keystone's change
// of it down the page, move a bubble across in proportion to its distance
// from the column. One such model of the whole page is fitted to the fills of
// all its fields: it is the one whose bubbles collect the most fill ink.
// Moving a single field onto its neighbouring column keeps most of that
// field's fills; no model does so without moving the fields nearer the column
// off theirs as well, and those lose their fills, so the page's fills pin the
// model down where no field's own fills can. A field whose rings were not seen
// takes the model's place only where every model that moves some pencilled
// bubble of it half a pitch or more (or some bubble onto pencil) collects
// clearly less fill ink; a field that lies alone
// in its part of the page, with few fills to tell a stretch of it from its
// place, may not.

// The largest difference of the scale across from the scale along that a
// scanner makes (a share): feed rollers slip by a percent or two.
constexpr float kMostScaleGap = 0.04f;
// The largest keystone: the scale across changes by up to this share between
// the top and the bottom of the page.
constexpr float kMostKeystone = 0.016f;
// Coarse steps of the model, in page pixels of move at the farthest bubble;
// the best coarse model is refined pixel by pixel within one coarse step.
constexpr std::int32_t kCoarseStep = 3;
// Models that move some pencilled bubble this share of its field's pitch or
// more from the best one are other placements of the page ...
constexpr float kOtherPlacementShare = 0.5f;
// ... and must collect at least this many fills' worth less ink.
constexpr float kSureFills = 4.0f;
// A bubble whose disc collects this share of a light fill's ink under a model
// holds pencil there: more than the grain and JPEG of a blank disc.
constexpr float kInkedShare = 0.5f;
// A field's own fills contradict a large move of it where the marks' place
// collects this share of a light fill's ink more: more than the grain and
// JPEG of a blank field's discs, less than the fill a move of more than a
// quarter pitch loses.
constexpr float kContradictingFill = 0.5f;
// A field's fills lie on the places a fit puts its bubbles at where their
// median offset across is within this share of the pitch: a fill lies within
// a tenth of it wherever it is drawn, and the fit's scale and keystone put a
// far bubble off by a few pixels more.
constexpr float kOwnFillsOnShare = 0.2f;
// ... and off a place its row ends gave beyond this share: farther than any
// fill drawn on its bubble lies.
constexpr float kOwnFillsOffShare = 0.2f;
// A place a whole pitch over lands each row's fill on a bubble of its row as
// well, but for those of the end column beyond it, a fifth of the cells of a
// five-choice block: where the fit's place finds this many more fills, the
// row ends' place is a pitch off. One or two more may be strays.
constexpr std::size_t kFewestFillsMore = 3;

// Every evidence bubble's fill ink over moves across, a row of moves per bubble.
struct FillTable {
    std::vector<PointF> points;
    std::vector<float> distance;  // from the column, page pixels
    std::vector<std::int32_t> reach;
    std::vector<std::size_t> start;  // first entry of each bubble's row
    std::vector<std::uint32_t> sums;
    std::vector<float> pitch;         // of each bubble's field
    std::vector<std::size_t> field;  // index among the chosen fields
    // The cell each bubble belongs to, numbered across the page: a cell
    // holds one mark, so its fill ink is the most any one of its bubbles
    // collects.
    std::vector<std::size_t> cell;
    std::size_t cells = 0;
};

// The fill ink all evidence cells collect under the model (scale, keystone),
// each the most of one of its bubbles. Ink beyond one fill in a cell, heavy
// pencil beside a row's end or handwriting across a column, that a model
// lands an end bubble on, then gains that model nothing where the cell's
// fill already lies on another of its bubbles: only a cell's one mark pulls.
std::uint64_t model_ink(const FillTable& table, float scale, float keystone, float mid_y,
                        std::vector<std::uint32_t>& cell_ink) {
    cell_ink.assign(table.cells, 0);
    for (std::size_t i = 0; i < table.points.size(); ++i) {
        const float move = table.distance[i] * (scale + keystone * (table.points[i].y - mid_y));
        const std::int32_t dx = std::clamp(round_to<std::int32_t>(move), -table.reach[i], table.reach[i]);
        std::uint32_t& most = cell_ink[table.cell[i]];
        most = std::max(most, table.sums[table.start[i] + static_cast<std::size_t>(dx + table.reach[i])]);
    }
    return std::accumulate(cell_ink.begin(), cell_ink.end(), std::uint64_t{0});
}

// The fill ink one evidence bubble collects under the model (scale, keystone).
std::uint32_t bubble_ink(const FillTable& table, std::size_t i, float scale, float keystone, float mid_y) {
    const float move = table.distance[i] * (scale + keystone * (table.points[i].y - mid_y));
    const std::int32_t dx = std::clamp(round_to<std::int32_t>(move), -table.reach[i], table.reach[i]);
    return table.sums[table.start[i] + static_cast<std::size_t>(dx + table.reach[i])];
}

// The model, and for each chosen field whether every model that moves some
// bubble of it half a pitch or more collects clearly less ink.
struct FillFit {
    AcrossModel model;
    std::vector<bool> sure;
};

std::optional<FillFit> fit_across_to_fills(std::span<const std::span<const PointF>> fields,
                                               std::span<const std::span<const std::uint32_t>> cells,
                                               std::span<const std::size_t> chosen, float column_x,
                                               const ByteMap& ink, float radius) {
    const std::vector<PixelOffset> disc = disc_offsets(kMeasuredDiscShare * radius);
    if (disc.empty() || chosen.empty() || ink.height == 0) return std::nullopt;
    const float mid_y = 0.5f * static_cast<float>(ink.height);
    const float half_height = mid_y;
    const float most_keystone = 0.5f * kMostKeystone / half_height;
    const RingWindow window(disc);
    FillTable table;
    float farthest = 0.0f;
    for (std::size_t k = 0; k < chosen.size(); ++k) {
        const std::size_t f = chosen[k];
        const std::size_t stride = (fields[f].size() + kFieldSample - 1) / kFieldSample;
        const float pitch = pitch_across(fields[f], stride, radius);
        const std::size_t first_cell = table.cells;
        for (std::size_t i = 0; i < fields[f].size(); ++i) {
            const PointF& p = fields[f][i];
            // A field whose cells are not told has a cell per bubble.
            const std::size_t cell =
                f < cells.size() && i < cells[f].size() && cells[f][i] < fields[f].size() ? cells[f][i] : i;
            table.cell.push_back(first_cell + cell);
            table.cells = std::max(table.cells, first_cell + cell + 1);
            const float distance = p.x - column_x;
            const std::int32_t reach = static_cast<std::int32_t>(
                std::ceil(std::abs(distance) * (kMostScaleGap + most_keystone * half_height))) + 1;
            table.points.push_back(p);
            table.distance.push_back(distance);
            table.reach.push_back(reach);
            table.start.push_back(table.sums.size());
            table.pitch.push_back(pitch);
            table.field.push_back(k);
            table.sums.resize(table.sums.size() + 2 * static_cast<std::size_t>(reach) + 1);
            window.sums_along_row(ink, round_to<std::int32_t>(p.x), round_to<std::int32_t>(p.y), -reach,
                                  std::span(table.sums).last(2 * static_cast<std::size_t>(reach) + 1));
            farthest = std::max(farthest, std::abs(distance));
        }
    }
    if (!(farthest >= 1.0f)) return std::nullopt;
    // Steps of a pixel's move at the farthest bubble, at the bottom of the page for the keystone.
    const float scale_step = 1.0f / farthest;
    const float keystone_step = 1.0f / (farthest * half_height);
    const std::int32_t scale_steps = static_cast<std::int32_t>(std::ceil(kMostScaleGap / scale_step));
    const std::int32_t keystone_steps = static_cast<std::int32_t>(std::ceil(most_keystone / keystone_step));
    struct Tried {
        std::int32_t a, b;
        std::uint64_t ink;
    };
    std::vector<Tried> coarse;
    std::vector<std::uint32_t> cell_ink;
    Tried best{0, 0, 0};
    for (std::int32_t a = -scale_steps; a <= scale_steps; a += kCoarseStep)
        for (std::int32_t b = -keystone_steps; b <= keystone_steps; b += kCoarseStep) {
            const Tried t{a, b, model_ink(table, static_cast<float>(a) * scale_step, static_cast<float>(b) * keystone_step, mid_y, cell_ink)};
            coarse.push_back(t);
            if (t.ink > best.ink) best = t;
        }
    const Tried coarse_best = best;
    for (std::int32_t a = coarse_best.a - kCoarseStep + 1; a < coarse_best.a + kCoarseStep; ++a)
        for (std::int32_t b = coarse_best.b - kCoarseStep + 1; b < coarse_best.b + kCoarseStep; ++b) {
            const std::uint64_t at = model_ink(table, static_cast<float>(a) * scale_step, static_cast<float>(b) * keystone_step, mid_y, cell_ink);
            if (at > best.ink) best = {a, b, at};
        }
    // Per field, the most ink of a model that reads some bubble of it elsewhere.
    const float best_scale = static_cast<float>(best.a) * scale_step;
    const float best_keystone = static_cast<float>(best.b) * keystone_step;
    const auto inked = static_cast<std::uint32_t>(kInkedShare * kOneFillInk * static_cast<float>(disc.size()));
    std::vector<std::uint64_t> other(chosen.size(), 0);
    // Asked for every coarse model: taken once.
    std::vector<bool> inked_at_best(table.points.size());
    for (std::size_t i = 0; i < table.points.size(); ++i)
        inked_at_best[i] = bubble_ink(table, i, best_scale, best_keystone, mid_y) >= inked;
    for (const Tried& t : coarse) {
        const float t_scale = static_cast<float>(t.a) * scale_step;
        const float t_keystone = static_cast<float>(t.b) * keystone_step;
        for (std::size_t i = 0; i < table.points.size(); ++i) {
            std::uint64_t& most = other[table.field[i]];
            if (t.ink <= most) continue;
            const float gap = table.distance[i] * (t_scale - best_scale + (t_keystone - best_keystone) * (table.points[i].y - mid_y));
            if (reads_bubble_elsewhere(gap, table.pitch[i], inked_at_best[i],
                                       inked_at_best[i] || bubble_ink(table, i, t_scale, t_keystone, mid_y) >= inked))
                most = t.ink;
        }
    }
    // The margin counts the page's own fills: a light hand's are lighter than
    // a light fill, and so is every placement's loss.
    model_ink(table, best_scale, best_keystone, mid_y, cell_ink);
    const auto light_fill = static_cast<std::uint32_t>(kOneFillInk * static_cast<float>(disc.size()));
    const auto margin = static_cast<std::uint64_t>(kSureFills * static_cast<float>(page_fill_unit(cell_ink, inked, light_fill)));
    FillFit fit{{column_x, mid_y, static_cast<float>(best.a) * scale_step, static_cast<float>(best.b) * keystone_step},
                std::vector<bool>(chosen.size(), false)};
    for (std::size_t k = 0; k < chosen.size(); ++k) fit.sure[k] = best.ink >= other[k] + margin;
    return fit;
}

// The fill ink a field's discs collect at `points`: where the bubbles' cells
// are told (`cells`, as follow_fields takes them), each cell counts the most
// one of its bubbles collects, so that ink beyond a cell's one mark (heavy
// pencil beside a row's end that a place lands an end bubble on) adds
// nothing where the cell's fill lies on another of its bubbles.
std::uint64_t field_fill_ink(std::span<const PointF> points, std::span<const std::uint32_t> cells, const ByteMap& ink,
                             const RingWindow& disc) {
    const bool by_cell = cells.size() == points.size() &&
                         std::all_of(cells.begin(), cells.end(), [&](std::uint32_t c) { return c < points.size(); });
    std::vector<std::uint32_t> cell_most(by_cell ? points.size() : 0, 0);
    std::vector<std::uint32_t> one(1);
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        disc.sums_along_row(ink, round_to<std::int32_t>(points[i].x), round_to<std::int32_t>(points[i].y), 0, one);
        if (by_cell) cell_most[cells[i]] = std::max(cell_most[cells[i]], one[0]);
        else total += one[0];
    }
    return std::accumulate(cell_most.begin(), cell_most.end(), total);
}

// Whether the page's fills move some bubble of a field farther from the
// timing marks' place than a quarter of its pitch against the field's own
// fills: its discs collect half a light fill's worth more ink at the marks'
// place than at the fills' place, each cell counting its one mark. The
// field's printed rings, which would confirm such a move, are not seen, and
// ink beside the field (handwriting across it, heavy pencil in the columns
// beside it) pulls the page's fit as much as its fills do. A field whose fills
// agree with the move, or that has none to tell (a blank field reads blank at
// either place), keeps it. Counted bubble by bubble, a right move of most of
// a pitch is contradicted by ink beyond the cells' marks alone (a blot beyond
// a row's end that the marks' place lands an end bubble on, a second mark in
// a row): the marks' place lands each row's fill on the bubble beside it,
// nearly as well as the right place does.
bool fills_move_contradicted(std::span<const PointF> at_marks, std::span<const PointF> placed,
                             std::span<const std::uint32_t> cells, const AcrossModel& model, const ByteMap& ink,
                             float radius, float pitch) {
    const bool large = std::any_of(at_marks.begin(), at_marks.end(),
                                   [&](const PointF& p) { return std::abs(model.move(p)) > kLargeMoveShare * pitch; });
    if (!large) return false;
    const std::vector<PixelOffset> disc = disc_offsets(kMeasuredDiscShare * radius);
    if (disc.empty()) return false;
    const RingWindow window(disc);
    const auto margin = static_cast<std::uint64_t>(kContradictingFill * kOneFillInk * static_cast<float>(disc.size()));
    return field_fill_ink(at_marks, cells, ink, window) >= field_fill_ink(placed, cells, ink, window) + margin;
}

// Whether a field's own fills, found around its bubbles, lie on the place
// the page's fit moved it to (`placed`) and off the timing marks' place
// (fills_settle_contradicted_move). Where heavy pencil lies beyond the row
// ends and the hand is light, the marks' place, part of a pitch off, lands
// each row's end bubble on a blot darker than the row's own fill and collects
// more ink than the fit's place; the fills themselves then lie between the
// marks' bubbles, and on the fit's.
bool own_fills_settle_move(std::span<const PointF> at_marks, std::span<const PointF> placed,
                           std::span<const std::uint32_t> cells, const ByteMap& ink, float radius) {
    return fills_settle_contradicted_move(fills_offset(at_marks, cells, ink, radius),
                                          fills_offset(placed, cells, ink, radius), field_pitch(placed, radius).across);
}

// Whether the page's fills place some bubble of a field nearer another of the
// places a pitch apart than the move its rings took where their row ends could not
// tell it from the moves a pitch away: the marks' place that choice rests on
// is then off by about as much as the pitch, and the place a pitch away may
// be the field's own.
bool fills_disagree_with_move(std::span<const PointF> at_marks, std::int32_t across, const FieldTilt& tilt,
                              const AcrossModel& model, float radius) {
    const std::size_t stride = (at_marks.size() + kFieldSample - 1) / kFieldSample;
    const float pitch = pitch_across(at_marks, stride, radius);
    return std::any_of(at_marks.begin(), at_marks.end(), [&](const PointF& p) {
        return std::abs(model.move(p) - static_cast<float>(across) - tilt.move(p)) > kOtherPlaceShare * pitch;
    });
}

// The farthest the page's fit puts a bubble of a field from the place its
// rings took (page pixels across).
float farthest_fit_gap(std::span<const PointF> at_marks, std::int32_t across, const FieldTilt& tilt,
                       const AcrossModel& model) {
    float farthest = 0.0f;
    for (const PointF& p : at_marks)
        farthest = std::max(farthest, std::abs(model.move(p) - static_cast<float>(across) - tilt.move(p)));
    return farthest;
}

// A field's own fills at the place its rings took and at the page's fit
// (fills_confirm_fit tells what they show), their offsets measured at both
// places with the print around every bubble taken away: the printed rings,
// seen here, collect more ink between two bubbles than a fill on one.
struct OwnFills {
    std::optional<FillsOffset> at_rings;
    std::optional<FillsOffset> at_fit;
    float pitch = 0.0f;
};

OwnFills own_fills_at_both(std::span<const PointF> at_marks, std::int32_t across, const FieldTilt& tilt,
                           const AcrossModel& model, std::span<const std::uint32_t> cells, const ByteMap& ink,
                           float radius) {
    std::vector<PointF> by_rings(at_marks.begin(), at_marks.end());
    std::vector<PointF> by_fit(at_marks.begin(), at_marks.end());
    for (std::size_t i = 0; i < at_marks.size(); ++i) {
        by_rings[i].x += static_cast<float>(across) + tilt.move(at_marks[i]);
        by_fit[i].x += model.move(at_marks[i]);
    }
    return {fills_offset(by_rings, cells, ink, radius), fills_offset(by_fit, cells, ink, radius),
            field_pitch(by_rings, radius).across};
}

// What the page's fills show of a field they placed: whether a place of it
// nearer than half its pitch collects a fill's worth more ink, or its own
// fills contradict a large move (`near`), and whether one up to a whole pitch
// away does (`within_pitch`).
struct FillPlacedDoubt {
    std::size_t field;
    bool near;
    bool within_pitch;
};

// A fit of the page's fills under which no field it placed is doubted near
// its place holds across the page: the scale and keystone it found are the
// page's. Where some field is doubted, the fit was pulled (ink beside the
// fields far from the column weighs most in the scale) and may be off by a
// pitch where it is sure by its margin.
bool fit_consistent(std::span<const FillPlacedDoubt> doubts) {
    return std::none_of(doubts.begin(), doubts.end(), [](const FillPlacedDoubt& d) { return d.near; });
}

// A field placed by a consistent fit is doubted only near its place: the fit
// rules out the places a pitch over, which the field's fills alone cannot
// tell (there each row's fills but an end one lie on a bubble of the field
// as well, and ink beyond the row ends, question numbers or heavy pencil in
// the margin, takes the place of the one lost). Under a pulled fit, a place
// up to a whole pitch away that collects more of its fills makes it unsure.
bool unsure_by_fills(const FillPlacedDoubt& doubt, bool fit_consistent) {
    return doubt.near || (!fit_consistent && doubt.within_pitch);
}

// A full fill reaches nearly to its ring (0.8 to 0.9 of the radius): a disc
// of this share of the radius collects less of it with every pixel its
// centre lies off the fill's, where the measured disc, well inside it,
// collects the same over a few pixels and cannot tell the slope.
constexpr float kAlongDiscShare = 0.9f;
// A slope must collect this many of the page's fills' worth more ink than
// the timing marks' place: a page of few fills, or fills that lie on their
// bubbles as the marks put them, keeps the marks' place.
constexpr float kAlongSureFills = 1.0f;

// The slope along which the fields placed by the fills (`placed`, bubbles
// at `at_marks[f]` moved across to `placed[f]`) lie off the timing marks'
// place, from their fills: each cell counts the most ink one of its bubbles
// collects at the slope's place.
AlongModel fit_along_to_fills(std::span<const std::span<const PointF>> at_marks,
                              std::span<const std::vector<PointF>> placed,
                              std::span<const std::span<const std::uint32_t>> cells, float column_x,
                              const ByteMap& ink, float radius) {
    AlongModel model{column_x, 0.0f};
    const std::vector<PixelOffset> disc = disc_offsets(kAlongDiscShare * radius);
    if (disc.empty() || ink.width == 0 || ink.height == 0) return model;
    const float most_slant =
        most_keystone_slant(kMostKeystone, static_cast<float>(ink.width), static_cast<float>(ink.height));
    float farthest = 0.0f;
    for (const std::span<const PointF> points : at_marks)
        for (const PointF& p : points) farthest = std::max(farthest, std::abs(p.x - column_x));
    if (!(farthest >= 1.0f)) return model;
    // Steps of a pixel's move at the farthest bubble.
    const float step = 1.0f / farthest;
    const auto steps = static_cast<std::int32_t>(std::ceil(most_slant / step));
    const RingWindow window(disc);
    // Each bubble's disc ink at every move down it may take, a row per bubble.
    struct Evidence {
        float distance;
        std::int32_t reach;
        std::size_t start;
        std::size_t cell;
    };
    std::vector<Evidence> evidence;
    std::vector<std::uint32_t> sums;
    std::size_t cell_count = 0;
    for (std::size_t f = 0; f < at_marks.size() && f < placed.size(); ++f) {
        const std::span<const PointF> points = at_marks[f];
        if (placed[f].size() != points.size()) continue;
        const std::span<const std::uint32_t> own = f < cells.size() ? cells[f] : std::span<const std::uint32_t>{};
        const bool by_cell = own.size() == points.size() &&
                             std::all_of(own.begin(), own.end(), [&](std::uint32_t c) { return c < points.size(); });
        for (std::size_t i = 0; i < points.size(); ++i) {
            const float distance = points[i].x - column_x;
            const std::int32_t reach =
                std::min(steps, static_cast<std::int32_t>(std::ceil(std::abs(distance) * most_slant))) + 1;
            evidence.push_back({distance, reach, sums.size(), cell_count + (by_cell ? own[i] : i)});
            const std::int32_t x = round_to<std::int32_t>(placed[f][i].x);
            const std::int32_t y = round_to<std::int32_t>(placed[f][i].y);
            for (std::int32_t dy = -reach; dy <= reach; ++dy) sums.push_back(window.sum(ink, x, y + dy));
        }
        cell_count += points.size();
    }
    if (evidence.empty()) return model;
    std::vector<std::uint32_t> cell_ink;
    const auto ink_at = [&](std::int32_t k) {
        cell_ink.assign(cell_count, 0);
        for (const Evidence& e : evidence) {
            const float move = static_cast<float>(k) * step * e.distance;
            const std::int32_t dy = std::clamp(round_to<std::int32_t>(move), -e.reach, e.reach);
            std::uint32_t& most = cell_ink[e.cell];
            most = std::max(most, sums[e.start + static_cast<std::size_t>(dy + e.reach)]);
        }
        return std::accumulate(cell_ink.begin(), cell_ink.end(), std::uint64_t{0});
    };
    std::vector<std::uint64_t> by_slope;
    for (std::int32_t k = -steps; k <= steps; ++k) by_slope.push_back(ink_at(k));
    ink_at(0);
    const auto light_fill = static_cast<std::uint32_t>(kOneFillInk * static_cast<float>(disc.size()));
    const auto inked = static_cast<std::uint32_t>(kInkedShare * static_cast<float>(light_fill));
    const auto margin =
        static_cast<std::uint64_t>(kAlongSureFills * static_cast<float>(page_fill_unit(cell_ink, inked, light_fill)));
    model.per_pixel = static_cast<float>(along_slope_step(by_slope, margin)) * step;
    return model;
}

// A field's mean distance across from the mark column (page pixels).
float mean_distance(std::span<const PointF> points, float column_x) {
    if (points.empty()) return 0.0f;
    float sum = 0.0f;
    for (const PointF& p : points) sum += p.x - column_x;
    return std::abs(sum / static_cast<float>(points.size()));
}

}  // namespace

std::vector<std::uint64_t> one_mark_cell_ink(std::span<const std::uint32_t> sums, std::span<const std::uint32_t> cells,
                                             std::size_t places, std::size_t home, std::uint32_t mark_rise) {
    std::vector<std::uint64_t> total(places, 0);
    if (home >= places || cells.empty() || sums.size() != cells.size() * places) return total;
    const std::size_t cell_count = static_cast<std::size_t>(*std::max_element(cells.begin(), cells.end())) + 1;
    std::vector<std::uint32_t> most(cell_count);
    for (std::size_t k = 0; k < places; ++k) {
        std::fill(most.begin(), most.end(), 0u);
        for (std::size_t i = 0; i < cells.size(); ++i) most[cells[i]] = std::max(most[cells[i]], sums[i * places + k]);
        total[k] = std::accumulate(most.begin(), most.end(), std::uint64_t{0});
    }
    // The marks are counted only where a place collects more than the
    // field's own: elsewhere they could not show its fills lying there.
    std::vector<std::uint32_t> at_place(cells.size());
    std::vector<std::uint8_t> marks(cell_count);
    const auto marks_at = [&](std::size_t k) {
        for (std::size_t i = 0; i < cells.size(); ++i) at_place[i] = sums[i * places + k];
        // The lower median: most bubbles of a field are blank.
        const auto middle = at_place.begin() + static_cast<std::ptrdiff_t>((at_place.size() - 1) / 2);
        std::nth_element(at_place.begin(), middle, at_place.end());
        const std::uint32_t typical = *middle;
        std::fill(marks.begin(), marks.end(), std::uint8_t{0});
        for (std::size_t i = 0; i < cells.size(); ++i)
            if (sums[i * places + k] >= typical + mark_rise && marks[cells[i]] < 2) ++marks[cells[i]];
        CellMarks counted;
        for (const std::uint8_t m : marks) {
            if (m >= 1) ++counted.marked;
            if (m >= 2) ++counted.doubled;
        }
        return counted;
    };
    std::optional<CellMarks> at_home;
    for (std::size_t k = 0; k < places; ++k) {
        if (k == home || total[k] <= total[home]) continue;
        if (!at_home) at_home = marks_at(home);
        if (!place_shows_fills(marks_at(k), *at_home)) total[k] = 0;
    }
    return total;
}

bool place_shows_fills(const CellMarks& here, const CellMarks& home) {
    return 2 * here.doubled <= here.marked && here.marked >= home.marked;
}

std::uint32_t page_fill_unit(std::span<const std::uint32_t> cell_ink, std::uint32_t inked, std::uint32_t light_fill) {
    std::vector<std::uint32_t> pencilled;
    for (const std::uint32_t c : cell_ink)
        if (c >= inked) pencilled.push_back(c);
    if (pencilled.empty()) return light_fill;
    return std::min(light_fill, upper_median(pencilled));
}

bool beyond_pulled_fit(float distance, float nearest_contradicted) { return distance > nearest_contradicted; }

namespace {

// The ringed fields nearest a fills-placed one whose moves are weighed: a
// skewed or keystoned page moves fields farther apart by smoothly more, so
// only the closest few bracket its move.
constexpr std::size_t kNearestRinged = 3;
// Ringed fields farther than this many of the field's pitches (about a third
// of a page's width at its bubbles' pitch) say too little of its move.
constexpr float kNearRingedPitches = 16.0f;
// The near ringed fields agree on the page's moves where they lie within this
// share of a pitch of each other; the field is unsure where the fills move it
// more than this share of a pitch beyond all of them, nearer a pitch over
// than its own print.
constexpr float kRingedAgreeShare = 0.5f;
constexpr float kFillOffRingedShare = 0.5f;

// The nearest page pixel of `points` to `centre`.
float nearest_distance(PointF centre, std::span<const PointF> points) {
    float nearest = std::numeric_limits<float>::infinity();
    for (const PointF& p : points) nearest = std::min(nearest, std::hypot(p.x - centre.x, p.y - centre.y));
    return nearest;
}

PointF centre_of(std::span<const PointF> points) {
    PointF sum{0.0f, 0.0f};
    for (const PointF& p : points) sum = {sum.x + p.x, sum.y + p.y};
    const auto n = static_cast<float>(points.size());
    return {sum.x / n, sum.y / n};
}

}  // namespace

bool fill_move_off_ringed_neighbours(std::span<const RingedNeighbour> ringed, float fill_move, float pitch) {
    if (!(pitch > 0.0f)) return false;
    std::vector<RingedNeighbour> near;
    for (const RingedNeighbour& r : ringed)
        if (r.distance <= kNearRingedPitches * pitch) near.push_back(r);
    std::sort(near.begin(), near.end(),
              [](const RingedNeighbour& a, const RingedNeighbour& b) { return a.distance < b.distance; });
    if (near.size() > kNearestRinged) near.resize(kNearestRinged);
    if (near.size() < 2) return false;
    const auto [lowest, highest] = std::minmax_element(
        near.begin(), near.end(), [](const RingedNeighbour& a, const RingedNeighbour& b) { return a.move < b.move; });
    if (highest->move - lowest->move > kRingedAgreeShare * pitch) return false;
    const float margin = kFillOffRingedShare * pitch;
    return fill_move < lowest->move - margin || fill_move > highest->move + margin;
}

float most_keystone_slant(float most_keystone, float width, float height) {
    if (!(height > 0.0f)) return 0.0f;
    return most_keystone * 0.5f * width / height;
}

std::int32_t along_slope_step(std::span<const std::uint64_t> ink_by_slope, std::uint64_t margin) {
    if (ink_by_slope.empty()) return 0;
    const auto most = static_cast<std::int32_t>((ink_by_slope.size() - 1) / 2);
    const auto at = [&](std::int32_t k) { return ink_by_slope[static_cast<std::size_t>(k + most)]; };
    // From the marks' place outwards, so that a tie keeps the smaller slope.
    std::int32_t best = 0;
    for (std::int32_t d = 1; d <= most; ++d)
        for (const std::int32_t k : {-d, d})
            if (at(k) > at(best)) best = k;
    return at(best) >= at(0) + margin ? best : 0;
}

bool agreeing_rings_show_print(std::size_t on_both_sides, std::size_t agreeing) {
    return 2 * on_both_sides >= agreeing;
}

std::int64_t least_end_peak(std::int64_t least_peak, std::int64_t typical_rise) {
    return std::max(least_peak, typical_rise / kEndShareOfRing);
}

bool ends_contrast(std::int64_t at_end, std::int64_t beyond) { return at_end > kEndContrast * beyond; }

std::int64_t rise_beside_darker(std::int64_t left, std::int64_t at, std::int64_t right) {
    if (at < left && at >= right) return at - right;
    if (at < right && at >= left) return at - left;
    return 0;
}

std::int64_t least_stand_in_peak(std::int64_t least_peak, std::int64_t typical_printed_rise) {
    return std::max(least_peak, typical_printed_rise / kStandInShareOfRing);
}

bool ring_hidden_beside(std::int64_t peak, std::int64_t one_sided_rise, std::int64_t least_peak) {
    return peak < least_peak && one_sided_rise >= least_peak;
}

bool ink_beside_takes_rise(std::int64_t left, std::int64_t at, std::int64_t right, std::int64_t least_peak,
                           RowEnd end) {
    if (end == RowEnd::lone_column) return false;
    const std::int64_t beyond_darker_by = end == RowEnd::right ? right - left : left - right;
    return beyond_darker_by >= least_peak && beyond_darker_by > peak_rise(left, at, right);
}

std::int64_t end_ring_peak(std::span<const EndBubblePeak> bubbles) {
    std::vector<std::int64_t> rings;
    for (const EndBubblePeak& bubble : bubbles)
        if (!bubble.pencil && !bubble.hidden_beside && !bubble.inked_beside) rings.push_back(bubble.peak);
    if (rings.empty())
        for (const EndBubblePeak& bubble : bubbles)
            if (!bubble.pencil && !bubble.hidden_beside) rings.push_back(bubble.peak);
    if (rings.empty()) return 0;
    std::nth_element(rings.begin(), rings.begin() + static_cast<std::ptrdiff_t>(rings.size() / 2), rings.end());
    return rings[rings.size() / 2];
}

bool column_place_sure(std::int32_t phase, std::int32_t predicted, bool rings_elsewhere, float pitch) {
    return !rings_elsewhere || static_cast<float>(std::abs(phase - predicted)) <= kLargeMoveShare * pitch;
}

bool near_marks_place(std::int32_t move, std::int32_t predicted, float pitch, float radius) {
    const float reach = std::min(kLargeMoveShare * pitch, kMostUnconfirmedMove * radius);
    return static_cast<float>(std::abs(move)) <= reach && static_cast<float>(std::abs(move - predicted)) <= reach;
}

bool short_ends_confirm(std::size_t end_bubbles, std::int32_t move, std::int32_t predicted, float pitch) {
    return end_bubbles >= kFewestEndBubbles ||
           static_cast<float>(std::abs(move - predicted)) <= kLargeMoveShare * pitch;
}

bool follows_tilt(float per_pixel, float half_width, float end_agree) {
    return std::abs(per_pixel) * half_width > end_agree;
}

bool tilt_holds_rings(std::span<const RingOffGrid> rings, const FieldTilt& tilt, float flat, float within) {
    if (rings.empty()) return true;
    float at_centre = 0.0f;
    for (const RingOffGrid& r : rings) at_centre += r.move - tilt.move({r.x, 0.0f});
    at_centre /= static_cast<float>(rings.size());
    const auto on_line = std::count_if(rings.begin(), rings.end(), [&](const RingOffGrid& r) {
        return std::abs(r.move - at_centre - tilt.move({r.x, 0.0f})) <= within;
    });
    const auto on_flat =
        std::count_if(rings.begin(), rings.end(), [&](const RingOffGrid& r) { return std::abs(r.move - flat) <= within; });
    return on_line >= on_flat;
}

bool fills_confirm_fit(const std::optional<FillsOffset>& at_rings, const std::optional<FillsOffset>& at_fit,
                       float pitch) {
    if (!at_fit) return !at_rings;
    if (std::abs(at_fit->across) > kOwnFillsOnShare * pitch) return false;
    if (!at_rings) return true;
    return std::abs(at_rings->across) > kOwnFillsOffShare * pitch || at_fit->fills >= at_rings->fills + kFewestFillsMore;
}

bool fills_settle_contradicted_move(const std::optional<FillsOffset>& at_marks, const std::optional<FillsOffset>& at_fit,
                                    float pitch) {
    return at_fit.has_value() && fills_confirm_fit(at_marks, at_fit, pitch);
}

bool fills_take_ring_place(bool fit_sure, const std::optional<FillsOffset>& at_rings,
                           const std::optional<FillsOffset>& at_fit, float fit_gap, float pitch) {
    return fit_sure && at_fit && fit_gap > kOwnFillsOffShare * pitch && fills_confirm_fit(at_rings, at_fit, pitch);
}

bool lone_rings_show_other_print(bool grids_ringed, bool single_column, const std::optional<FillsOffset>& at_rings,
                                 float pitch) {
    if (grids_ringed || !single_column) return false;
    return !(at_rings && std::abs(at_rings->across) <= kOwnFillsOnShare * pitch);
}

namespace {

// Whether some field of several columns showed its rings at a place its own
// print told (its row ends or its grid), not one taken for lying near the
// timing marks'.
bool grid_rings_seen(std::span<const std::span<const PointF>> fields, const RingMoves& rings, float radius) {
    for (std::size_t f = 0; f < fields.size(); ++f) {
        if (!rings.moves.ringed[f] || rings.near_marks_only[f]) continue;
        if (!lone_column(fields[f], radius)) return true;
    }
    return false;
}

}  // namespace

bool ring_place_doubted_by_fills(const RingPlaceAgainstFills& place) {
    if (place.near_marks_only) return place.fills_disagree;
    return place.fills_disagree && place.fills_place_surely && place.own_fills_confirm;
}

bool reads_bubble_elsewhere(float gap, float pitch, bool inked_at_best, bool inked_at_other) {
    return std::abs(gap) >= kOtherPlacementShare * pitch && (inked_at_best || inked_at_other);
}

FieldMoves follow_fields(std::span<const std::span<const PointF>> fields, const MarkMap& map, const ByteMap& ink,
                         float radius) {
    return follow_fields(fields, {}, map, ink, radius);
}

FieldMoves follow_fields(std::span<const std::span<const PointF>> fields,
                         std::span<const std::span<const std::uint32_t>> cells, const MarkMap& map, const ByteMap& ink,
                         float radius) {
    const RingMoves rings = follow_rings(fields, map, ink, radius, cells);
    FieldMoves result = rings.moves;
    result.by_fills.assign(fields.size(), false);
    // Where the rings place every field and the timing marks' place leaves
    // none unsure, the page reads as the rings and the marks place it: there
    // the page's fit would only stray from short fields far from the column
    // whose rings are seen. A field whose rings are not seen lies where the
    // marks put it only as nearly as a fifth of its pitch, and along as far
    // off as a keystone slants their column: its fills place it closer.
    const bool any_unsure = std::any_of(result.unsure.begin(), result.unsure.end(), [](bool u) { return u; });
    bool any_unringed = false;
    for (std::size_t f = 0; f < fields.size(); ++f) any_unringed = any_unringed || (!fields[f].empty() && !result.ringed[f]);
    if (map.pairs.empty() || !(any_unsure || any_unringed)) return result;
    // Every field's fills are evidence of the model, those of the fields the
    // rings placed as well: they pin it down near the column.
    std::vector<std::size_t> filled;
    for (std::size_t f = 0; f < fields.size(); ++f)
        if (!fields[f].empty()) filled.push_back(f);
    const float column_x = map.pairs.front().x_offset + map.pairs.front().template_x;
    const std::optional<FillFit> fit = fit_across_to_fills(fields, cells, filled, column_x, ink, radius);
    if (!fit) return result;
    result.fills_model = fit->model;
    std::vector<FillPlacedDoubt> doubts;
    struct Placed {
        std::vector<PointF> points;
        float pitch;
    };
    std::vector<Placed> placements;  // of the fields in `doubts`
    const bool grids_ringed = grid_rings_seen(fields, rings, radius);
    std::vector<RingPlaceAgainstFit> against_fit(fields.size());
    float nearest_contradicted = std::numeric_limits<float>::infinity();
    for (std::size_t k = 0; k < filled.size(); ++k) {
        const std::size_t f = filled[k];
        if (result.ringed[f]) {
            // The best fit of the page's fills, sure or not, is evidence
            // enough to doubt a place that rests on the marks' place alone.
            // A place the row ends told is doubted only where the fills
            // place the field surely and its own fills lie on the fit's
            // place: the back's print showing through a light copy is a grid
            // with row ends of its own, and a sure fit may still be pulled.
            // Where the field's own fills lie on a sure fit's place, a fifth
            // of a pitch and more from the rings', the fills place it
            // (fills_take_ring_place).
            const bool disagree = fills_disagree_with_move(fields[f], result.across[f], result.tilt[f], fit->model, radius);
            const bool near_marks_only = rings.near_marks_only[f];
            const std::size_t stride = (fields[f].size() + kFieldSample - 1) / kFieldSample;
            const float ring_pitch = pitch_across(fields[f], stride, radius);
            const float gap = farthest_fit_gap(fields[f], result.across[f], result.tilt[f], fit->model);
            // Measured only where it may decide: the fills are climbed at two places.
            const std::optional<OwnFills> own =
                fit->sure[k] && gap > kOwnFillsOffShare * ring_pitch
                    ? std::optional(own_fills_at_both(fields[f], result.across[f], result.tilt[f], fit->model,
                                                      cells_of(cells, f), ink, radius))
                    : std::nullopt;
            const bool confirm = disagree && own && fills_confirm_fit(own->at_rings, own->at_fit, own->pitch);
            if (!own || !(fills_take_ring_place(fit->sure[k], own->at_rings, own->at_fit, gap, own->pitch) ||
                          lone_rings_show_other_print(grids_ringed, lone_column(fields[f], radius), own->at_rings,
                                                      own->pitch))) {
                if (ring_place_doubted_by_fills({near_marks_only, fit->sure[k], confirm, disagree}) ||
                    wide_row_off_sure_fit(fit->sure[k], gap, ring_pitch, radius))
                    result.unsure[f] = true;
                against_fit[f] = {true, fit->sure[k], disagree, ring_pitch > 0.0f ? gap / ring_pitch : 0.0f};
                continue;
            }
            // The rings this field took are another print's (the back's,
            // showing through a light copy, a part of a pitch off): the
            // fills place it as they place a field whose rings are not seen.
            result.ringed[f] = false;
            result.tilt[f] = FieldTilt{};
            result.unsure[f] = false;
        }
        // A field the fills do not place surely keeps the timing marks' place and its verdict.
        if (!fit->sure[k]) continue;
        std::vector<PointF> placed(fields[f].begin(), fields[f].end());
        float sum = 0.0f;
        for (PointF& p : placed) {
            const float move = fit->model.move(p);
            p.x += move;
            sum += move;
        }
        const std::int32_t across = round_to<std::int32_t>(sum / static_cast<float>(placed.size()));
        const std::size_t stride = (placed.size() + kFieldSample - 1) / kFieldSample;
        const float pitch = pitch_across(placed, stride, radius);
        result.by_fills[f] = true;
        result.across[f] = across;
        const bool contradicted =
            fills_move_contradicted(fields[f], placed, cells_of(cells, f), fit->model, ink, radius, pitch) &&
            !own_fills_settle_move(fields[f], placed, cells_of(cells, f), ink, radius);
        if (contradicted) nearest_contradicted = std::min(nearest_contradicted, mean_distance(fields[f], column_x));
        const bool near =
            fills_off_placement(placed, ink, radius, pitch, kUnsureShare, kOtherPlacementShare, cells_of(cells, f)) ||
            contradicted;
        doubts.push_back({f, near, false});
        placements.push_back({std::move(placed), pitch});
    }
    // Its own fills land on bubbles at both places, so only the other
    // fields tell a leap from a pulled fit.
    const std::vector<bool> leaps = lone_leaps_from_fit(against_fit);
    for (std::size_t f = 0; f < fields.size(); ++f)
        if (leaps[f]) result.unsure[f] = true;
    const bool consistent = fit_consistent(doubts);
    // Places a pitch over are looked at only where the fit may be pulled.
    if (!consistent)
        for (std::size_t d = 0; d < doubts.size(); ++d)
            doubts[d].within_pitch = fills_off_placement(placements[d].points, ink, radius, placements[d].pitch,
                                                         kUnsureShare, kWholePitchShare, cells_of(cells, doubts[d].field));
    for (const FillPlacedDoubt& doubt : doubts) result.unsure[doubt.field] = unsure_by_fills(doubt, consistent);
    // The page's fit is one scale and keystone: where a field's own fills
    // contradict it, heavy pencil has pulled it, by as much more the farther a
    // field lies from the column. A field placed a pitch off by such a fit
    // still lands on its fills (and the pencil), so no ink it collects shows
    // that; the fields beyond the nearest contradicted one are unsure.
    for (const std::size_t f : filled)
        if (result.by_fills[f] && beyond_pulled_fit(mean_distance(fields[f], column_x), nearest_contradicted))
            result.unsure[f] = true;
    // A field whose own fills land on bubbles a pitch over too is still told
    // by the ringed fields around it, which the fit does not move.
    for (std::size_t d = 0; d < doubts.size(); ++d) {
        const std::size_t f = doubts[d].field;
        if (result.unsure[f]) continue;
        const PointF centre = centre_of(fields[f]);
        std::vector<RingedNeighbour> ringed;
        for (std::size_t g = 0; g < fields.size(); ++g)
            if (!fields[g].empty() && result.ringed[g] && !result.unsure[g] && !rings.near_marks_only[g])
                ringed.push_back({nearest_distance(centre, fields[g]), static_cast<float>(result.across[g])});
        if (fill_move_off_ringed_neighbours(ringed, static_cast<float>(result.across[f]), placements[d].pitch))
            result.unsure[f] = true;
    }
    std::vector<std::span<const PointF>> at_marks;
    std::vector<std::vector<PointF>> placed;
    std::vector<std::span<const std::uint32_t>> placed_cells;
    for (std::size_t d = 0; d < doubts.size(); ++d) {
        at_marks.push_back(fields[doubts[d].field]);
        placed.push_back(std::move(placements[d].points));
        placed_cells.push_back(cells_of(cells, doubts[d].field));
    }
    result.fills_along = fit_along_to_fills(at_marks, placed, placed_cells, column_x, ink, radius);
    return result;
}

std::vector<std::int32_t> field_moves_across(std::span<const std::span<const PointF>> fields, const MarkMap& map,
                                             const ByteMap& ink, float radius) {
    return follow_rings(fields, map, ink, radius).moves.across;
}

}  // namespace kavrin::omr

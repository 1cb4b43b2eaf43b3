// Timing-mark detection.
//
// The page is turned to gray, smoothed by a 5 x 5 mean and thresholded; the
// dark components whose first pixel lies in the left band are the raw
// material. A light copy (copies of copies on a copier short of toner) keeps
// its timing marks only as soft grey bars, lighter than the threshold of
// print: where even the darkest print of the band is that light, the band is
// thresholded midway between its paper and that print instead, which keeps
// each bar at its printed size. A shape filter keeps the short, wide, well-filled bars; fewer than
// ten of them means the page has no column. Each remaining bar must sit near
// the median x of the bars around it vertically, which drops stray bars such
// as a dark box of the form next to the column. A cluster of bars beside the
// column (the lines of a form's header reaching into the band) can make a
// neighbourhood of its own, so the marks must also lie on the line of the
// whole column: the one farthest from the least-squares line is left out, the
// line refitted, until every mark lies near it. The kept marks give the
// column line and the pitch: the mean of the gaps that span one pitch, since
// centres lie on whole and half pixels and a median gap at 150 dpi lies up
// to half a pixel off, a whole pitch over a long column. Every length is
// scaled by the page width, so a page scanned at 150 or 300 dpi is judged
// alike.
//
// A sheet printed off centre to the right and turned runs one end of its
// column across the band's edge and beyond: a mark cut there shrinks below
// a mark's width, and the marks beyond it are not looked at. So components
// are followed beyond the band by the widest mark's width; the column is
// found among those whose left edge lies in the band, and continued by the
// marks beyond it that lie on its line (other print beyond the band lies
// far off that line). The reach is searched when the band alone finds no
// column or one whose line, over the page's height, brings a mark's right
// edge to the band's last column. The threshold of print is set over the
// reach too: a column at the band's edge leaves too little of its marks in
// the band for its darkest share, which on a grey sheet scanned with the
// white of the scanner's lid beside it is then the sheet itself. A page
// whose band and reach hold no column at all is searched once more, in a
// band as wide as a sheet printed small, off centre and turned can carry the
// column (a light copy printed at 92 % and laid 5 mm right puts its marks
// wholly beyond the band).
//
// Only that reach and the blur's beyond it are converted and smoothed: the
// mean of a pixel inside the reach reads at most kBlurHalfSize columns to
// its right, so these values equal those of the whole page, border clipping
// included.

#include "omr/timing_marks.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>

#include "ink_map.hpp"

namespace kavrin::omr {

namespace {

// Width in pixels of an A4 page at 300 dpi: the page width at which the size unit is 1.
constexpr float kReferenceWidth = 2480.0f;
// Fraction of the page width, from the left, that is searched for marks.
constexpr float kBandFraction = 0.09f;
// Fraction of the page width within which a column's marks may begin on any
// sheet a school prints, searched only where the band finds no column. The
// own forms' column, the farthest right of the installed ones, is centred at
// 4.9 % of the width; a print fit to the page's margins (91 %) and centred
// moves it to 8.9 %, a drawing 5 mm off the paper's centre by 2.4 %, a sheet
// turned 1.5 degrees by 1.9 % at the column's ends and laid 2 mm off on the
// scanner's glass by 1 %: 14.2 %, and its marks begin left of their centres.
constexpr float kWidestBandFraction = 0.15f;
// Half-size of the mean filter (a 5 x 5 window) that fills small gaps in print.
constexpr std::uint32_t kBlurHalfSize = 2;
// Smoothed gray below this is mark print.
constexpr std::uint8_t kDarkBelow = 150;
// The band is mostly paper: its median smoothed gray is the paper's. Its
// darkest print is the gray that this share of its pixels lies below: the
// timing marks' cores fill some 3 to 4 % of the band, header print and
// pencil in it are as dark or darker.
constexpr double kPaperShare = 0.5;
constexpr double kDarkestPrintShare = 0.01;
// Print that stands less than this far below the paper (gray levels) is no
// column at all: paper grain, noise and JPEG lie within a few levels, a
// faded light copy's marks some 60 to 120 below the paper.
constexpr int kLeastFadedContrast = 40;
// Mark height range (size units), both ends inclusive.
constexpr float kMinMarkHeight = 6.0f;
constexpr float kMaxMarkHeight = 30.0f;
// Mark width range (size units), both ends inclusive.
constexpr float kMinMarkWidth = 25.0f;
constexpr float kMaxMarkWidth = 90.0f;
// Width over height must exceed this: marks are bars, not squares or dots.
constexpr float kMinAspect = 1.6f;
// Pixels of the component over its box must exceed this: outlines are not marks.
constexpr float kMinFill = 0.6f;
// Fewer candidates than this and the page has no column.
constexpr std::size_t kMinCandidates = 10;
// Candidates closer than this vertically (size units) form a mark's neighbourhood.
constexpr float kNeighbourhood = 150.0f;
// A mark lies in the column when its x is closer than this (size units) to its neighbourhood's median x.
constexpr float kColumnTolerance = 15.0f;
// A mark lies on the column's line when its x is closer than this (size units)
// to the line through all marks: twice the neighbourhood's tolerance, so that
// a mark clipped by the page's left border (its centre moved right by up to
// half the width it lost) stays, while header text in the band, which starts
// some 50 units right of the marks' right edge, does not.
constexpr float kLineTolerance = 30.0f;
// A gap between consecutive marks spans one pitch when it lies within this
// share of the median gap: a worn mark leaves a gap of two pitches, a bar of
// other print on the column's line one well short of a pitch, while the
// centres' whole and half pixels move a gap by a pixel at most, 4 % of the
// pitch at 150 dpi.
constexpr float kOnePitchTolerance = 0.25f;

// The gray below which the smoothed band is mark print: kDarkBelow, or
// midway between the band's paper and its darkest print where that lies
// higher (a faded column). The shares are counted on every kShareStride-th
// row and column: a timing bar is some 8 rows tall at 150 dpi, and the
// smoothing has already spread every pixel over its neighbours.
std::uint8_t dark_below(const ByteMap& blurred) {
    constexpr std::uint32_t kShareStride = 2;
    std::array<std::size_t, 256> histogram{};
    std::size_t counted = 0;
    for (std::uint32_t y = 0; y < blurred.height; y += kShareStride) {
        const std::uint8_t* row = blurred.bytes.data() + std::size_t{y} * blurred.width;
        for (std::uint32_t x = 0; x < blurred.width; x += kShareStride) ++histogram[row[x]];
        counted += (blurred.width + kShareStride - 1) / kShareStride;
    }
    const auto gray_below_share = [&](double share) {
        const auto wanted = static_cast<std::size_t>(share * static_cast<double>(counted));
        std::size_t seen = 0;
        for (int g = 0; g < 256; ++g) {
            seen += histogram[static_cast<std::size_t>(g)];
            if (seen > wanted) return g;
        }
        return 255;
    };
    const int paper = gray_below_share(kPaperShare);
    const int print = gray_below_share(kDarkestPrintShare);
    if (paper - print < kLeastFadedContrast) return kDarkBelow;
    return static_cast<std::uint8_t>(std::max<int>(kDarkBelow, (paper + print + 1) / 2));
}

Error no_column(std::size_t count) {
    return Error("zamanlama işareti bulunamadı (" + std::to_string(count) + " aday)");
}

// Gray map of the page's columns [0, columns).
ByteMap gray_of_columns(RgbView page, std::uint32_t columns) {
    ByteMap gray = ByteMap::unfilled(columns, page.height);
    for (std::uint32_t y = 0; y < page.height; ++y)
        gray_of_pixels(page.at(0, y), gray.bytes.data() + std::size_t{y} * columns, columns);
    return gray;
}

}  // namespace

float timing_unit(std::uint32_t page_width) { return static_cast<float>(page_width) / kReferenceWidth; }

std::uint32_t timing_band_end(std::uint32_t page_width) {
    return saturating_cast<std::uint32_t>(kBandFraction * static_cast<float>(page_width));
}

std::uint32_t timing_widest_band_end(std::uint32_t page_width) {
    return saturating_cast<std::uint32_t>(kWidestBandFraction * static_cast<float>(page_width));
}

namespace {

// The first column beyond a band ending at `band_end` and the widest mark's width.
std::uint32_t reach_beyond(std::uint32_t band_end, std::uint32_t page_width) {
    const float widest_mark = kMaxMarkWidth * timing_unit(page_width);
    const float reach = std::ceil(static_cast<float>(band_end) + widest_mark);
    return std::min(page_width, saturating_cast<std::uint32_t>(reach));
}

}  // namespace

std::uint32_t timing_reach_end(std::uint32_t page_width) {
    return reach_beyond(timing_band_end(page_width), page_width);
}

bool is_timing_mark_shape(const MarkBox& box, float unit) {
    const float w = static_cast<float>(box.width());
    const float h = static_cast<float>(box.height());
    const float wu = w / unit;
    const float hu = h / unit;
    const float fill = static_cast<float>(box.area) / static_cast<float>(box.width() * box.height());
    return hu >= kMinMarkHeight && wu >= kMinMarkWidth && wu <= kMaxMarkWidth && hu <= kMaxMarkHeight &&
           wu / hu > kMinAspect && fill > kMinFill;
}

std::vector<MarkBox> keep_column_marks(std::span<const MarkBox> candidates, float unit) {
    const float reach = kNeighbourhood * unit;
    const float tolerance = kColumnTolerance * unit;
    std::vector<float> xs;
    std::vector<float> ys;
    xs.reserve(candidates.size());
    ys.reserve(candidates.size());
    for (const MarkBox& box : candidates) {
        const PointF c = box.centre();
        xs.push_back(c.x);
        ys.push_back(c.y);
    }

    // With the candidates sorted by y, a neighbourhood is a contiguous run.
    std::vector<MarkBox> kept;
    const std::size_t count = candidates.size();
    for (std::size_t k = 0; k < count; ++k) {
        std::size_t first = k;
        while (first > 0 && std::fabs(ys[first - 1] - ys[k]) < reach) --first;
        std::size_t last = k + 1;
        while (last < count && std::fabs(ys[last] - ys[k]) < reach) ++last;
        const float median = upper_median(std::span<const float>(xs.data() + first, last - first));
        if (std::fabs(xs[k] - median) < tolerance) kept.push_back(candidates[k]);
    }
    return kept;
}

ColumnLine fit_column_line(std::span<const PointF> points) {
    float sum_x = 0.0f;
    float sum_y = 0.0f;
    for (const PointF& p : points) {
        sum_x += p.x;
        sum_y += p.y;
    }
    const float count = static_cast<float>(points.size());
    const float mx = sum_x / count;
    const float my = sum_y / count;
    float sxy = 0.0f;
    float syy = 0.0f;
    for (const PointF& p : points) {
        sxy += (p.x - mx) * (p.y - my);
        syy += (p.y - my) * (p.y - my);
    }
    ColumnLine line;
    line.slope = syy > 0.0f ? sxy / syy : 0.0f;
    line.intercept = mx - my * line.slope;
    return line;
}

std::vector<MarkBox> keep_marks_on_line(std::vector<MarkBox> marks, float unit) {
    const float tolerance = kLineTolerance * unit;
    std::vector<PointF> centres;
    while (marks.size() > 2) {
        centres.clear();
        for (const MarkBox& box : marks) centres.push_back(box.centre());
        const ColumnLine line = fit_column_line(centres);
        std::size_t farthest = 0;
        float distance = -1.0f;
        for (std::size_t i = 0; i < centres.size(); ++i) {
            const float d = std::fabs(centres[i].x - (line.intercept + line.slope * centres[i].y));
            if (d > distance) {
                distance = d;
                farthest = i;
            }
        }
        if (!(distance >= tolerance)) break;
        marks.erase(marks.begin() + static_cast<std::ptrdiff_t>(farthest));
    }
    return marks;
}

std::vector<MarkBox> marks_continuing_column(std::vector<MarkBox> marks, std::span<const MarkBox> beyond_band,
                                             float unit) {
    if (marks.size() < 2 || beyond_band.empty()) return marks;
    std::vector<PointF> centres;
    centres.reserve(marks.size());
    for (const MarkBox& box : marks) centres.push_back(box.centre());
    const ColumnLine line = fit_column_line(centres);
    const float tolerance = kColumnTolerance * unit;
    const std::size_t found = marks.size();
    for (const MarkBox& box : beyond_band) {
        const PointF c = box.centre();
        if (std::fabs(c.x - (line.intercept + line.slope * c.y)) < tolerance) marks.push_back(box);
    }
    if (marks.size() == found) return marks;
    std::stable_sort(marks.begin(), marks.end(),
                     [](const MarkBox& a, const MarkBox& b) { return a.centre().y < b.centre().y; });
    return marks;
}

float mean_gap_of_one_pitch(std::span<const float> gaps) {
    if (gaps.empty()) return 0.0f;
    const float median = upper_median(gaps);
    if (!(median > 0.0f)) return median;
    double sum = 0.0;
    std::size_t counted = 0;
    for (const float gap : gaps)
        if (std::fabs(gap / median - 1.0f) <= kOnePitchTolerance) {
            sum += gap;
            ++counted;
        }
    return counted == 0 ? median : static_cast<float>(sum / static_cast<double>(counted));
}

TimingColumn fit_timing_column(std::vector<MarkBox> marks) {
    TimingColumn column;
    column.marks = std::move(marks);
    const std::size_t count = column.marks.size();
    if (count == 0) return column;

    // A mark the page's left edge cut is placed where its bar was printed:
    // its box's centre lies right of it by half the width it lost, and a
    // column running off the edge would otherwise bend its line towards the
    // page, turning every field's place about the column.
    std::vector<PointF> centres;
    centres.reserve(count);
    for (const MarkBox& box : column.marks) centres.push_back({printed_centre_x(box, column), box.centre().y});
    const ColumnLine line = fit_column_line(centres);
    column.slope = line.slope;
    column.intercept = line.intercept;

    if (count >= 2) {
        std::vector<float> gaps;
        gaps.reserve(count - 1);
        for (std::size_t i = 0; i + 1 < count; ++i) gaps.push_back(centres[i + 1].y - centres[i].y);
        column.pitch = mean_gap_of_one_pitch(gaps);
    }
    return column;
}

std::uint32_t printed_bar_width(const TimingColumn& column) {
    std::uint32_t widest_whole = 0;
    std::uint32_t widest = 0;
    for (const MarkBox& mark : column.marks) {
        if (!mark.cut_by_left_edge()) widest_whole = std::max(widest_whole, mark.width());
        widest = std::max(widest, mark.width());
    }
    return widest_whole > 0 ? widest_whole : widest;
}

float printed_centre_x(const MarkBox& box, const TimingColumn& column) {
    const float centre = box.centre().x;
    if (!box.cut_by_left_edge()) return centre;
    const std::uint32_t width = printed_bar_width(column);
    if (width <= box.width()) return centre;
    return static_cast<float>(box.x1) + 0.5f - static_cast<float>(width) * 0.5f;
}

namespace {

// A piece of a mark the page's edge cut has its right edge on the line of
// the column's right edges to within this (size units): a bar's printed edge
// blurs by a pixel or two, while print of the form beside the column lies
// tens of units off that line.
constexpr float kCutEdgeTolerance = 6.0f;
// A cut piece's height is the column's median mark height to within this
// share, or a pixel where the edges fall between pixels.
constexpr float kCutHeightShare = 0.3f;
constexpr float kCutHeightPixels = 1.0f;
// A piece at least this wide (pixels) is kept: one column of ink at the very
// edge is a scanner's border shadow as often as a mark.
constexpr std::uint32_t kLeastCutWidth = 2;

// Whether a mark centred at height y lies a whole number of pitches (one at
// least) from the nearest of the column's marks, to within kOnePitchTolerance.
bool at_whole_pitches(std::span<const MarkBox> marks, float y, float pitch) {
    float nearest = std::numeric_limits<float>::infinity();
    for (const MarkBox& mark : marks) nearest = std::min(nearest, std::fabs(mark.centre().y - y));
    const float pitches = nearest / pitch;
    return pitches >= 0.5f && std::fabs(pitches - std::round(pitches)) <= kOnePitchTolerance;
}

}  // namespace

std::vector<MarkBox> marks_cut_by_left_edge(const TimingColumn& column, std::span<const MarkBox> edge_pieces,
                                            float unit) {
    std::vector<MarkBox> marks = column.marks;
    if (marks.size() < 2 || edge_pieces.empty() || !(column.pitch > 0.0f)) return marks;
    bool any_cut = false;
    std::vector<PointF> right_edges;
    std::vector<float> heights;
    for (const MarkBox& mark : marks) {
        any_cut = any_cut || mark.cut_by_left_edge();
        right_edges.push_back({static_cast<float>(mark.x1), mark.centre().y});
        heights.push_back(static_cast<float>(mark.height()));
    }
    const std::uint32_t bar_width = printed_bar_width(column);
    if (!any_cut) return marks;
    const ColumnLine right = fit_column_line(right_edges);
    const float height = upper_median(heights);
    const float height_tolerance = std::max(kCutHeightShare * height, kCutHeightPixels);
    const std::size_t found = marks.size();
    for (const MarkBox& piece : edge_pieces) {
        if (!piece.cut_by_left_edge() || piece.width() < kLeastCutWidth) continue;
        const PointF centre = piece.centre();
        const float edge = right.intercept + right.slope * centre.y;
        if (!(edge - static_cast<float>(bar_width) + 1.0f < 0.0f)) continue;
        if (!(std::fabs(static_cast<float>(piece.x1) - edge) <= kCutEdgeTolerance * unit)) continue;
        if (!(std::fabs(static_cast<float>(piece.height()) - height) <= height_tolerance)) continue;
        const float fill = static_cast<float>(piece.area) / static_cast<float>(piece.width() * piece.height());
        if (!(fill > kMinFill)) continue;
        if (!at_whole_pitches(marks, centre.y, column.pitch)) continue;
        marks.push_back(piece);
    }
    if (marks.size() == found) return marks;
    std::stable_sort(marks.begin(), marks.end(),
                     [](const MarkBox& a, const MarkBox& b) { return a.centre().y < b.centre().y; });
    return marks;
}

namespace {

// A bar hidden in a larger blot of ink (a pencil disc filled against it) is
// looked for in the left half of its printed width: a disc beside the column
// touches the bar's right end, and a bar's left half shows its rows of full
// ink, paper above and below.
constexpr float kJoinedBarShare = 0.5f;
// A row of the bar's left half is ink when this share of its pixels are, and
// paper when at most this share are: the blur softens the bar's corners.
constexpr float kFullRowShare = 0.9f;
constexpr float kPaperRowShare = 0.1f;
// Whole marks needed to place the bars' left edges by a line.
constexpr std::size_t kLeastWholeMarks = 3;

}  // namespace

std::vector<MarkBox> bars_joined_to_other_ink(const TimingColumn& column, const ByteMap& mask,
                                              std::span<const MarkBox> joined) {
    std::vector<MarkBox> marks = column.marks;
    if (marks.size() < 2 || joined.empty() || !(column.pitch > 0.0f)) return marks;
    std::vector<PointF> left_edges;
    std::vector<float> heights;
    for (const MarkBox& mark : marks) {
        heights.push_back(static_cast<float>(mark.height()));
        if (!mark.cut_by_left_edge()) left_edges.push_back({static_cast<float>(mark.x0), mark.centre().y});
    }
    if (left_edges.size() < kLeastWholeMarks) return marks;
    const ColumnLine left = fit_column_line(left_edges);
    const std::uint32_t width = printed_bar_width(column);
    const auto half =
        static_cast<std::uint32_t>(std::max(2.0f, std::floor(kJoinedBarShare * static_cast<float>(width))));
    const float height = upper_median(heights);
    const float height_tolerance = std::max(kCutHeightShare * height, kCutHeightPixels);
    const float first = marks.front().centre().y, last = marks.back().centre().y;
    const std::size_t found = marks.size();
    for (const MarkBox& blot : joined) {
        const float at = std::round(left.intercept + left.slope * blot.centre().y);
        if (!(at >= 1.0f) || at + static_cast<float>(half) > static_cast<float>(mask.width)) continue;
        const auto x0 = static_cast<std::uint32_t>(at);
        // The blot begins where the bar does and reaches across its left half.
        if (blot.x0 + 1 < x0 || blot.x0 > x0 + 1 || blot.x1 + 1 < x0 + half) continue;
        const auto ink_in_row = [&](std::uint32_t y) {
            const std::uint8_t* row = mask.bytes.data() + std::size_t{y} * mask.width + x0;
            return static_cast<float>(std::count(row, row + half, std::uint8_t{1})) / static_cast<float>(half);
        };
        // Runs of rows not paper, bounded by paper: a bar is one of the
        // column's height, most of whose rows are full (the blur leaves a
        // partial row at each edge).
        std::uint32_t y = blot.y0;
        while (y <= blot.y1) {
            if (ink_in_row(y) <= kPaperRowShare) {
                ++y;
                continue;
            }
            std::uint32_t end = y;
            std::uint32_t full = 0;
            for (; end <= blot.y1 && ink_in_row(end) > kPaperRowShare; ++end)
                if (ink_in_row(end) >= kFullRowShare) ++full;
            const std::uint32_t rows = end - y;
            const float centre = static_cast<float>(y + end - 1) * 0.5f;
            if (std::fabs(static_cast<float>(rows) - height) <= height_tolerance && 2 * full >= rows &&
                centre > first && centre < last && at_whole_pitches(marks, centre, column.pitch))
                marks.push_back({x0, y, x0 + width - 1, end - 1, width * rows});
            y = end;
        }
    }
    if (marks.size() == found) return marks;
    std::stable_sort(marks.begin(), marks.end(),
                     [](const MarkBox& a, const MarkBox& b) { return a.centre().y < b.centre().y; });
    return marks;
}

bool column_may_reach_band_end(const TimingColumn& column, std::uint32_t band_end, std::uint32_t page_height) {
    if (column.marks.empty()) return true;
    std::vector<std::uint32_t> widths;
    widths.reserve(column.marks.size());
    for (const MarkBox& box : column.marks) widths.push_back(box.width());
    const float half = static_cast<float>(upper_median(widths)) * 0.5f;
    const float last_column = static_cast<float>(band_end) - 1.0f;
    const auto right_edge = [&](float y) { return column.intercept + column.slope * y + half; };
    return !(right_edge(0.0f) < last_column) || !(right_edge(static_cast<float>(page_height)) < last_column);
}

namespace {

// Detection of a column whose marks begin left of band_end, over the
// columns [0, reach_end): the band's own when reach_end is the band's end,
// its marks then cut there.
Result<TimingColumn> detect_up_to(RgbView page, std::uint32_t band_end, std::uint32_t reach_end) {
    const auto columns =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(page.width, std::uint64_t{reach_end} + kBlurHalfSize));

    const ByteMap blurred = box_blur(gray_of_columns(page, columns), kBlurHalfSize);
    ByteMap mask = ByteMap::unfilled(blurred.width, blurred.height);
    const std::uint8_t dark = dark_below(blurred);
    // Through plain pointers: a byte stored through the map could be, for all
    // the compiler knows, part of the other map's bookkeeping, which would
    // keep the loop from being vectorised.
    const std::uint8_t* const blurred_bytes = blurred.bytes.data();
    std::uint8_t* const mask_bytes = mask.bytes.data();
    const std::size_t pixels = blurred.bytes.size();
    for (std::size_t i = 0; i < pixels; ++i) mask_bytes[i] = blurred_bytes[i] < dark ? 1 : 0;

    const float unit = timing_unit(page.width);
    std::vector<MarkBox> candidates;
    std::vector<MarkBox> beyond_band;
    std::vector<MarkBox> edge_pieces;
    std::vector<MarkBox> other_ink;
    for (const MarkBox& box : find_components(mask, 0, reach_end)) {
        if (!is_timing_mark_shape(box, unit)) {
            (box.cut_by_left_edge() ? edge_pieces : other_ink).push_back(box);
            continue;
        }
        (box.x0 < band_end ? candidates : beyond_band).push_back(box);
    }
    if (candidates.size() < kMinCandidates) return no_column(candidates.size());

    const auto by_y = [](const MarkBox& a, const MarkBox& b) { return a.centre().y < b.centre().y; };
    std::stable_sort(candidates.begin(), candidates.end(), by_y);
    std::vector<MarkBox> marks = keep_marks_on_line(keep_column_marks(candidates, unit), unit);
    // No line can be fitted through fewer than two marks.
    if (marks.size() < 2) return no_column(marks.size());
    std::stable_sort(beyond_band.begin(), beyond_band.end(), by_y);
    TimingColumn column = fit_timing_column(marks_continuing_column(std::move(marks), beyond_band, unit));
    // Marks a shape alone leaves out: those the page's edge cut, and bars
    // joined to other ink inside the column.
    if (!edge_pieces.empty()) {
        std::vector<MarkBox> with_cut = marks_cut_by_left_edge(column, edge_pieces, unit);
        if (with_cut.size() != column.marks.size()) column = fit_timing_column(std::move(with_cut));
    }
    if (!other_ink.empty()) {
        std::vector<MarkBox> with_joined = bars_joined_to_other_ink(column, mask, other_ink);
        if (with_joined.size() != column.marks.size()) column = fit_timing_column(std::move(with_joined));
    }
    return column;
}

}  // namespace

Result<TimingColumn> detect_timing_marks(RgbView page) {
    // Most columns lie well inside the band: the band alone is searched
    // first, and the reach only where the column may run across its edge
    // or none was found, so that reading the usual page costs no more.
    const std::uint32_t band_end = timing_band_end(page.width);
    Result<TimingColumn> in_band = detect_up_to(page, band_end, band_end);
    if (in_band && !column_may_reach_band_end(*in_band, band_end, page.height)) return in_band;
    Result<TimingColumn> reached = detect_up_to(page, band_end, timing_reach_end(page.width));
    if (!reached && in_band) return in_band;
    if (reached) return reached;
    // A sheet printed small and off centre to the right, turned, can leave
    // its whole column, or all but a few of its marks, beyond the band. Only
    // a page whose band holds no column is searched that far: nearer the
    // fields more print of the form and of a hand lies beside the column.
    const std::uint32_t widest_end = timing_widest_band_end(page.width);
    Result<TimingColumn> widest = detect_up_to(page, widest_end, reach_beyond(widest_end, page.width));
    return widest ? std::move(widest) : std::move(reached);
}

}  // namespace kavrin::omr

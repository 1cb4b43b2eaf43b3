// The split of the marks a page's timing column lost beyond both its ends.
// Every split from none above the column's first mark to all of them is
// placed, each grid's fills counted at every scale across a copier allows,
// and the split taken only where it is plausible and its fills lead every
// other's: the pencil lies on the printed rows, while the column's ends
// (often both off the page) cannot say which of its marks are which.

#include "omr/lost_marks_split.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <vector>

#include "omr/column_signature.hpp"
#include "omr/fills_on_grid.hpp"
#include "omr/identify.hpp"

namespace kavrin::omr {

TimingColumn column_with_faint_ends(const PreparedScan& page) {
    const std::optional<FaintEnds> ends = faint_ends(page, page.timing, std::numeric_limits<std::uint32_t>::max());
    return ends ? with_faint_ends(page.timing, *ends) : page.timing;
}

Result<MarkMap> placed_with_marks_lost(const PreparedScan& page, const TimingColumn& column, const Template& tmpl,
                                       std::size_t above, std::size_t lost) {
    const float pitch = template_mark_pitch(tmpl);
    if (!(pitch > 0.0f) || tmpl.ref_width == 0 || above > lost || lost >= tmpl.marks.size())
        return Error("zamanlama işaretleri şablonla eşleşmedi");
    Template kept;
    kept.ref_width = tmpl.ref_width;
    kept.marks.assign(tmpl.marks.begin() + static_cast<std::ptrdiff_t>(above),
                      tmpl.marks.end() - static_cast<std::ptrdiff_t>(lost - above));
    const float g = static_cast<float>(page.rgb.width) / static_cast<float>(tmpl.ref_width);
    return match_marks(kept, column, page.rgb.width, Anchor::First, column.pitch / (pitch * g));
}

bool lost_marks_faded_or_off_page(const PreparedScan& page, const Template& tmpl, const MarkMap& map,
                                  std::size_t above, std::size_t lost) {
    const auto faded_or_unseen = [&](std::size_t k) {
        const Mark& mark = tmpl.marks[k];
        return faded_mark_seen(page, map_point(map, mark.x, mark.y)).value_or(true);
    };
    if (above > 0 && !faded_or_unseen(above - 1)) return false;
    if (lost > above && !faded_or_unseen(tmpl.marks.size() - (lost - above))) return false;
    return true;
}

std::optional<std::size_t> confirmed_split(std::span<const SplitEvidence> splits) {
    if (splits.empty()) return std::nullopt;
    const auto most = static_cast<std::size_t>(
        std::max_element(splits.begin(), splits.end(),
                         [](const SplitEvidence& a, const SplitEvidence& b) { return a.fills < b.fills; }) -
        splits.begin());
    if (!splits[most].plausible) return std::nullopt;
    for (std::size_t k = 0; k < splits.size(); ++k)
        if (k != most && splits[most].fills < splits[k].fills + kSplitFillsLead) return std::nullopt;
    return most;
}

std::optional<MarkMap> placed_on_confirmed_split(const PreparedScan& page, const Template& tmpl) {
    const TimingColumn column = column_with_faint_ends(page);
    std::optional<ColumnSignature> shown =
        page_column_signature(column, sheet_width(page.rgb.width, page.rgb.height), page.rgb.height);
    const std::optional<ColumnSignature> printed = template_column_signature(tmpl);
    if (!shown || !printed) return std::nullopt;
    shown->marks += worn_marks_inside(column);
    if (printed->marks <= shown->marks) return std::nullopt;
    const std::size_t lost = printed->marks - shown->marks;
    const std::vector<std::size_t> plausible = splits_of_lost_marks(*shown, *printed);
    if (plausible.empty()) return std::nullopt;

    // Every split is placed, the implausible ones too: a split confirmed
    // must lead them all.
    std::vector<PlacedGrid> placed;
    std::vector<SplitEvidence> evidence;
    for (std::size_t above = 0; above <= lost; ++above) {
        Result<MarkMap> map = placed_with_marks_lost(page, column, tmpl, above, lost);
        if (!map) return std::nullopt;
        const bool could_lie_so = std::find(plausible.begin(), plausible.end(), above) != plausible.end() &&
                                  lost_marks_faded_or_off_page(page, tmpl, *map, above, lost);
        evidence.push_back({could_lie_so, 0});
        placed.push_back({&tmpl, std::move(map).value()});
    }
    const std::vector<float> scales = across_scales();
    const std::optional<std::vector<std::size_t>> counts = fills_on_grids(page.ink, placed, scales);
    if (!counts) return std::nullopt;
    for (std::size_t k = 0; k < evidence.size(); ++k) evidence[k].fills = (*counts)[k];
    const std::optional<std::size_t> split = confirmed_split(evidence);
    if (!split) return std::nullopt;

    MarkMap map = std::move(placed[*split].map);
    // The faint ends lie beyond the page's detected column: no mark of it.
    const float first = page.timing.marks.front().centre().y;
    const float last = page.timing.marks.back().centre().y;
    for (MarkPair& pair : map.pairs) pair.faint = pair.scan_y < first || pair.scan_y > last;
    if (!certain_pairing(map, page.timing)) return std::nullopt;
    return map;
}

}  // namespace kavrin::omr

// Where the flags on clean cells of school copies come from, page by page:
// the pairing of the timing columns (a whole page flagged) or single fields.
// The pages are the survey's (own-sheets-survey, conditions
// school_copies_own_forms and school_copies_other_makers), drawn from the same
// seeds. Every page with a flag, a misread or a fill lost unflagged is listed
// with its column (marks found, paired, expected; faint pairs; whether the
// pairing was certain), the draw's feed stretch, print scale and worn marks,
// and each field with flags: how many of its clean cells, how far the
// timing marks' place lies from the truth (mean and largest, across and
// along, page pixels) and how far across the reading placed the bubbles in
// the end, against the bubble radius. Fills read blank without a flag
// ("missed", as the survey counts them) are listed with the check's notes. An uncertain pairing lists
// the page's marks with their sizes, "!" on those left unpaired.
//
//   flag-sources [pages per form and resolution] [own|other|varied-own|varied-other|harsh-own|harsh-other]
//                [first page] [form] [dpi]
//
// varied-own and varied-other list the pages of the survey's varied_own_forms
// and varied_other_makers instead, harsh-own and harsh-other those of
// harsh_copies_own_forms and harsh_copies_other_makers.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "omr/alignment.hpp"
#include "omr/read_page.hpp"
#include "own_sheet_kit.hpp"

namespace {

using namespace kavrin;

constexpr std::string_view kOwnForms[] = {"kavrin-160", "kavrin-40", "kavrin-20"};
constexpr std::string_view kOtherMakersForms[] = {"optik-129", "optik-840", "ynt-lgs-01", "3d-tyt", "aydin-tornel"};
constexpr int kResolutions[] = {150, 200, 300, 240};

struct Totals {
    std::size_t pages = 0, clean = 0, flags = 0, uncertain_pages = 0, uncertain_flags = 0, field_flags = 0,
                misreads = 0, unflagged = 0, missed = 0;
};

using DrawnPage = kit::OwnSheetCase (*)(std::string_view form_id, int dpi, std::uint64_t seed);

void one(std::string_view condition, DrawnPage drawn, std::string_view form, int dpi, std::uint64_t seed,
         Totals& totals) {
    kit::OwnSheetCase own = drawn(form, dpi, seed);
    own.name = condition;
    const Result<kit::Page> page = kit::make_own_page(own);
    if (!page) return;
    const omr::PageRead read = omr::read_page(page->image.view(), kit::installed_forms(), form);
    ++totals.pages;
    if (!read.sheet || !read.map) {
        std::printf("%s %d %llu: no read\n", std::string(form).c_str(), dpi, static_cast<unsigned long long>(seed));
        return;
    }
    const kit::SheetTruth truth = read.turned ? kit::upright(page->truth) : page->truth;
    const Result<omr::PreparedScan> scan =
        omr::prepare_scan(read.turned ? read.turned->view() : page->image.view());
    const bool certain = omr::certain_pairing(*read.map, scan->timing);
    const kit::ReadCheck all = kit::check_read(truth, *read.sheet);
    totals.misreads += all.misreads;
    totals.unflagged += all.unflagged;
    totals.missed += all.missed + all.faint_missed;
    std::size_t clean = 0;
    for (const kit::FieldTruth& field : truth.fields)
        for (const kit::CellTruth& cell : field.cells)
            if (!cell.lenient && cell.status != omr::CellStatus::Multi) ++clean;
    const std::size_t flags = all.flags + all.spurious;
    totals.clean += clean;
    totals.flags += flags;
    if (!certain) {
        ++totals.uncertain_pages;
        totals.uncertain_flags += flags;
    } else {
        totals.field_flags += flags;
    }
    if (flags == 0 && all.misreads == 0 && all.unflagged == 0 && all.missed + all.faint_missed == 0) return;
    std::size_t faint = 0;
    for (const omr::MarkPair& pair : read.map->pairs) faint += pair.faint ? 1 : 0;
    std::printf("%s %d %llu: %s marks %zu/%zu/%zu faint %zu fallback %d; flags %zu/%zu misreads %zu unflagged %zu missed %zu;"
                " stretch %.4f/%.4f scale %.3f; worn",
                std::string(form).c_str(), dpi, static_cast<unsigned long long>(seed), certain ? "certain" : "UNCERTAIN",
                read.sheet->marks_found, read.sheet->marks_matched, read.sheet->marks_expected, faint,
                read.map->fallback ? 1 : 0, flags, clean, all.misreads, all.unflagged, all.missed + all.faint_missed,
                own.on_paper.stretch_x,
                own.on_paper.stretch_y, own.on_paper.scale);
    for (const kit::WornMark& w : own.worn_marks)
        if (w.index >= 0) std::printf(" %d:%.2f%s", w.index, w.kept, w.smeared ? "s" : "");
    std::printf("\n");
    if (!certain) {
        std::printf("   page marks:");
        for (const omr::MarkBox& box : scan->timing.marks) {
            const omr::PointF c = box.centre();
            bool paired = false;
            for (const omr::MarkPair& pair : read.map->pairs) paired = paired || pair.scan_y == c.y;
            std::printf(" %s(%ux%u)", paired ? "" : "!", box.width(), box.height());
        }
        std::printf("\n");
    }
    if (all.missed + all.faint_missed > 0)
        for (const std::string& note : all.notes)
            if (note.find("read blank") != std::string::npos) std::printf("   missed: %s\n", note.c_str());
    for (const kit::FieldTruth& ft : truth.fields) {
        kit::SheetTruth one_field = truth;
        one_field.fields = {ft};
        const kit::ReadCheck c = kit::check_read(one_field, *read.sheet);
        std::size_t field_clean = 0;
        for (const kit::CellTruth& cell : ft.cells)
            if (!cell.lenient && cell.status != omr::CellStatus::Multi) ++field_clean;
        if (c.flags + c.spurious > 0 || c.misreads > 0) {
            // How far the marks' place lies from the truth, page pixels: mean and largest across and along.
            const omr::Field* field = nullptr;
            for (const omr::Field& f : read.form->template_.fields)
                if (f.name == ft.name) field = &f;
            double mx = 0, my = 0, wx = 0, wy = 0, placed_mean = 0, placed_mean_y = 0, placed_most = 0;
            if (field && !read.turned) {
                for (std::size_t i = 0; i < field->bubbles.size(); ++i) {
                    const omr::PointF p = omr::map_point(*read.map, field->bubbles[i].x, field->bubbles[i].y);
                    const kit::Point t = *kit::own_page_point(own, field->bubbles[i].x, field->bubbles[i].y);
                    const double dx = t.x - p.x, dy = t.y - p.y;
                    mx += dx, my += dy;
                    if (std::abs(dx) > std::abs(wx)) wx = dx;
                    if (std::abs(dy) > std::abs(wy)) wy = dy;
                }
                mx /= static_cast<double>(field->bubbles.size()), my /= static_cast<double>(field->bubbles.size());
                // And how far the reading put them, after the fields' moves and the ring search.
                for (const omr::FieldRead& fr : read.sheet->fields) {
                    if (fr.name != ft.name || fr.bubbles.size() != field->bubbles.size()) continue;
                    for (std::size_t i = 0; i < fr.bubbles.size(); ++i) {
                        const kit::Point t = *kit::own_page_point(own, field->bubbles[i].x, field->bubbles[i].y);
                        const double dx = t.x - fr.bubbles[i].x, dy = t.y - fr.bubbles[i].y;
                        placed_mean += dx, placed_mean_y += dy;
                        if (std::abs(dx) > std::abs(placed_most)) placed_most = dx;
                    }
                    placed_mean /= static_cast<double>(fr.bubbles.size());
                    placed_mean_y /= static_cast<double>(fr.bubbles.size());
                }
            }
            std::printf("   %s %zu/%zu%s off %.1f,%.1f (most %.1f,%.1f) placed off %.1f,%.1f (most across %.1f) r %.1f\n", ft.name.c_str(),
                        c.flags + c.spurious, field_clean, c.misreads ? " MISREAD" : "", mx, my, wx, wy, placed_mean, placed_mean_y,
                        placed_most, read.form->template_.radius * read.map->s);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int pages = argc > 1 ? std::atoi(argv[1]) : 1;
    const std::string_view kind = argc > 2 ? argv[2] : "own";
    const bool other = kind.ends_with("other");
    const bool varied = kind.starts_with("varied");
    const bool harsh = kind.starts_with("harsh");
    const int first = argc > 3 ? std::atoi(argv[3]) : 0;
    const std::string_view only_form = argc > 4 ? argv[4] : "";
    const int only_dpi = argc > 5 ? std::atoi(argv[5]) : 0;
    const std::string_view condition = harsh    ? (other ? "harsh_copies_other_makers" : "harsh_copies_own_forms")
                                       : varied ? (other ? "varied_other_makers" : "varied_own_forms")
                                                : (other ? "school_copies_other_makers" : "school_copies_own_forms");
    const DrawnPage drawn = harsh ? kit::harsh_copy : varied ? kit::varied_copy : kit::school_copy;
    const std::vector<std::string_view> forms = other ? std::vector<std::string_view>(std::begin(kOtherMakersForms), std::end(kOtherMakersForms))
                                                      : std::vector<std::string_view>(std::begin(kOwnForms), std::end(kOwnForms));
    Totals totals;
    for (std::size_t d = 0; d < std::size(kResolutions); ++d)
        for (std::string_view form : forms)
            for (int k = first; k < first + pages; ++k) {
                if ((!only_form.empty() && form != only_form) || (only_dpi != 0 && only_dpi != kResolutions[d])) continue;
                const std::uint64_t seed = std::hash<std::string_view>{}(condition) ^
                                           (std::hash<std::string_view>{}(form) + 977u * d + 7919u * static_cast<unsigned>(k));
                one(condition, drawn, form, kResolutions[d], seed, totals);
            }
    std::printf("pages %zu, flags %zu of %zu clean (%.2f %%): %zu on %zu uncertain pages, %zu on certain pages;"
                " misreads %zu unflagged %zu missed %zu\n",
                totals.pages, totals.flags, totals.clean, 100.0 * static_cast<double>(totals.flags) / static_cast<double>(totals.clean ? totals.clean : 1),
                totals.uncertain_flags, totals.uncertain_pages, totals.field_flags, totals.misreads, totals.unflagged,
                totals.missed);
}

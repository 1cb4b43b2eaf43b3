/*
 * Reads one page through the reading core: without timing marks it is turned 180 degrees, with no
 * second check, then prepared, identified among `forms` and its fields read, and the first failing
 * step's error is returned.
 */
#include "read_page.hpp"

#include "omr/alignment.hpp"
#include "omr/identify.hpp"
#include "omr/read_fields.hpp"
#include "omr/timing_marks.hpp"

namespace kavrin::bench {

Result<PageRead> read_page(const RgbImage& page, std::span<const omr::FormPackageHandle> forms,
                           std::optional<std::string_view> form_id) {
    PageRead result;
    // Declared outside the branch so that the turned pixels outlive `view`, which points into
    // them.
    RgbImage turned;
    RgbView view = page.view();
    if (!omr::detect_timing_marks(view)) {
        turned = rotate_180(view);
        view = turned.view();
        result.turned = true;
    }
    auto scan = omr::prepare_scan(view);
    if (!scan) return scan.error();
    auto chosen = omr::identify_form(*scan, forms, form_id);
    if (!chosen) return chosen.error();
    auto sheet = omr::read_fields(*scan, chosen->form->template_);
    if (!sheet) return sheet.error();
    result.form = chosen->form;
    result.confident = chosen->confident;
    result.sheet = std::move(sheet).value();
    return result;
}

}  // namespace kavrin::bench

// The road of one page. Upright first: detection is pure, so the turned copy
// is made only when the upright page shows no timing column. Identification
// aligns every candidate to score it and hands on the chosen form's
// alignment; reading takes it rather than aligning again.

#include "omr/read_page.hpp"

#include <utility>

#include "common/image_codec.hpp"
#include "omr/identify.hpp"
#include "omr/read_fields.hpp"

namespace kavrin::omr {

PageRead read_page(RgbView page, std::span<const FormPackageHandle> forms,
                   std::optional<std::string_view> given_form_id, UpsideDown upside_down) {
    std::optional<RgbImage> turned;
    Result<PreparedScan> scan = prepare_scan(page);
    if (!scan && upside_down == UpsideDown::Refuse) {
        return {std::nullopt, nullptr, false, std::nullopt, std::move(scan).error()};
    }
    if (!scan) {
        RgbImage turned_page = rotate_180(page);
        Result<PreparedScan> turned_scan = prepare_scan(turned_page.view());
        if (!turned_scan) return {std::nullopt, nullptr, false, std::nullopt, std::move(scan).error()};
        // The prepared scan points into the turned pixels, which stay put
        // when the image is moved.
        turned = std::move(turned_page);
        scan = std::move(turned_scan);
    }

    Result<FormIdentification> chosen = identify_form(*scan, forms, given_form_id);
    if (!chosen) return {std::move(turned), nullptr, false, std::nullopt, std::move(chosen).error()};
    const FormPackageHandle form = chosen->form;
    const bool confident = chosen->confident;

    Result<AlignedSheet> read = read_aligned(*scan, form->template_, std::move(chosen->map));
    if (!read) return {std::move(turned), form, confident, std::nullopt, std::move(read).error()};
    return {std::move(turned), form, confident, std::move(read->map), std::move(read->sheet)};
}

}  // namespace kavrin::omr

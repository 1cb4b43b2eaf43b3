#pragma once
// The road of one decoded page through the reading core, the only place that
// takes it: the page's timing marks are found (the page is turned by 180
// degrees once when they are not, a sheet fed upside down), the page is
// prepared once, the form is the one given or else the best-fitting installed
// one, and the fields are read on the alignment that identification already
// made, so that the page is aligned once.

#include <optional>
#include <span>
#include <string_view>

#include "common/error.hpp"
#include "common/image.hpp"
#include "omr/alignment.hpp"
#include "omr/form_package.hpp"
#include "omr/sheet_read.hpp"

namespace kavrin::omr {

// What reading a page gave, as far as it went: a page whose fields cannot be
// read still says how it was turned and which form was chosen.
struct PageRead {
    // The page turned by 180 degrees, when only that way it showed its timing
    // column; the page was read from it, and the caller's page is not needed.
    std::optional<RgbImage> turned;
    // The form read with; null when the page showed no timing column or no
    // form is installed.
    FormPackageHandle form;
    // Whether that choice can be trusted; a form given by the caller always is.
    bool form_confident = false;
    // The form's alignment on the page; none when it did not align.
    std::optional<MarkMap> map;
    // The sheet, or why the page could not be read: the error of the first
    // step that failed, unchanged.
    Result<SheetRead> sheet;
};

// What is done with a page that shows no timing column upright. A sheet fed
// upside down is turned; a sheet read to try a template out is taken as the
// user gave it, so that a template drawn on a turned page is not hidden.
enum class UpsideDown { Turn, Refuse };

// Reads `page` (decoded by the caller) with the form whose id is
// `given_form_id` when it is among `forms`, otherwise with the best-scoring
// form of `forms` (see identify_form). When the page shows no timing column
// either way (or upright, when turning is refused), the error is the upright
// page's. The handles must not be null.
PageRead read_page(RgbView page, std::span<const FormPackageHandle> forms,
                   std::optional<std::string_view> given_form_id, UpsideDown upside_down = UpsideDown::Turn);

}  // namespace kavrin::omr

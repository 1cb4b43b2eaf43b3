#pragma once
// The road of one page through the reading core, as the page pipeline takes
// it: timing marks (the page turned by 180 degrees once when they are not
// found), preparation, identification among the given forms, reading.

#include <optional>
#include <span>
#include <string_view>

#include "common/error.hpp"
#include "common/image.hpp"
#include "common/image_codec.hpp"
#include "omr/form_package.hpp"
#include "omr/sheet_read.hpp"

namespace kavrin::bench {

struct PageRead {
    omr::FormPackageHandle form;
    bool confident = false;
    bool turned = false;
    omr::SheetRead sheet;
};

Result<PageRead> read_page(const RgbImage& page, std::span<const omr::FormPackageHandle> forms,
                           std::optional<std::string_view> form_id = std::nullopt);

}  // namespace kavrin::bench

#include "sessions/page_reading.hpp"

#include <span>
#include <utility>

#include "common/blank_page.hpp"
#include "jobs/job_files.hpp"
#include "omr/read_page.hpp"
#include "omr/review_image.hpp"
#include "user_files/input_file.hpp"
#include "user_files/path_names.hpp"

namespace kavrin::sessions {

namespace {

std::span<const std::uint8_t> byte_span(std::string_view bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

void fail(PageInMemory& read, std::string_view prefix, const std::string& cause) {
    read.result.error = std::string(prefix) + cause;
}

// Why a page gave no sheet, as the page list shows it: a blank page is told
// from a sheet whose form was not found, and both from a form found but not read.
std::string_view failure_prefix(const omr::PageRead& page, RgbView pixels) {
    if (is_blank_page(pixels)) return kBlankPage;
    return page.form ? kFormNotRead : kFormUnknown;
}

void read_steps(const forms::FormRegistryHandle& forms, const std::optional<std::string>& form,
                std::string_view bytes, std::optional<RgbImage> decoded, PageInMemory& read) {
    if (!decoded) {
        Result<RgbImage> pixels = decode_image(byte_span(bytes));
        if (!pixels) return fail(read, kImageNotOpened, pixels.error().message());
        decoded = std::move(pixels).value();
    }
    omr::PageRead page = omr::read_page(decoded->view(), forms->list(),
                                        form ? std::optional<std::string_view>(*form) : std::nullopt);
    if (page.turned) {
        // Only a page file named as JPEG is written back, and then as JPEG.
        if (user_files::names_jpeg(read.result.image)) {
            if (Result<std::string> jpeg = encode_jpeg(page.turned->view(), kPageJpegQuality))
                read.turned_jpeg = std::move(jpeg).value();
        }
        // The review image is drawn on the page as read. The turned copy
        // holds as many pixels as the decoded page, whose share of the
        // budget it keeps: the share goes only with the last copy of them.
        std::shared_ptr<const void> share = std::move(decoded->budget_share);
        *decoded = std::move(*page.turned);
        if (!decoded->budget_share) decoded->budget_share = std::move(share);
    }
    if (page.form) {
        read.result.form = page.form->id;
        read.result.form_confident = page.form_confident;
    }
    if (!page.sheet) return fail(read, failure_prefix(page, decoded->view()), page.sheet.error().message());

    // The rings are drawn onto the page in use, which is not needed after this.
    omr::draw_review_rings(*decoded, *page.sheet, page.form->template_);
    if (Result<std::string> jpeg = encode_jpeg(decoded->view(), kPageJpegQuality, kReviewJpegChroma, kReviewJpegDct))
        read.review_jpeg = std::move(jpeg).value();
    read.result.sheet = std::move(page.sheet).value();
}

}  // namespace

PageInMemory read_page_in_memory(const forms::FormRegistryHandle& forms, const std::optional<std::string>& form,
                                 std::string_view bytes, std::optional<RgbImage> decoded, const PagePlace& place) {
    PageInMemory read;
    read.result = page_result(place);
    try {
        read_steps(forms, form, bytes, std::move(decoded), read);
    } catch (const std::exception& failure) {
        // Memory ran out for a page's pixels, or a library failed unexpectedly.
        read.turned_jpeg.reset();
        read.review_jpeg.reset();
        read.result.sheet.reset();
        fail(read, kFormNotRead, failure.what());
    }
    return read;
}

jobs::PageResult page_result(const PagePlace& place) {
    jobs::PageResult result;
    result.session = place.job_id;
    result.page = place.page;
    result.image = place.image.string();
    // A page that cannot be decoded or shows no timing column needs no form choice.
    result.form_confident = true;
    return result;
}

PageInMemory read_stored_page(const forms::FormRegistryHandle& forms, const std::optional<std::string>& form,
                              const std::filesystem::path& image, const std::string& job_id, std::uint64_t page) {
    const PagePlace place{job_id, page, image};
    Result<std::string> bytes = user_files::read_input_file(image);
    if (!bytes) {
        PageInMemory unread;
        unread.result = page_result(place);
        unread.result.error = std::string(kImageNotOpened) + bytes.error().message();
        return unread;
    }
    return read_page_in_memory(forms, form, *bytes, std::nullopt, place);
}

}  // namespace kavrin::sessions

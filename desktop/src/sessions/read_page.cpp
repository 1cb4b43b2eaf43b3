#include "sessions/read_page.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <span>
#include <utility>

#include "common/atomic_file.hpp"
#include "common/image_codec.hpp"
#include "common/files.hpp"
#include "jobs/job_files.hpp"
#include "omr/read_page.hpp"
#include "omr/review_image.hpp"
#include "sessions/input_file.hpp"
#include "sessions/path_names.hpp"

namespace kavrin::sessions {

namespace {

std::span<const std::uint8_t> byte_span(const std::string& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

// The page file decoded by its content.
Result<RgbImage> decode_page_file(const std::filesystem::path& image) {
    Result<std::string> bytes = read_input_file(image);
    if (!bytes) return std::move(bytes).error();
    return decode_image(byte_span(*bytes));
}

jobs::PageResult failed(jobs::PageResult result, std::string_view prefix, const std::string& cause) {
    result.error = std::string(prefix) + cause;
    return result;
}

// The turned page replaces the page file; a failure leaves the upright file
// and is no failure of the page.
void write_back_turned(const std::filesystem::path& image, const RgbImage& turned) {
    if (!names_jpeg(image.native())) return;
    Result<std::string> jpeg = encode_jpeg(turned.view(), kPageJpegQuality);
    if (jpeg) (void)write_file_atomic(image, *jpeg);
}

// A new file is written whole or not at all, without a flush; an existing one
// (the review image of a page read again) is replaced atomically with a
// flush, spent only where it protects a file already there.
Status write_new_or_replace(const std::filesystem::path& path, std::string_view bytes) {
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) return write_file_atomic(path, bytes);
    return write_file_whole(path, bytes);
}

// The review image's path, or none when it could not be made or written. The
// rings are drawn onto the page in use, which is not needed after this.
std::optional<std::string> write_review(const std::filesystem::path& image, std::uint64_t page, RgbImage& in_use,
                                        const omr::SheetRead& sheet, const omr::Template& tmpl) {
    omr::draw_review_rings(in_use, sheet, tmpl);
    Result<std::string> jpeg = encode_jpeg(in_use.view(), kPageJpegQuality, kReviewJpegChroma);
    if (!jpeg) return std::nullopt;
    const std::filesystem::path path = image.parent_path() / jobs::control_image_name(page);
    if (!write_new_or_replace(path, *jpeg)) return std::nullopt;
    return path.string();
}

jobs::PageResult read_steps(const forms::FormRegistryHandle& forms, const std::optional<std::string>& form,
                            const std::filesystem::path& image, jobs::PageResult result) {
    const std::uint64_t page = result.page;
    Result<RgbImage> decoded = decode_page_file(image);
    if (!decoded) return failed(std::move(result), kImageNotOpened, decoded.error().message());

    omr::PageRead read = omr::read_page(decoded->view(), forms->list(),
                                        form ? std::optional<std::string_view>(*form) : std::nullopt);
    if (read.turned) {
        write_back_turned(image, *read.turned);
        *decoded = std::move(*read.turned);  // the review image is drawn on the page as read
    }
    if (read.form) {
        result.form = read.form->id;
        result.form_confident = read.form_confident;
    }
    if (!read.sheet) return failed(std::move(result), kFormNotRead, read.sheet.error().message());

    result.control = write_review(image, page, *decoded, *read.sheet, read.form->template_);
    result.sheet = std::move(read.sheet).value();
    return result;
}

}  // namespace

jobs::PageResult read_page(const forms::FormRegistryHandle& forms, const std::optional<std::string>& form,
                           const std::filesystem::path& image, const std::string& job_id, std::uint64_t page) {
    jobs::PageResult result;
    result.session = job_id;
    result.page = page;
    result.image = image.string();
    // A page that cannot be decoded or shows no timing column needs no form choice.
    result.form_confident = true;
    try {
        return read_steps(forms, form, image, result);
    } catch (const std::exception& failure) {
        // Memory ran out for a page's pixels, or a library failed unexpectedly.
        return failed(std::move(result), kFormNotRead, failure.what());
    }
}

}  // namespace kavrin::sessions

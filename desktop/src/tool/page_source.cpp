#include "tool/page_source.hpp"

#include <cerrno>
#include <cstdint>
#include <span>
#include <string>
#include <system_error>

#include "common/files.hpp"
#include "common/image_codec.hpp"
#include "pdf/pdf_page.hpp"
#include "pdf/pdf_source.hpp"
#include "user_files/input_file.hpp"
#include "user_files/path_names.hpp"

namespace kavrin::tool {

namespace {

constexpr std::string_view kNoFilledPage = "PDF'te dolu sayfa yok";
constexpr std::string_view kSearchTooLong = "PDF'te dolu sayfa aranırken süre sınırı aşıldı";

std::span<const std::uint8_t> byte_span(const std::string& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

// The PDF libraries read the file themselves: its size is checked first, by
// the same cap as an imported page file.
Status check_pdf_size(const std::filesystem::path& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (!error && size > user_files::kMaxInputFileBytes) return Error(system_error_text(EFBIG));
    return ok_status();
}

}  // namespace

bool names_pdf_page(const std::filesystem::path& path) { return user_files::names_pdf(path.native()); }

pdf::RenderControl first_page_search() {
    pdf::RenderControl control;
    control.limits.document_time = kFirstPageSearchTime;
    return control;
}

Result<RgbImage> load_first_page(const std::filesystem::path& path, pdf::RenderControl control) {
    if (Status size = check_pdf_size(path); !size) return size.error();
    // Embedded scans take no rendering time, so the search has a deadline of
    // its own as well.
    const auto deadline = std::chrono::steady_clock::now() + control.limits.document_time;
    const std::string too_long = pdf::document_time_text(control.limits.document_time);
    Result<pdf::PdfSource> source = pdf::open_pdf(path, std::move(control));
    // Reading the file's page list counts against the search's time too.
    if (!source && std::chrono::steady_clock::now() >= deadline) {
        return Error(std::string(kSearchTooLong) + ": " + too_long);
    }
    if (!source) return std::move(source).error();
    Result<std::size_t> count = source->page_count();
    if (!count) return std::move(count).error();
    for (std::size_t index = 0; index < *count; ++index) {
        Result<pdf::PdfPageImage> page = pdf::pdf_page_image(*source, index);
        const bool spent = (source->renderer && source->renderer->document_time_spent()) ||
                           std::chrono::steady_clock::now() >= deadline;
        if (spent) return Error(std::string(kSearchTooLong) + ": " + too_long);
        if (!page) return std::move(page).error();
        if (page->blank) continue;
        return decode_image(byte_span(page->jpeg));
    }
    return Error(kNoFilledPage);
}

Result<RgbImage> load_image_file(const std::filesystem::path& path) {
    Result<std::string> bytes = user_files::read_input_file(path);
    if (!bytes) return std::move(bytes).error();
    Result<RgbImage> image = decode_image(byte_span(*bytes));
    // The decoder does not know the file: the user is told which one it was.
    if (!image) return Error(user_files::file_name_text(path.native()) + ": " + image.error().message());
    return image;
}

}  // namespace kavrin::tool

/*
 * Loads the chosen page, finds timing marks and then printed bubbles, saves a re-encoded JPEG
 * copy, and only then swaps the new page and blank form into the slot. A scanned page is first
 * written to its own file and then takes this same path.
 */
#include "tool/blank_analysis.hpp"

#include <utility>

#include "common/image_codec.hpp"
#include "omr/printed_bubbles.hpp"
#include "omr/timing_marks.hpp"
#include "tool/page_source.hpp"
#include "tool/tool_files.hpp"

namespace kavrin::tool {

namespace {

constexpr std::string_view kPdfNotOpened = "PDF açılamadı: ";
constexpr std::string_view kImageNotOpened = "Görüntü açılamadı: ";
constexpr std::string_view kNotAnalysed = "Form çözümlenemedi: ";
constexpr std::string_view kNotAnalysedHint = ". Sol kenarda hizalama işaretleri olan bir form mu?";

Result<RgbImage> load_blank_page(const std::filesystem::path& path) {
    if (names_pdf_page(path)) {
        Result<RgbImage> page = load_first_page(path);
        // A PDF error keeps its full text, an image error only its message.
        if (!page) return Error(std::string(kPdfNotOpened) + page.error().full());
        return page;
    }
    Result<RgbImage> page = load_image_file(path);
    if (!page) return Error(std::string(kImageNotOpened) + page.error().message());
    return page;
}

// Puts the detector's full error between the leading text and the hint about alignment marks.
Error not_analysed(const Error& cause) {
    return Error(std::string(kNotAnalysed) + cause.full() + std::string(kNotAnalysedHint));
}

}  // namespace

Result<BlankAnalysis> analyze_blank(ToolSlot& slot, const std::filesystem::path& data_dir,
                                    const std::filesystem::path& path) {
    Result<RgbImage> page = load_blank_page(path);
    if (!page) return std::move(page).error();
    // Timing marks come first: a page without them fails before the bubble search runs.
    auto column = omr::detect_timing_marks(page->view());
    if (!column) return not_analysed(column.error());
    auto bubbles = omr::detect_printed_bubbles(page->view());
    if (!bubbles) return not_analysed(bubbles.error());

    omr::BlankForm blank;
    blank.width = page->width;
    blank.height = page->height;
    blank.radius = bubbles->radius;
    blank.boxes = std::move(bubbles->boxes);
    // Only each mark box's centre is kept.
    for (const omr::MarkBox& mark : column->marks) {
        const omr::PointF centre = mark.centre();
        blank.marks.push_back({centre.x, centre.y});
    }

    Result<std::filesystem::path> dir = tool_dir(data_dir);
    if (!dir) return std::move(dir).error();
    // The saved copy is the decoded page encoded again at kToolJpegQuality, not the chosen file's
    // own bytes.
    Result<std::string> jpeg = encode_jpeg(page->view(), kToolJpegQuality);
    if (!jpeg) return std::move(jpeg).error();
    Result<std::filesystem::path> copy = write_stamped_file(*dir, kBlankPrefix, *jpeg);
    if (!copy) return std::move(copy).error();

    BlankAnalysis analysis;
    analysis.path = copy->string();
    analysis.width = blank.width;
    analysis.height = blank.height;
    analysis.radius = blank.radius;
    analysis.marks = blank.marks;
    // Each bubble box is sent as a ring: its centre and ring_radius.
    for (const omr::MarkBox& box : blank.boxes) {
        const omr::PointF centre = box.centre();
        analysis.rings.push_back({centre.x, centre.y, omr::ring_radius(box)});
    }

    ToolState replaced;
    {
        const std::lock_guard guard(slot.lock);
        // The new state carries no template, so the one built on the previous page is dropped;
        // std::exchange hands the old state to replaced.
        replaced = std::exchange(slot.state, ToolState{std::move(page).value(), std::move(blank), std::nullopt});
    }
    // The old page is freed here, outside the lock.
    return analysis;
}

Result<BlankAnalysis> analyze_scanned_blank(ToolSlot& slot, const std::filesystem::path& data_dir,
                                            std::span<const std::uint8_t> jpeg) {
    Result<std::filesystem::path> dir = tool_dir(data_dir);
    if (!dir) return std::move(dir).error();
    // The scanner's bytes are viewed as chars without copying and written as they came.
    const std::string_view bytes(reinterpret_cast<const char*>(jpeg.data()), jpeg.size());
    Result<std::filesystem::path> scan = write_stamped_file(*dir, kScanPrefix, bytes);
    if (!scan) return std::move(scan).error();
    // The saved file is named .jpg, so the analysis reads it back as an image, not as a PDF.
    return analyze_blank(slot, data_dir, *scan);
}

}  // namespace kavrin::tool

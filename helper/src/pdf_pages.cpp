// Every page is examined when the file opens, so that the program knows at
// once which pages are scans taken as they are and which are drawn. A damaged
// entry of one page only makes that page a drawn one.

#include "pdf_pages.hpp"

#include <cmath>
#include <limits>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "pdf_objects.hpp"

namespace kavrin::pdf {

namespace {

std::optional<PdfObjectId> object_id(QPDFObjectHandle object) {
    const QPDFObjGen id = object.getObjGen();
    if (id.getObj() <= 0 || id.getGen() < 0 || id.getGen() > std::numeric_limits<std::uint16_t>::max()) {
        return std::nullopt;
    }
    return PdfObjectId{static_cast<std::uint32_t>(id.getObj()), static_cast<std::uint16_t>(id.getGen())};
}

double finite_or_zero(float value) { return std::isfinite(value) ? value : 0.0; }

// A box of four numbers, or none.
std::optional<std::array<double, 4>> four_numbers(const std::optional<std::vector<float>>& numbers) {
    if (!numbers || numbers->size() != 4) return std::nullopt;
    std::array<double, 4> box{};
    for (std::size_t i = 0; i < 4; ++i) box[i] = finite_or_zero((*numbers)[i]);
    return box;
}

JpegCheck check_page(QPDF& document, PdfObjectId page, std::span<const EmbeddedImage> images, PageFrame& frame) {
    JpegCheck check = check_embedded_jpeg(images, frame);
    // The content is parsed only for a page that passes every other test.
    if (check != JpegCheck::Placement) return check;
    frame.placement = read_image_placement(document, page, images.front().name);
    return check_embedded_jpeg(images, frame);
}

}  // namespace

helper::PdfPageEntry page_entry(QPDF& document, PdfObjectId page, std::optional<PdfObjectId>& scan) {
    helper::PdfPageEntry entry;
    scan.reset();
    const std::vector<EmbeddedImage> images = collect_page_images(document, page);
    PageFrame frame = read_page_frame(document, page);
    entry.bilevel = images_bilevel(images);
    if (frame.rotate) entry.rotation = static_cast<std::int32_t>(normalized_rotation(*frame.rotate) / 90 * 90);
    const std::optional<std::array<double, 4>> media = four_numbers(frame.media_box);
    if (media) {
        entry.width = std::fabs((*media)[2] - (*media)[0]);
        entry.height = std::fabs((*media)[3] - (*media)[1]);
        entry.crop_box = *media;
    }
    try {
        QPDFObjectHandle page_dict = object_at(document, page);
        if (const auto crop = four_numbers(read_page_box(page_dict, "/CropBox"))) entry.crop_box = *crop;
    } catch (const std::exception&) {
        // The MediaBox stands for the crop box.
    }
    if (check_page(document, page, images, frame) == JpegCheck::Taken) {
        const float dpi = embedded_dpi(images.front().width, frame);
        if (std::isfinite(dpi) && dpi > 0) {
            entry.scan = true;
            entry.scan_dpi = dpi;
            scan = images.front().id;
        }
    }
    return entry;
}

QpdfPages::QpdfPages(std::unique_ptr<QPDF> document) : document_(std::move(document)) {}
QpdfPages::~QpdfPages() = default;

std::unique_ptr<QpdfPages> QpdfPages::parse_file(const std::string& path) {
    try {
        auto document = std::make_unique<QPDF>();
        document->setSuppressWarnings(true);
        document->processFile(path.c_str());
        std::unique_ptr<QpdfPages> pages(new QpdfPages(std::move(document)));
        if (!pages->read_pages()) return nullptr;
        return pages;
    } catch (const std::exception&) {
        // Damaged or password-protected: poppler serves the file.
        return nullptr;
    }
}

std::unique_ptr<QpdfPages> QpdfPages::parse_memory(std::string_view bytes) {
    try {
        auto document = std::make_unique<QPDF>();
        document->setSuppressWarnings(true);
        document->processMemoryFile("memory.pdf", bytes.data(), bytes.size());
        std::unique_ptr<QpdfPages> pages(new QpdfPages(std::move(document)));
        if (!pages->read_pages()) return nullptr;
        return pages;
    } catch (const std::exception&) {
        return nullptr;
    }
}

bool QpdfPages::read_pages() {
    try {
        QPDFObjectHandle encrypt = document_->getTrailer().getKey("/Encrypt");
        if (encrypt.isIndirect() && encrypt.isDictionary()) return false;
        std::vector<PdfObjectId> pages;
        for (QPDFObjectHandle page : document_->getAllPages()) {
            const std::optional<PdfObjectId> id = object_id(page);
            // A page without an object id of its own cannot be addressed again.
            if (!id) return false;
            pages.push_back(*id);
        }
        entries_.reserve(pages.size());
        scans_.reserve(pages.size());
        for (const PdfObjectId page : pages) {
            std::optional<PdfObjectId> scan;
            entries_.push_back(page_entry(*document_, page, scan));
            scans_.push_back(scan);
        }
        return true;
    } catch (const std::exception&) {
        // A damaged page tree: poppler serves the file.
        return false;
    }
}

std::optional<std::string> QpdfPages::scan_bytes(std::size_t index) {
    if (index >= scans_.size() || !scans_[index]) return std::nullopt;
    return raw_stream_bytes(*document_, *scans_[index]);
}

}  // namespace kavrin::pdf

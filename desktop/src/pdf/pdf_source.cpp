// Opening reads the file with qpdf first. Only a file that qpdf parses and
// that is not encrypted keeps the parsed document; for every other file the
// renderer is opened at once, so that a file neither view can read fails here
// with a message naming it.

#include "pdf/pdf_source.hpp"

#include <limits>
#include <optional>
#include <system_error>
#include <utility>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "pdf/pdf_file.hpp"

namespace kavrin::pdf {

namespace {

std::optional<PdfObjectId> object_id(QPDFObjectHandle object) {
    const QPDFObjGen id = object.getObjGen();
    if (id.getObj() <= 0 || id.getGen() < 0 || id.getGen() > std::numeric_limits<std::uint16_t>::max()) {
        return std::nullopt;
    }
    return PdfObjectId{static_cast<std::uint32_t>(id.getObj()), static_cast<std::uint16_t>(id.getGen())};
}

// Fills `document` and `pages` when the file parses and is not encrypted;
// leaves both empty otherwise, dropping the reason.
void parse_document(PdfSource& source) {
    // qpdf would wait forever on a named pipe; such a path is left to the
    // renderer's opening, which reports it.
    if (!check_regular_file(source.path)) return;
    try {
        auto document = std::make_unique<QPDF>();
        document->setSuppressWarnings(true);
        document->processFile(source.path.c_str());
        adopt_document(source, std::move(document));
    } catch (const std::exception&) {
        // Damaged or password-protected: the renderer serves the file.
    }
}

}  // namespace

PdfSource::PdfSource() = default;
PdfSource::~PdfSource() = default;
PdfSource::PdfSource(PdfSource&&) noexcept = default;
PdfSource& PdfSource::operator=(PdfSource&&) noexcept = default;

Result<std::size_t> PdfSource::page_count() {
    if (document) return pages.size();
    if (Status opened = open_pdf_renderer(*this); !opened) return std::move(opened).error();
    return renderer->page_count();
}

Result<PdfSource> open_pdf(const std::filesystem::path& path, RenderControl control) {
    const auto failed = [&path](Error cause) {
        return std::move(cause).context(display_file_name(path) + " açılamadı (bozuk ya da parola korumalı PDF)");
    };
    try {
        PdfSource source;
        source.path = path;
        source.control = std::move(control);
        parse_document(source);
        if (!source.document) {
            if (Status opened = open_pdf_renderer(source); !opened) return failed(std::move(opened).error());
        }
        return source;
    } catch (const std::exception& e) {
        // Out of memory in a copy, or a library failure not caught nearer.
        return failed(Error(e.what()));
    }
}

void adopt_document(PdfSource& source, std::unique_ptr<QPDF> document) {
    try {
        QPDFObjectHandle encrypt = document->getTrailer().getKey("/Encrypt");
        if (encrypt.isIndirect() && encrypt.isDictionary()) return;
        std::vector<PdfObjectId> pages;
        for (QPDFObjectHandle page : document->getAllPages()) {
            const std::optional<PdfObjectId> id = object_id(page);
            // A page without an object id of its own cannot be addressed again.
            if (!id) return;
            pages.push_back(*id);
        }
        source.document = std::move(document);
        source.pages = std::move(pages);
    } catch (const std::exception&) {
        // A damaged page tree: the renderer serves the file.
    }
}

Status open_pdf_renderer(PdfSource& source) {
    if (source.renderer) return ok_status();
    if (source.path.empty()) return Error("empty path");
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(source.path, error);
    if (error) return Error(error.message());
    if (Status file = check_regular_file(absolute); !file) {
        return std::move(file).error().context("dosya açılamadı");
    }
    Result<std::unique_ptr<PdfRenderer>> loaded = PdfRenderer::open(absolute, source.control);
    if (!loaded) return std::move(loaded).error().context("PDF okunamadı");
    source.renderer = std::move(loaded).value();
    return ok_status();
}

}  // namespace kavrin::pdf

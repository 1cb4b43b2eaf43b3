#pragma once
// An opened PDF file with its two views: the parsed objects (qpdf), used to
// find embedded scans, and the renderer (a helper process, see
// pdf_renderer.hpp), used for every page that has to be drawn. Files that do not parse, and encrypted files, are served
// by the renderer alone.
//
// A source is owned by the caller that opened it and used by one thread at a
// time. Pages are addressed by a zero-based index, the same in both views.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "common/error.hpp"
#include "pdf/pdf_renderer.hpp"

class QPDF;

namespace kavrin::pdf {

// An indirect object of the parsed document.
struct PdfObjectId {
    std::uint32_t number = 0;
    std::uint16_t generation = 0;

    bool operator==(const PdfObjectId&) const = default;
};

struct PdfSource {
    PdfSource();
    ~PdfSource();
    PdfSource(PdfSource&&) noexcept;
    PdfSource& operator=(PdfSource&&) noexcept;

    // Number of pages: from the parsed page list when there is one (the
    // renderer is not consulted then), else from the renderer.
    Result<std::size_t> page_count();

    // Present when the whole file parsed and is not encrypted.
    std::unique_ptr<QPDF> document;
    // The page objects of `document` in page order; empty without it.
    std::vector<PdfObjectId> pages;
    std::filesystem::path path;
    // The file opened in the renderer: at opening when `document` is absent,
    // else by the first page that has to be rendered; then kept open.
    std::unique_ptr<PdfRenderer> renderer;
    // The limits and the cancel the renderer obeys.
    RenderControl control;
};

// Opens a PDF file. Fails with "{name} açılamadı (bozuk ya da parola korumalı
// PDF)" only when the file neither parses unencrypted nor opens in the renderer.
Result<PdfSource> open_pdf(const std::filesystem::path& path, RenderControl control = {});

// Keeps `document`, already parsed, with its page list when it is not
// encrypted and every page has an object id of its own; leaves the source
// without a document otherwise, as for a damaged file.
void adopt_document(PdfSource& source, std::unique_ptr<QPDF> document);

// Opens the source's renderer unless it is open. Fails with "dosya açılamadı"
// when the file cannot be opened and "PDF okunamadı" when the renderer cannot
// load it (a password is needed, or it is no PDF, or it passed a limit); the
// renderer stays closed then.
Status open_pdf_renderer(PdfSource& source);

}  // namespace kavrin::pdf

#pragma once
// An opened PDF file: the file opened in its helper process (see
// pdf_renderer.hpp), which read its page list and serves each page.
//
// A source is owned by the caller that opened it and used by one thread at a
// time. Pages are addressed by a zero-based index.

#include <cstddef>
#include <filesystem>
#include <memory>

#include "common/error.hpp"
#include "pdf/pdf_renderer.hpp"

namespace kavrin::pdf {

struct PdfSource {
    PdfSource();
    ~PdfSource();
    PdfSource(PdfSource&&) noexcept;
    PdfSource& operator=(PdfSource&&) noexcept;

    // Number of pages of the page list, opening the renderer when it is not open.
    Result<std::size_t> page_count();

    std::filesystem::path path;
    // The file opened in its helper; kept open once opened.
    std::unique_ptr<PdfRenderer> renderer;
    // The limits and the cancel the renderer obeys.
    RenderControl control;
};

// Opens a PDF file. Fails with "{name} açılamadı (bozuk ya da parola korumalı
// PDF)" and the helper's reason when the helper does not read it.
Result<PdfSource> open_pdf(const std::filesystem::path& path, RenderControl control = {});

// Opens the source's renderer unless it is open. Fails with "dosya açılamadı"
// when the file cannot be opened and "PDF okunamadı" when the helper cannot
// read it (a password is needed, or it is no PDF, or it passed a limit); the
// renderer stays closed then.
Status open_pdf_renderer(PdfSource& source);

}  // namespace kavrin::pdf

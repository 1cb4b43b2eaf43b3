/*
 * Opens a PDF through its helper renderer and keeps that renderer open in the PdfSource. open_pdf
 * fills in the path and control and opens the renderer at once. page_count opens it again on
 * demand when a source has none. open_pdf_renderer is the one place that checks the path and
 * starts the renderer, and it returns at once when one is already open, so callers may call it
 * repeatedly.
 */
#include "pdf/pdf_source.hpp"

#include <system_error>
#include <utility>

#include "pdf/pdf_file.hpp"

namespace kavrin::pdf {

PdfSource::PdfSource() = default;
PdfSource::~PdfSource() = default;
PdfSource::PdfSource(PdfSource&&) noexcept = default;
PdfSource& PdfSource::operator=(PdfSource&&) noexcept = default;

Result<std::size_t> PdfSource::page_count() {
    // Opening first lets a source whose renderer is not open still answer; an open failure is
    // returned unchanged.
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
        if (Status opened = open_pdf_renderer(source); !opened) return failed(std::move(opened).error());
        return source;
    } catch (const std::exception& e) {
        // Out of memory in a copy.
        return failed(Error(e.what()));
    }
}

Status open_pdf_renderer(PdfSource& source) {
    // Keeps an open renderer instead of starting a second helper for the same source.
    if (source.renderer) return ok_status();
    if (source.path.empty()) return Error("dosya adı boş");
    std::error_code error;
    // The error_code overload reports a failure in `error` instead of throwing.
    const std::filesystem::path absolute = std::filesystem::absolute(source.path, error);
    if (error) return Error(error.message());
    if (Status file = check_regular_file(absolute); !file) {
        return std::move(file).error().context("dosya açılamadı");
    }
    Result<std::unique_ptr<PdfRenderer>> loaded = PdfRenderer::open(absolute, source.control);
    if (!loaded) return std::move(loaded).error().context("PDF okunamadı");
    // Assigned only on success, so after any failure above the renderer stays null and the next
    // call tries again.
    source.renderer = std::move(loaded).value();
    return ok_status();
}

}  // namespace kavrin::pdf

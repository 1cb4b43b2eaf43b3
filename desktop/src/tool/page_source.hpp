#pragma once
// The page that the template tool works on, from a file the user chose: the
// first page of a PDF file that is not blank, or an image file (JPEG, PNG,
// BMP, told apart by content). Which of the two a path is follows its
// extension: "pdf" in any letter case means PDF, everything else an image.
// Only regular files are read, and none larger than an imported page may be.

#include <filesystem>

#include "common/error.hpp"
#include "common/image.hpp"
#include "pdf/pdf_renderer.hpp"

namespace kavrin::tool {

// Whether `path` takes the PDF road.
bool names_pdf_page(const std::filesystem::path& path);

// The search for a page that is not blank renders at most this long in all:
// a document of many blank pages ends with a clear error, not after an hour.
inline constexpr std::chrono::milliseconds kFirstPageSearchTime{60'000};

// The limits of the search: the renderer's own, with kFirstPageSearchTime for the document.
pdf::RenderControl first_page_search();

// The first page of the PDF file that is not blank, as RGB. Fails with the
// opening's or the first failing page's error (later pages are not tried),
// with "PDF'te dolu sayfa yok" when every page is blank, and with "PDF'te dolu
// sayfa aranırken süre sınırı aşıldı: …" when the search took its whole time.
Result<RgbImage> load_first_page(const std::filesystem::path& path, pdf::RenderControl control = first_page_search());

// The image file decoded to RGB. Fails with the file's or the decoder's text.
Result<RgbImage> load_image_file(const std::filesystem::path& path);

}  // namespace kavrin::tool

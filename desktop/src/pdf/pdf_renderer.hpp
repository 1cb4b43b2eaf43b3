#pragma once
// The renderer of a PDF file's pages: the file opened in a helper process
// that draws each page, encodes it as JPEG and tests it for blankness. The
// helper runs under an address-space limit, every page under a time limit
// and all the pages of a document under one more; past a limit, on a cancel
// and when the program quits the helper is killed at once. A page that
// failed leaves the renderer usable: the next page starts a new helper.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "common/error.hpp"
#include "helper/helper_process.hpp"

namespace kavrin::pdf {

struct RenderLimits {
    // One page: a page of ordinary drawings takes well under a second.
    std::chrono::milliseconds page_time{30'000};
    // Every page rendered of one document, together.
    std::chrono::milliseconds document_time{600'000};
    // The helper's address space: a 300 dpi page of the largest size (10^8
    // pixels) with poppler's working copies fits.
    std::uint64_t address_space = std::uint64_t{3} << 30;
};

// What a renderer obeys besides its limits.
struct RenderControl {
    RenderLimits limits;
    // Asked while a page is drawn; true ends the page at once.
    helper::CancelCheck cancelled;
    std::filesystem::path helper_program = helper::helper_program();
};

struct RenderedPage {
    std::string jpeg;
    bool blank = false;
};

class PdfRenderer {
public:
    // Opens the file (an absolute path to a regular file) in a new helper.
    // Fails with the renderer's reason when it refuses the file.
    static Result<std::unique_ptr<PdfRenderer>> open(const std::filesystem::path& path, RenderControl control);
    ~PdfRenderer();
    PdfRenderer(const PdfRenderer&) = delete;
    PdfRenderer& operator=(const PdfRenderer&) = delete;

    std::size_t page_count() const { return page_count_; }
    Result<RenderedPage> render(std::size_t index);
    // The document's time is used up: every later page fails at once.
    bool document_time_spent() const { return used_ >= control_.limits.document_time; }

private:
    PdfRenderer(std::filesystem::path path, RenderControl control) : path_(std::move(path)), control_(std::move(control)) {}
    Status start_helper();
    Result<helper::Message> ask(const helper::Message& request, helper::Kind answer);

    std::filesystem::path path_;
    RenderControl control_;
    std::unique_ptr<helper::HelperProcess> process_;
    std::size_t page_count_ = 0;
    std::chrono::milliseconds used_{0};
};

// Ends every rendering of the process at once, now and later: the program quits.
void stop_rendering_for_good();

// "PDF çizimi {n} saniyeyi aştı": the document's time is used up.
std::string document_time_text(std::chrono::milliseconds limit);

}  // namespace kavrin::pdf

#pragma once
// A PDF file opened in a helper process, which reads it with qpdf (the page
// list and the embedded scans) and draws with poppler the pages that must be
// drawn, encodes them as JPEG and tests them for blankness. The program
// itself never parses the file. The helper runs under an address-space limit
// and is bounded by the CPU time it spends: on its opening, on every page and
// on all the pages of a document together; a generous wall time ends only a
// helper that stalls. Past a limit, on a cancel and when the program quits
// the helper's whole process group is killed at once. A page that failed
// leaves the renderer usable: the next page starts a new helper.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "helper/helper_process.hpp"
#include "helper/render_messages.hpp"

namespace kavrin::pdf {

struct RenderLimits {
    // CPU time for one page: a page of ordinary drawings takes well under a second.
    std::chrono::milliseconds page_time{30'000};
    // CPU time for reading the file and its page list: a damaged file of
    // many objects whose cross-reference table qpdf rebuilds takes about a
    // minute.
    std::chrono::milliseconds open_time{120'000};
    // CPU time of every opening and page of one document, together.
    std::chrono::milliseconds document_time{600'000};
    // A helper that spends no CPU (stopped, or waiting on a stalled disk) is
    // given up after this long on one request, whatever the machine's load.
    std::chrono::milliseconds stall_time{300'000};
    // Wall time of every request of one document together. Each page that
    // stalls starts a new helper for the next, so a disk or helper that
    // stalls on every request would otherwise hold an import for pages × the
    // stall time. Six times the document's CPU time: a machine loaded far
    // past its cores stretches a document that much, and no more.
    std::chrono::milliseconds document_wall_time{3'600'000};
    // The helper's address space: a page of the largest size with poppler's
    // working copies fits.
    std::uint64_t address_space = std::uint64_t{3} << 30;
};

// What a renderer obeys besides its limits.
struct RenderControl {
    RenderLimits limits;
    // Asked while the helper works; true ends its work at once.
    helper::CancelCheck cancelled;
    std::filesystem::path helper_program = helper::helper_program();
};

using HelperPage = helper::PageRendered;

class PdfRenderer {
public:
    // Opens the file (an absolute path to a regular file) in a new helper.
    // Fails with the helper's reason when it refuses the file.
    static Result<std::unique_ptr<PdfRenderer>> open(const std::filesystem::path& path, RenderControl control);
    ~PdfRenderer();
    PdfRenderer(const PdfRenderer&) = delete;
    PdfRenderer& operator=(const PdfRenderer&) = delete;

    // The page list the helper read when the file opened.
    const std::vector<helper::PdfPageEntry>& pages() const { return pages_; }
    std::size_t page_count() const { return pages_.size(); }
    // Page `index`: its embedded scan's bytes where the helper takes the scan
    // as the page (unless `draw`), else the page drawn.
    Result<HelperPage> page(std::size_t index, bool draw);
    // The document's CPU or wall time is used up: every later page fails at once.
    bool document_time_spent() const {
        return used_ >= control_.limits.document_time || waited_ >= control_.limits.document_wall_time;
    }

private:
    PdfRenderer(std::filesystem::path path, RenderControl control) : path_(std::move(path)), control_(std::move(control)) {}
    Status start_helper();
    // Sends `request` and waits for `answer` within `cpu_limit` of the
    // helper's CPU time; `too_long` is the text when that is spent.
    Result<helper::Message> ask(const helper::Message& request, helper::Kind answer,
                                std::chrono::milliseconds cpu_limit, const std::string& too_long);
    // document_time_text of the limit that is used up.
    std::string spent_text() const;

    std::filesystem::path path_;
    RenderControl control_;
    std::unique_ptr<helper::HelperProcess> process_;
    std::vector<helper::PdfPageEntry> pages_;
    bool opened_once_ = false;
    // The helper ended while qpdf read the file (a page tree too deep for its
    // stack, say): later helpers leave the file to poppler alone.
    bool without_qpdf_ = false;
    bool helper_ended_ = false;  // the last request ended its helper unexpectedly
    std::chrono::milliseconds used_{0};    // the helpers' CPU time
    std::chrono::milliseconds waited_{0};  // the wall time of every request
};

// Ends every rendering of the process at once, now and later: the program quits.
void stop_rendering_for_good();

// "PDF çizimi {n} saniyeyi aştı": the document's time is used up.
std::string document_time_text(std::chrono::milliseconds limit);

}  // namespace kavrin::pdf

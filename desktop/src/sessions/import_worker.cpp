#include "sessions/import_worker.hpp"

#include <exception>
#include <utility>
#include <vector>

#include "pdf/pdf_page.hpp"
#include "pdf/pdf_source.hpp"
#include "sessions/finish_session.hpp"
#include "sessions/import_texts.hpp"
#include "sessions/input_file.hpp"
#include "sessions/page_context.hpp"
#include "sessions/path_names.hpp"

namespace kavrin::sessions {

namespace {

// What a session gathers for its closing note and warnings.
struct PageCounts {
    std::uint64_t blank = 0;
    std::uint64_t bilevel = 0;
    std::uint64_t low_resolution = 0;

    PageCounts& operator+=(const PageCounts& other) {
        blank += other.blank;
        bilevel += other.bilevel;
        low_resolution += other.low_resolution;
        return *this;
    }
};

class ImportRun {
public:
    ImportRun(const ScanSession& session, SessionMessages& messages)
        : session_(session),
          messages_(messages),
          context_{session.app,    session.forms, session.job_id,   session.job_folder,
                   session.state->jobs, page_count_, session.form, session.page_offset} {}

    // Takes every path in order; the error that ended the session early, if any.
    std::optional<Error> run() {
        for (const std::string& path : session_.paths) {
            if (cancelled()) return Error(std::string(kImportCancelled));
            if (names_pdf(path)) {
                if (std::optional<Error> stop = import_pdf_file(path)) return stop;
                continue;
            }
            Result<std::string> bytes = read_input_file(path);
            if (!bytes) return Error(file_unreadable_text(path, bytes.error().message()));
            if (Status stored = hand_over(*bytes); !stored) return std::move(stored).error();
        }
        return std::nullopt;
    }

    // The closing note and warnings of a session that took all its files.
    void add_totals() {
        if (totals_.blank > 0) messages_.add_note(blank_pages_note(totals_.blank));
        if (totals_.bilevel > 0) messages_.add_warning(bilevel_pages_warning(totals_.bilevel));
        if (totals_.low_resolution > 0) messages_.add_warning(low_resolution_warning(totals_.low_resolution));
    }

    std::uint32_t pages() const { return page_count_.load(); }

private:
    bool cancelled() const { return session_.cancel->load(); }

    Status hand_over(std::string_view bytes) {
        ++index_;
        Status stored = context_.handle_page(index_, bytes);
        if (!stored) storage_failed_ = true;
        return stored;
    }

    // A PDF file: its pages, then its warnings and counts. The error that
    // ends the session, when the file failed while the cancel flag was set.
    std::optional<Error> import_pdf_file(const std::string& path) {
        std::vector<std::string> page_warnings;
        PageCounts counts;
        Status imported = import_pdf_pages(path, page_warnings, counts);
        if (!imported) {
            // The file's counts and page warnings are dropped; its pages handed
            // over stay stored and counted.
            if (cancelled() || storage_failed_) return std::move(imported).error();
            messages_.add_warning(imported.error().full());
            return std::nullopt;
        }
        messages_.add_warnings(std::move(page_warnings));
        totals_ += counts;
        return std::nullopt;
    }

    Status import_pdf_pages(const std::string& path, std::vector<std::string>& page_warnings, PageCounts& counts) {
        const std::string name = file_name_text(path);
        Result<pdf::PdfSource> source = pdf::open_pdf(path);
        if (!source) return std::move(source).error();
        Result<std::size_t> page_count = source->page_count();
        if (!page_count) return std::move(page_count).error();
        for (std::size_t i = 0; i < *page_count; ++i) {
            if (cancelled()) return Error(std::string(kImportCancelled));
            Result<pdf::PdfPageImage> page = pdf::pdf_page_image(*source, i);
            if (!page) {
                page_warnings.push_back(pdf_page_warning(name, i + 1, page.error()));
                continue;
            }
            if (page->blank) {
                ++counts.blank;
                continue;
            }
            if (page->bilevel) ++counts.bilevel;
            if (page->dpi && *page->dpi < kLowResolutionDpi) ++counts.low_resolution;
            if (Status stored = hand_over(page->jpeg); !stored) return stored;
        }
        return ok_status();
    }

    const ScanSession& session_;
    SessionMessages& messages_;
    std::atomic<std::uint32_t> page_count_{0};
    PageContext context_;
    std::uint64_t index_ = 0;
    PageCounts totals_;
    bool storage_failed_ = false;
};

// The session ended on a failure that no file or page accounts for (memory
// ran out, a library failed unexpectedly): "İçe aktarma durdu: {cause}".
constexpr std::string_view kImportStopped = "İçe aktarma durdu: ";

}  // namespace

void import_worker(ScanSession session) {
    SessionMessages messages;
    std::optional<Error> error;
    std::uint32_t pages = 0;
    {
        ImportRun run(session, messages);
        try {
            error = run.run();
            if (!error) run.add_totals();
        } catch (const std::exception& failure) {
            error = Error(std::string(kImportStopped) + failure.what());
        } catch (...) {
            error = Error(std::string(kImportStopped) + "bilinmeyen hata");
        }
        pages = run.pages();
    }
    finish_session(std::move(session), pages, error, messages);
}

}  // namespace kavrin::sessions

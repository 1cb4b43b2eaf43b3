#include "sessions/import_worker.hpp"

#include <exception>
#include <utility>
#include <vector>

#include "pdf/pdf_page.hpp"
#include "pdf/pdf_source.hpp"
#include "sessions/finish_session.hpp"
#include "sessions/import_texts.hpp"
#include "sessions/input_file.hpp"
#include "sessions/page_pipeline.hpp"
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
        : session_(session), messages_(messages), pipeline_(page_target(session), session.services.page_workers, session.services.cancel.get()) {}

    // Takes every path in order; the error that ended the session early, if
    // any. The pages handed over are all stored, or dropped after a
    // cancellation or a page that could not be stored, when it returns.
    std::optional<Error> run() {
        std::optional<Error> stop = hand_over_files();
        Status stored = pipeline_.finish();
        take_file_messages();
        // A page that could not be stored outweighs whatever ended the handing over.
        if (!stored) return std::move(stored).error();
        if (!stop && pipeline_.cancelled()) return Error(std::string(kImportCancelled));
        return stop;
    }

    // The closing note and warnings of a session that took all its files.
    void add_totals() {
        if (totals_.blank > 0) messages_.add_note(blank_pages_note(totals_.blank));
        if (totals_.bilevel > 0) messages_.add_warning(bilevel_pages_warning(totals_.bilevel));
        if (totals_.low_resolution > 0) messages_.add_warning(low_resolution_warning(totals_.low_resolution));
    }

    // The pages stored, once the pipeline is done with every page handed over.
    // The warnings and counts of every file whose pages were all stored;
    // those of a file whose pages went unstored (a cancellation, a failure)
    // are dropped, as if the session had stopped in its pages.
    void take_file_messages() {
        const std::uint64_t stored = pipeline_.stored();
        for (FileMessages& file : files_) {
            if (file.pages_handed > stored) break;
            messages_.add_warnings(std::move(file.warnings));
            totals_ += file.counts;
        }
        files_.clear();
    }

    std::uint32_t stored_pages() {
        (void)pipeline_.finish();
        return pipeline_.stored();
    }

private:
    bool cancelled() const { return session_.services.cancel->load(); }

    std::optional<Error> hand_over_files() {
        for (const std::string& path : session_.paths) {
            if (cancelled()) return Error(std::string(kImportCancelled));
            if (names_pdf(path)) {
                if (std::optional<Error> stop = import_pdf_file(path)) return stop;
                continue;
            }
            Result<std::string> bytes = read_input_file(path);
            if (!bytes) return Error(file_unreadable_text(path, bytes.error().message()));
            if (Status handed = hand_over(std::move(bytes).value(), std::nullopt); !handed)
                return std::move(handed).error();
        }
        return std::nullopt;
    }

    Status hand_over(std::string bytes, std::optional<RgbImage> decoded) {
        ++index_;
        Status handed = pipeline_.add(index_, std::move(bytes), std::move(decoded));
        if (!handed) storage_failed_ = true;
        return handed;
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
            files_.push_back({index_, {imported.error().full()}, {}});
            return std::nullopt;
        }
        files_.push_back({index_, std::move(page_warnings), counts});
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
            if (Status handed = hand_over(std::move(page->jpeg), std::move(page->decoded)); !handed) return handed;
        }
        return ok_status();
    }

    const ScanSession& session_;
    SessionMessages& messages_;
    PagePipeline pipeline_;
    std::uint64_t index_ = 0;
    // What each PDF file gave besides its pages, held until its pages are stored.
    struct FileMessages {
        std::uint64_t pages_handed = 0;  // the session's pages handed over when the file ended
        std::vector<std::string> warnings;
        PageCounts counts;
    };
    std::vector<FileMessages> files_;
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
        pages = run.stored_pages();
    }
    finish_session(std::move(session), pages, error, messages);
}

}  // namespace kavrin::sessions

#include "sessions/import_worker.hpp"

#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

#include "common/image_codec.hpp"
#include "pdf/pdf_page.hpp"
#include "pdf/pdf_source.hpp"
#include "sessions/finish_session.hpp"
#include "sessions/import_texts.hpp"
#include "sessions/page_pipeline.hpp"
#include "user_files/input_file.hpp"
#include "user_files/path_names.hpp"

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

// What one page of a file gave besides its image: known on the session's
// thread, or once a worker has decoded the page (a PDF page's scan, an image
// file).
struct PageOutcome {
    PageCounts counts;
    std::optional<std::string> warning;
};
using PageOutcomes = std::vector<std::shared_ptr<PageOutcome>>;

// Counts a PDF page in `counts`; false when it is blank and is left out.
bool count_pdf_page(const pdf::PdfPageImage& page, PageCounts& counts) {
    if (page.blank) {
        ++counts.blank;
        return false;
    }
    if (page.bilevel) ++counts.bilevel;
    if (page.dpi && *page.dpi < kLowResolutionDpi) ++counts.low_resolution;
    return true;
}

class ImportRun {
public:
    // Throws std::system_error when the pipeline's threads cannot be started.
    ImportRun(const ScanSession& session, SessionMessages& messages)
        : session_(session),
          messages_(messages),
          pipeline_(page_target(session), session.services.page_workers, session.services.cancel.get(),
                    session.services.start_thread) {}

    // Takes every path in order; the error that ended the session early, if
    // any. The pages handed over are all stored, or dropped after a
    // cancellation or a page that could not be stored, when it returns.
    std::optional<Error> run() {
        std::optional<Error> stop = hand_over_files();
        Status stored = pipeline_.finish();
        take_file_messages();
        // A page that could not be stored outweighs whatever ended the handing over.
        if (!stored) return std::move(stored).error();
        if (!stop && pipeline_.cancelled()) return Error(kImportCancelled);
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
        const std::uint64_t settled = pipeline_.settled();
        for (FileMessages& file : files_) {
            if (file.pages_handed > settled) break;
            if (file.failure) {
                messages_.add_warnings({std::move(*file.failure)});
                continue;
            }
            std::vector<std::string> warnings;
            for (const std::shared_ptr<PageOutcome>& page : file.pages) {
                if (page->warning) warnings.push_back(std::move(*page->warning));
                totals_ += page->counts;
            }
            messages_.add_warnings(std::move(warnings));
        }
        files_.clear();
    }

    // The note of a session that stopped early: which files it took whole
    // (each of its pages settled: stored, or dropped by its preparation as a
    // blank or unreadable page; pages settle in the order handed over) and
    // which it did not. Nothing when every file was taken. Counting stored
    // pages alone would call a file with a blank page untaken.
    void add_untaken_files() {
        const std::vector<std::string>& paths = session_.paths;
        const std::uint64_t settled = pipeline_.settled();
        std::size_t taken = 0;
        while (taken < handed_files_.size() && handed_files_[taken] <= settled) ++taken;
        if (taken >= paths.size()) return;
        const std::vector<std::string> untaken(paths.begin() + static_cast<std::ptrdiff_t>(taken), paths.end());
        messages_.add_note(untaken_files_note(taken, paths.size(), untaken));
    }

    std::uint32_t stored_pages() {
        (void)pipeline_.finish();
        return pipeline_.stored();
    }

private:
    bool cancelled() const { return session_.services.cancel->load(); }

    std::optional<Error> hand_over_files() {
        for (const std::string& path : session_.paths) {
            if (cancelled()) return Error(kImportCancelled);
            if (user_files::names_pdf(path)) {
                if (std::optional<Error> stop = import_pdf_file(path)) return stop;
                handed_files_.push_back(index_);
                continue;
            }
            Result<std::string> bytes = user_files::read_input_file(path);
            if (!bytes) return Error(file_unreadable_text(path, bytes.error().message()));
            auto outcome = std::make_shared<PageOutcome>();
            if (Status handed = hand_over(std::move(bytes).value(), std::nullopt, decode_image_file(path, outcome));
                !handed)
                return std::move(handed).error();
            files_.push_back({index_, {std::move(outcome)}, std::nullopt});
            handed_files_.push_back(index_);
        }
        return std::nullopt;
    }

    // On a worker: the image file's pixels for the reading. A file that does
    // not decode is still stored and read (its page says why it could not be
    // opened), and the session's warnings name the file.
    static PagePreparation decode_image_file(const std::string& path, std::shared_ptr<PageOutcome> outcome) {
        return [outcome = std::move(outcome), path](std::string& bytes, std::optional<RgbImage>& decoded) {
            try {
                Result<RgbImage> image = decode_image(
                    std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
                if (image) decoded = std::move(image).value();
                else outcome->warning = file_unreadable_text(path, image.error().message());
            } catch (...) {
                // Memory ran out for the warning: the page's own record still says why.
            }
            return true;
        };
    }

    Status hand_over(std::string bytes, std::optional<RgbImage> decoded, PagePreparation prepare = {}) {
        ++index_;
        Status handed = pipeline_.add(index_, std::move(bytes), std::move(decoded), std::move(prepare));
        if (!handed) storage_failed_ = true;
        return handed;
    }

    // A PDF file: its pages, then its warnings and counts. The error that
    // ends the session, when the file failed while the cancel flag was set.
    std::optional<Error> import_pdf_file(const std::string& path) {
        PageOutcomes pages;
        Status imported = import_pdf_pages(path, pages);
        if (!imported) {
            // The file's counts and page warnings are dropped; its pages handed
            // over stay stored and counted.
            if (cancelled() || storage_failed_) return std::move(imported).error();
            files_.push_back({index_, {}, imported.error().full()});
            return std::nullopt;
        }
        files_.push_back({index_, std::move(pages), std::nullopt});
        return std::nullopt;
    }

    // The file's source, shared with the preparations of its pages still in
    // the pipeline; whoever lets go of it last closes it under the lock.
    std::shared_ptr<pdf::PdfSource> share_source(pdf::PdfSource source) {
        return std::shared_ptr<pdf::PdfSource>(new pdf::PdfSource(std::move(source)), [this](pdf::PdfSource* closed) {
            std::lock_guard guard(source_lock_);
            delete closed;
        });
    }

    // The document is read on this thread, page after page; an embedded
    // scan is decoded and tested for blankness by the pipeline's workers,
    // which render the page instead (holding the source's lock) when the
    // scan does not decode.
    Status import_pdf_pages(const std::string& path, PageOutcomes& pages) {
        const std::string name = user_files::file_name_text(path);
        std::shared_ptr<pdf::PdfSource> source;
        std::size_t page_count = 0;
        {
            std::lock_guard guard(source_lock_);
            pdf::RenderControl control;
            control.cancelled = [this] { return cancelled(); };
            Result<pdf::PdfSource> opened = pdf::open_pdf(path, std::move(control));
            // A file whose reading the cancel cut short is no failure of the file.
            if (!opened && cancelled()) return Error(kImportCancelled);
            if (!opened) return std::move(opened).error();
            source = share_source(std::move(opened).value());
            Result<std::size_t> count = source->page_count();
            if (!count) return std::move(count).error();
            page_count = *count;
        }
        for (std::size_t i = 0; i < page_count; ++i) {
            if (cancelled()) return Error(kImportCancelled);
            auto outcome = std::make_shared<PageOutcome>();
            pages.push_back(outcome);
            Result<pdf::PdfPageImage> page = Error("");
            bool time_spent = false;
            {
                std::lock_guard guard(source_lock_);
                page = pdf::pdf_page_image(*source, i, pdf::ScanDecoding::Later);
                time_spent = source->renderer && source->renderer->document_time_spent();
            }
            if (!page) {
                // A page cut short by the cancel is no failure of the page.
                if (cancelled()) return Error(kImportCancelled);
                // Past the document's rendering time every later page would fail alike.
                if (time_spent) return Error(name + ": " + page.error().full());
                outcome->warning = pdf_page_warning(name, i + 1, page.error());
                continue;
            }
            std::string bytes = std::move(page->jpeg);
            if (!page->decode_pending) {
                if (!count_pdf_page(*page, outcome->counts)) continue;
                if (page->reduced_dpi) outcome->warning = reduced_resolution_warning(name, i + 1, *page->reduced_dpi);
                if (Status handed = hand_over(std::move(bytes), std::move(page->decoded)); !handed) return handed;
                continue;
            }
            PagePreparation decode = [this, source, outcome, name, i, pending = *std::move(page)](
                                         std::string& scan, std::optional<RgbImage>& decoded) mutable {
                return decode_pdf_scan(*source, i, std::move(pending), name, scan, decoded, *outcome);
            };
            if (Status handed = hand_over(std::move(bytes), std::nullopt, std::move(decode)); !handed) return handed;
        }
        return ok_status();
    }

    static void leave_out(PageOutcome& outcome, const std::string& name, std::size_t index, const char* cause) noexcept {
        try {
            outcome.warning = pdf_page_warning(name, index + 1, Error(cause));
        } catch (...) {
            // Not even the warning could be made: the page is left out unsaid.
        }
    }

    // On a worker: the page whose scan `scan` holds, decoded into `decoded`
    // (or rendered into `scan`), counted in `outcome`; false when it is
    // blank or failed and is left out.
    bool decode_pdf_scan(pdf::PdfSource& source, std::size_t index, pdf::PdfPageImage pending,
                         const std::string& name, std::string& scan, std::optional<RgbImage>& decoded,
                         PageOutcome& outcome) {
        try {
            pending.jpeg = std::move(scan);
            Result<pdf::PdfPageImage> page = pdf::decode_scan_page(std::move(pending), source, index, source_lock_);
            if (!page) {
                outcome.warning = pdf_page_warning(name, index + 1, page.error());
                return false;
            }
            if (!count_pdf_page(*page, outcome.counts)) return false;
            if (page->reduced_dpi) outcome.warning = reduced_resolution_warning(name, index + 1, *page->reduced_dpi);
            scan = std::move(page->jpeg);
            decoded = std::move(page->decoded);
            return true;
        } catch (const std::exception& failure) {
            // Memory ran out: the page is left out with its cause, like a page that failed.
            leave_out(outcome, name, index, failure.what());
        } catch (...) {
            leave_out(outcome, name, index, "bilinmeyen hata");
        }
        return false;
    }

    const ScanSession& session_;
    SessionMessages& messages_;
    // Guards every use of the PDF sources, which the session's thread and
    // (for a scan that does not decode) a worker share; it outlives the
    // pipeline, whose pages may hold the last of a source.
    std::mutex source_lock_;
    PagePipeline pipeline_;
    std::uint64_t index_ = 0;
    // What each PDF file gave besides its pages, held until its pages are stored.
    struct FileMessages {
        std::uint64_t pages_handed = 0;  // the session's pages handed over when the file ended
        PageOutcomes pages;           // in page order
        std::optional<std::string> failure;  // the file failed: only this is said of it
    };
    std::vector<FileMessages> files_;
    // The session's pages handed over when each file, in order, was done.
    std::vector<std::uint64_t> handed_files_;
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
    std::optional<ImportRun> run;
    try {
        run.emplace(session, messages);
    } catch (const std::exception& failure) {
        error = session_not_started(failure);
    }
    if (run) {
        try {
            error = run->run();
            if (!error) run->add_totals();
        } catch (const std::exception& failure) {
            error = Error(std::string(kImportStopped) + failure.what());
        } catch (...) {
            error = Error(std::string(kImportStopped) + "bilinmeyen hata");
        }
        pages = run->stored_pages();
        if (error) {
            try {
                run->add_untaken_files();
            } catch (...) {
                // Memory ran out for the note: the error still says why the session stopped.
            }
        }
        run.reset();
    }
    finish_session(std::move(session), pages, error, messages);
}

}  // namespace kavrin::sessions

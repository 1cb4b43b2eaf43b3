#pragma once
// The bodies of the job commands, with their arguments already read. Each
// gives its result as a typed value (a job summary, the pages of a job, a
// page's new reading) or the error whose outermost message is the reply's
// text; the command layer writes the replies.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "common/json.hpp"
#include "forms/form_registry.hpp"
#include "jobs/job_store.hpp"
#include "jobs/job_summary.hpp"
#include "jobs/page_record.hpp"
#include "jobs/session_marks.hpp"

namespace kavrin::jobs {

inline constexpr std::string_view kEmptyJobName = "İşlem adı boş olamaz";
inline constexpr std::string_view kJobDeleteWhileScanning = "Tarama sürerken işlem silinemez.";
inline constexpr std::string_view kPageDeleteWhileScanning = "Tarama sürerken kağıt silinemez.";
inline constexpr std::string_view kBadImagePath = "Geçersiz dosya yolu.";
// `save_page` or `reread_page` of a page that its job no longer has (deleted meanwhile).
inline constexpr std::string_view kPageNotFound = "Kağıt bulunamadı; silinmiş olabilir.";
// `get_page` of a page whose file does not read or parse; the reason follows.
inline constexpr std::string_view kPageUnreadable = "Kağıt kaydı okunamadı: ";

// A job as the page opens it: its summary and its readable pages in page order.
struct OpenedJob {
    JobSummary job;
    std::vector<StoredPage> pages;
};

// A job as its page list is written from its files: its summary, the
// numbers of its pages in page order (JobStore::write_page_list), and the
// session of it that was interrupted, when the opening took its mark
// (take_interrupted_session).
struct ListedJob {
    JobSummary job;
    std::vector<std::uint64_t> pages;
    std::optional<InterruptedSession> interrupted_session;
};

// `list_jobs`: the summaries of every listed job, newest change first. Never fails.
std::vector<JobSummary> list_jobs(const JobStore& store);

// `open_job`: page files that do not parse are reported on `diagnostics`
// and left out. With CellMeasures::Left the pages keep no cell's measures.
Result<OpenedJob> open_job(const JobStore& store, std::string_view id, std::ostream& diagnostics = std::cerr,
                           omr::CellMeasures measures = omr::CellMeasures::Kept);

// `open_job` without reading the pages: what write_page_list needs.
Result<ListedJob> list_job(const JobStore& store, std::string_view id);

// `rename_job`: the job's summary after the rename.
Result<JobSummary> rename_job(JobStore& store, std::string_view id, std::string_view name);

// `delete_job`: refused while a session runs. Runs off the main executor:
// a big job takes long to remove.
Status delete_job(JobStore& store, const std::atomic<bool>& scanning, std::string_view id);

// `delete_pages`: the job's summary afterwards; refused while a session runs.
Result<JobSummary> delete_pages(JobStore& store, const std::atomic<bool>& scanning, std::string_view id,
                                const std::vector<std::uint64_t>& pages);

// Checks a page's job id and that its image path lies in that job's folder.
Status check_page_location(const JobStore& store, std::string_view id, std::string_view image);

// `save_page`: the record stored as it came, its corrections included, under
// the job's lock; refused for a page the job's page map no longer holds. A
// cell that comes without measures keeps those of the page file.
Status save_page(JobStore& store, const StoredPage& page);

// `get_page`: one page's whole record, measures included; refused for a page
// the job's page map does not hold.
Result<StoredPage> get_page(const JobStore& store, std::string_view id, std::uint64_t page);

// `get_key`: the stored answer key, or none.
Result<std::optional<json::Value>> get_key(const JobStore& store, std::string_view id);

// `save_key`: the job must exist.
Status save_key(const JobStore& store, std::string_view id, const json::Value& key);

// Reads one stored page image in memory: the form registry, the form to read
// with (none: identify it), the image path, the job id and the page number.
// It always gives a result; a page that cannot be read gives one with its
// `error` set. It writes nothing: the turned page and the review image it
// gives are the store's to write. The reading itself is the page pipeline's
// (`read_stored_page` of the sessions), reached through this type so that the job
// store does not depend on the sessions.
using ReadStoredPage = std::function<PageInMemory(const forms::FormRegistryHandle& forms,
                                            const std::optional<std::string>& form,
                                            const std::filesystem::path& image, const std::string& job_id,
                                            std::uint64_t page)>;

// `reread_page`: checks the job id and that `image` lies in the job's folder,
// reads the page with `read_stored_page`, stores its files and its result with no
// corrections (JobStore::store_read_page) and gives the result. Runs on a blocking worker; the checks may be run beforehand with
// check_page_location, before the work is handed on. The reading and the
// store run under the job's lock, for a page its job still has.
Result<PageResult> reread_page(JobStore& store, const forms::FormRegistryHandle& forms,
                               const ReadStoredPage& read_stored_page,
                               const std::string& session, std::uint64_t page, const std::string& image,
                               const std::string& form);

}  // namespace kavrin::jobs

#include "jobs/job_commands.hpp"

#include <algorithm>

#include "common/files.hpp"
#include "common/utf8.hpp"
#include "jobs/job_files.hpp"
#include "jobs/page_measures.hpp"

namespace kavrin::jobs {

namespace {

// What a command answers while the part of the program it needs is missing.
constexpr std::string_view kReadingUnavailable = "Bu işlem henüz kullanılamıyor.";

}  // namespace

std::vector<JobSummary> list_jobs(const JobStore& store) {
    std::vector<JobSummary> summaries;
    for (const JobMeta& meta : store.listed_jobs()) summaries.push_back(summary_of(store, meta));
    std::stable_sort(summaries.begin(), summaries.end(),
                     [](const JobSummary& a, const JobSummary& b) { return a.updated_at > b.updated_at; });
    return summaries;
}

Result<ListedJob> list_job(const JobStore& store, std::string_view id) {
    auto meta = store.load(id);
    if (!meta) return meta.error();
    std::vector<std::uint64_t> numbers;
    numbers.reserve(meta->pages.size());
    for (const auto& entry : meta->pages) numbers.push_back(entry.first);
    return ListedJob{summary_of(store, *meta), std::move(numbers), std::nullopt};
}

Result<OpenedJob> open_job(const JobStore& store, std::string_view id, std::ostream& diagnostics,
                           omr::CellMeasures measures) {
    auto listed = list_job(store, id);
    if (!listed) return listed.error();
    return OpenedJob{std::move(listed->job), store.load_pages(id, listed->pages, diagnostics, measures)};
}

Result<JobSummary> rename_job(JobStore& store, std::string_view id, std::string_view name) {
    const std::string_view trimmed = trim_unicode_white_space(name);
    if (trimmed.empty()) return Error(kEmptyJobName);
    const std::string kept = take_chars(trimmed, kMaxJobNameChars);
    auto meta = store.update(id, [&](JobMeta& changed) { changed.name = kept; });
    if (!meta) return meta.error();
    return summary_of(store, *meta);
}

// The flag is read under the job's lock: a session that continues the job
// loads it under that lock after setting the flag, so either the delete sees
// the flag or the session finds the job gone.
Status delete_job(JobStore& store, const std::atomic<bool>& scanning, std::string_view id) {
    return store.delete_job(id, [&]() -> Status {
        if (scanning.load()) return Error(kJobDeleteWhileScanning);
        return ok_status();
    });
}

Result<JobSummary> delete_pages(JobStore& store, const std::atomic<bool>& scanning, std::string_view id,
                                const std::vector<std::uint64_t>& pages) {
    auto meta = store.delete_pages(id, pages, [&]() -> Status {
        if (scanning.load()) return Error(kPageDeleteWhileScanning);
        return ok_status();
    });
    if (!meta) return meta.error();
    return summary_of(store, *meta);
}

Status check_page_location(const JobStore& store, std::string_view id, std::string_view image) {
    auto dir = store.job_dir(id);
    if (!dir) return dir.error();
    const std::filesystem::path path(image);
    // Inside the job's folder, and not the folder itself (inside each other both ways).
    if (!path_inside(*dir, path) || path_inside(path, *dir)) return Error(kBadImagePath);
    return ok_status();
}

namespace {

// A page is changed only while its job still has it: a page deleted meanwhile
// never comes back as a record without its image.
Status check_page_kept(const JobStore& store, std::string_view id, std::uint64_t page) {
    auto meta = store.load(id);
    if (!meta) return meta.error();
    if (!meta->pages.contains(page)) return Error(kPageNotFound);
    return ok_status();
}

}  // namespace

Status save_page(JobStore& store, const StoredPage& page) {
    const std::string& id = page.result.session;
    if (auto checked = check_page_location(store, id, page.result.image); !checked) return checked;
    const auto job = store.lock_job(id);
    if (auto kept = check_page_kept(store, id, page.result.page); !kept) return kept;
    // A correction made on a row of a list without measures: the page file
    // keeps its own. A file that does not read has none to keep.
    const auto stored = store.load_page(id, page.result.page);
    return store.store_page(id, stored ? keeping_measures(page, *stored) : page);
}

Result<StoredPage> get_page(const JobStore& store, std::string_view id, std::uint64_t page) {
    if (auto kept = check_page_kept(store, id, page); !kept) return kept.error();
    auto stored = store.load_page(id, page);
    if (!stored) return Error(std::string(kPageUnreadable) + stored.error().message());
    return stored;
}

Result<std::optional<json::Value>> get_key(const JobStore& store, std::string_view id) { return store.read_key(id); }

Status save_key(const JobStore& store, std::string_view id, const json::Value& key) {
    if (auto meta = store.load(id); !meta) return meta.error();
    return store.write_key(id, key);
}

Result<PageResult> reread_page(JobStore& store, const forms::FormRegistryHandle& forms,
                               const ReadStoredPage& read_stored_page,
                               const std::string& session, std::uint64_t page, const std::string& image,
                               const std::string& form) {
    if (auto checked = check_page_location(store, session, image); !checked) return checked.error();
    if (!read_stored_page) return Error(kReadingUnavailable);
    // Held from the check to the store, so that a delete of the page waits
    // for the new reading or comes first and is never undone by it.
    const auto job = store.lock_job(session);
    if (auto kept = check_page_kept(store, session, page); !kept) return kept.error();
    return store.store_read_page(session, read_stored_page(forms, form, std::filesystem::path(image), session, page));
}

}  // namespace kavrin::jobs

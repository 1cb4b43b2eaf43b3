#include "recovery/recover_orphan_scans.hpp"

#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "common/files.hpp"
#include "jobs/job_files.hpp"
#include "recovery/recovered_job.hpp"

namespace kavrin::recovery {

namespace {

// Gives the folder its new metadata. A folder that has gained an
// `islem.json` since it was found belongs to a job now and is left alone:
// saving would replace that job's metadata.
bool save_recovered_meta(jobs::JobStore& store, const OrphanFolder& folder) {
    const std::int64_t created_at = recovered_created_at(folder.id, store.now_seconds());
    return store.adopt_folder(recovered_job_meta(folder.id, created_at));
}

// The page's record on disk when it reads and is the record of that page.
std::optional<jobs::StoredPage> record_on_disk(const std::filesystem::path& image, std::uint64_t page) {
    const FileBytes file =
        read_whole_file(image.parent_path() / jobs::page_record_name(page), jobs::kMaxPageRecordBytes, LastLink::Refuse);
    if (file.error != 0) return std::nullopt;
    Result<jobs::StoredPage> record = jobs::StoredPage::from_json(file.bytes);
    if (!record || record->result.page != page) return std::nullopt;
    return std::move(record).value();
}

// A page failing to store is left as it was; the next start finds it again.
void take_in_page(jobs::JobStore& store, const forms::FormRegistryHandle& forms,
                  const jobs::ReadStoredPage& read_stored_page,
                  const std::string& id, std::uint64_t page, const std::filesystem::path& image) {
    if (std::optional<jobs::StoredPage> record = record_on_disk(image, page)) {
        const jobs::PageBrief brief = jobs::brief_of(record->result);
        (void)store.update(id, [&](jobs::JobMeta& meta) { meta.pages[page] = brief; });
        return;
    }
    (void)store.store_read_page(id, read_stored_page(forms, std::nullopt, image, id, page));
}

}  // namespace

RecoveryWork find_recovery_work(const jobs::JobStore& store) {
    RecoveryWork work;
    OrphanWalk walk(store);
    if (!walk.listed()) return work;
    while (auto folder = walk.next_orphan_folder()) work.orphans.push_back(std::move(*folder));
    work.unrecorded = find_unrecorded_pages(store);
    return work;
}

std::vector<std::string> recovery_jobs(const RecoveryWork& work) {
    std::vector<std::string> ids;
    for (const OrphanFolder& folder : work.orphans) ids.push_back(folder.id);
    for (const UnrecordedPages& job : work.unrecorded) ids.push_back(job.id);
    return ids;
}

void recover(jobs::JobStore& store, const forms::FormRegistryHandle& forms,
             const jobs::ReadStoredPage& read_stored_page,
             const RecoveryWork& work, const std::function<bool()>& stop) {
    if (!read_stored_page) return;
    const auto stopped = [&stop] { return stop && stop(); };
    for (const OrphanFolder& folder : work.orphans) {
        if (stopped()) return;
        bool adopted = false;
        {
            const auto job = store.lock_job(folder.id);
            adopted = save_recovered_meta(store, folder);
        }
        for (const auto& [page, image] : folder.images) {
            if (!adopted || stopped()) break;
            // Page by page under the job's lock: a re-reading or a save of a
            // page of this job waits for one page at most.
            const auto job = store.lock_job(folder.id);
            // A page that cannot be stored stays without brief; the others still follow.
            (void)store.store_read_page(folder.id, read_stored_page(forms, std::nullopt, image, folder.id, page));
        }
        store.recovery_done(folder.id);
    }
    for (const UnrecordedPages& job : work.unrecorded) {
        for (const auto& [page, image] : job.images) {
            if (stopped()) return;
            const auto held = store.lock_job(job.id);
            take_in_page(store, forms, read_stored_page, job.id, page, image);
        }
        store.recovery_done(job.id);
    }
}

void recover_orphan_scans(jobs::JobStore& store, const forms::FormRegistryHandle& forms,
                          const jobs::ReadStoredPage& read_stored_page) {
    if (!read_stored_page) return;
    recover(store, forms, read_stored_page, find_recovery_work(store));
}

Status start_recovery_thread(jobs::JobStoreHandle store, forms::FormRegistryHandle forms,
                             jobs::ReadStoredPage read_stored_page,
                             RecoveryWork work, shell::BackgroundThreads& threads) {
    if (!store || !read_stored_page || (work.orphans.empty() && work.unrecorded.empty())) return ok_status();
    // Marked before any command is served; the recovery lets go of each job
    // as it is done with it, and of all when it ends.
    store->mark_recovering(recovery_jobs(work));
    try {
        (void)threads.launch([store = std::move(store), forms = std::move(forms),
                              read_stored_page = std::move(read_stored_page),
                              work = std::move(work), &threads] {
            // Nothing may leave the thread; an unexpected failure just ends the
            // recovery, and what it did not reach is found again at the next start.
            try {
                recover(*store, forms, read_stored_page, work, [&threads] { return threads.closing(); });
            } catch (...) {
            }
            store->recovery_ended();
        });
    } catch (const std::system_error& error) {
        store->recovery_ended();
        return Error(error.what());
    }
    return ok_status();
}

}  // namespace kavrin::recovery

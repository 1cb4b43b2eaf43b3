#include "recovery/recover_orphan_scans.hpp"

#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "recovery/orphan_walk.hpp"
#include "recovery/recovered_job.hpp"

namespace kavrin::recovery {

namespace {

// Saves the folder's new metadata under the store lock. A folder that has
// gained an `islem.json` since it was found belongs to a job now and is left
// alone: saving would replace that job's metadata.
bool save_recovered_meta(jobs::JobStore& store, const OrphanFolder& folder) {
    std::lock_guard guard(store.lock());
    auto dir = store.job_dir(folder.id);
    if (!dir || has_meta_file(*dir)) return false;
    const std::int64_t created_at = recovered_created_at(folder.id, store.now_seconds());
    return store.save(recovered_job_meta(folder.id, created_at)).ok();
}

}  // namespace

void recover_orphan_scans(jobs::JobStore& store, const forms::FormRegistryHandle& forms,
                          const jobs::ReadPage& read_page) {
    if (!read_page) return;
    OrphanWalk walk(store.root());
    if (!walk.listed()) return;
    std::vector<OrphanFolder> folders;
    while (auto folder = walk.next_orphan_folder()) folders.push_back(std::move(*folder));

    for (const OrphanFolder& folder : folders) {
        if (!save_recovered_meta(store, folder)) continue;
        for (const auto& [page, image] : folder.images) {
            jobs::PageResult result = read_page(forms, std::nullopt, image, folder.id, page);
            // A page that cannot be stored stays without brief; the others still follow.
            (void)store.store_page(folder.id, jobs::StoredPage{std::move(result), {}});
        }
    }
}

Status start_recovery_thread(jobs::JobStoreHandle store, forms::FormRegistryHandle forms, jobs::ReadPage read_page) {
    if (!store || !read_page) return ok_status();
    try {
        std::thread([store = std::move(store), forms = std::move(forms), read_page = std::move(read_page)] {
            // Nothing may leave the thread; an unexpected failure just ends the recovery,
            // and the folders not yet given metadata stay recoverable at the next start.
            try {
                recover_orphan_scans(*store, forms, read_page);
            } catch (...) {
            }
        }).detach();
    } catch (const std::system_error& error) {
        return Error(error.what());
    }
    return ok_status();
}

}  // namespace kavrin::recovery

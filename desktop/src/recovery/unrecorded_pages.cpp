/*
 * Walks the jobs root and, for each job folder whose job file loads, collects the page images
 * whose numbers the job's page map lacks, keeping one image per number.
 */
#include "recovery/unrecorded_pages.hpp"

#include <system_error>

#include "jobs/job_files.hpp"
#include "recovery/orphan_walk.hpp"

namespace kavrin::recovery {

namespace fs = std::filesystem;

std::vector<UnrecordedPages> find_unrecorded_pages(const jobs::JobStore& store) {
    std::vector<UnrecordedPages> found;
    std::error_code ec;
    if (!store.root_walkable()) return found;
    fs::directory_iterator it(store.root(), ec);
    if (ec) return found;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        // An error while advancing ends the walk with the jobs found so far.
        if (ec) break;
        if (!is_job_folder_entry(*it) || !has_meta_file(it->path())) continue;
        const std::string id = it->path().filename().native();
        Result<jobs::JobMeta> meta = store.load(id);
        if (!meta) continue;
        UnrecordedPages job{id, {}};
        for (auto& [number, path] : jobs::list_page_images(it->path(), jobs::PageEntries::RegularFiles)) {
            // Of two names for one number ("sayfa-1.jpg", "sayfa-001.jpg") the first is the page.
            const bool repeated = !job.images.empty() && job.images.back().first == number;
            if (!meta->pages.contains(number) && !repeated) job.images.emplace_back(number, std::move(path));
        }
        if (!job.images.empty()) found.push_back(std::move(job));
    }
    return found;
}

}  // namespace kavrin::recovery

/*
 * Walks the jobs root one entry per call, keeping the directory iterator between calls, and hands
 * back folders named by job ids that lack a job file and hold page images. The two free tests are
 * shared with the search for unrecorded pages.
 */
#include "recovery/orphan_walk.hpp"

#include <sys/stat.h>

#include <system_error>

#include "jobs/job_files.hpp"

namespace kavrin::recovery {

namespace fs = std::filesystem;

bool has_meta_file(const fs::path& folder) {
    struct stat info{};
    return ::lstat((folder / jobs::kMetaFileName).c_str(), &info) == 0;
}

bool is_job_folder_entry(const fs::directory_entry& entry) {
    std::error_code ec;
    // symlink_status does not follow links, so a link to a folder fails; a failed look yields no
    // directory type.
    return jobs::is_valid_job_id(entry.path().filename().native()) &&
           entry.symlink_status(ec).type() == fs::file_type::directory;
}

OrphanWalk::OrphanWalk(const jobs::JobStore& store) {
    std::error_code ec;
    if (!store.root_walkable()) return;
    it_ = fs::directory_iterator(store.root(), ec);
    listed_ = !ec;
    // On error the iterator is reset to the end, so the walk yields nothing and listed_ stays
    // false.
    if (ec) it_ = fs::directory_iterator();
}

std::optional<OrphanFolder> OrphanWalk::next_orphan_folder() {
    const fs::directory_iterator end;
    while (it_ != end) {
        // The iterator starts on the first entry, so only later calls advance past the entry seen
        // before; an error while advancing ends the walk.
        if (started_) {
            std::error_code ec;
            it_.increment(ec);
            if (ec) it_ = end;
            if (it_ == end) break;
        }
        started_ = true;
        const fs::path& folder = it_->path();
        if (!is_job_folder_entry(*it_) || has_meta_file(folder)) continue;
        std::string id = folder.filename().native();
        // A folder that cannot be listed (a plain file among them) yields no page image.
        auto images = jobs::list_page_images(folder, jobs::PageEntries::RegularFiles);
        if (images.empty()) continue;
        return OrphanFolder{std::move(id), std::move(images)};
    }
    return std::nullopt;
}

}  // namespace kavrin::recovery

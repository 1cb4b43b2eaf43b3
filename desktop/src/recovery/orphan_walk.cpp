#include "recovery/orphan_walk.hpp"

#include <sys/stat.h>

#include <system_error>

#include "jobs/job_files.hpp"

namespace kavrin::recovery {

namespace fs = std::filesystem;

bool has_meta_file(const fs::path& folder) {
    struct stat info{};
    return ::stat((folder / jobs::kMetaFileName).c_str(), &info) == 0;
}

OrphanWalk::OrphanWalk(const fs::path& root) {
    std::error_code ec;
    it_ = fs::directory_iterator(root, ec);
    listed_ = !ec;
    if (ec) it_ = fs::directory_iterator();
}

std::optional<OrphanFolder> OrphanWalk::next_orphan_folder() {
    const fs::directory_iterator end;
    while (it_ != end) {
        if (started_) {
            std::error_code ec;
            it_.increment(ec);
            if (ec) it_ = end;
            if (it_ == end) break;
        }
        started_ = true;
        const fs::path& folder = it_->path();
        std::string id = folder.filename().native();
        if (!jobs::is_valid_job_id(id) || has_meta_file(folder)) continue;
        // A folder that cannot be listed (a plain file among them) yields no page image.
        auto images = jobs::list_page_images(folder);
        if (images.empty()) continue;
        return OrphanFolder{std::move(id), std::move(images)};
    }
    return std::nullopt;
}

}  // namespace kavrin::recovery

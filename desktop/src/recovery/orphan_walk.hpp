#pragma once
// The walk over the jobs root that finds scan folders left without a job
// file: a folder named by a job id, without `islem.json`, holding at least one
// page image. Everything else in the root is passed over in silence.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "jobs/job_store.hpp"

namespace kavrin::recovery {

struct OrphanFolder {
    std::string id;  // the folder name, a job id
    // (page number, full path) of every page image, by number and then by path.
    std::vector<std::pair<std::uint64_t, std::filesystem::path>> images;
};

class OrphanWalk {
public:
    // Walks the store's root. A root that cannot be listed, or is reached
    // through a link, gives an empty walk.
    explicit OrphanWalk(const jobs::JobStore& store);
    // False when the root could not be listed at all.
    bool listed() const { return listed_; }
    // The next recoverable folder in the order the system lists the root, or
    // none at the end.
    std::optional<OrphanFolder> next_orphan_folder();

private:
    std::filesystem::directory_iterator it_;
    bool listed_ = false;
    bool started_ = false;
};

// Whether `folder` has an entry `islem.json` of any type (a link is not
// followed: a link there is no file to adopt the folder over); any failure
// to look counts as no file.
bool has_meta_file(const std::filesystem::path& folder);

// Whether an entry of the jobs root is a job's folder: named by a job id, a
// folder itself and not a link to one.
bool is_job_folder_entry(const std::filesystem::directory_entry& entry);

}  // namespace kavrin::recovery

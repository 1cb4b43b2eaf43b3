#pragma once
// The walk over the jobs root that lists jobs: every folder whose name is a
// job id, whose `islem.json` loads and whose page map is not empty, in the
// order the system lists the root. Anything else is passed over in silence.

#include <filesystem>
#include <optional>

#include "jobs/job_meta.hpp"
#include "jobs/job_store.hpp"

namespace kavrin::jobs {

class JobWalk {
public:
    // A root that cannot be listed gives an empty walk.
    explicit JobWalk(const JobStore& store);
    // The next listed job, or none at the end.
    std::optional<JobMeta> next_listed_job();

private:
    const JobStore& store_;
    std::filesystem::directory_iterator it_;
    bool started_ = false;
};

}  // namespace kavrin::jobs

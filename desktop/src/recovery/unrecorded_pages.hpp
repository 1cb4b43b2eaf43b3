#pragma once
// Page images of jobs that have a job file but no page record for them: what
// a program killed in the middle of a page leaves (the image written, its
// record or brief not yet), and what a recovery interrupted after the job
// file leaves. Without this walk such images would stay out of their job for
// good, as the job file keeps the recovery away from the folder.

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "jobs/job_store.hpp"

namespace kavrin::recovery {

struct UnrecordedPages {
    std::string id;  // the job
    // (page number, full path) of every page image missing from the job's
    // page map, by number.
    std::vector<std::pair<std::uint64_t, std::filesystem::path>> images;
};

// Every job of the store whose job file reads and whose folder holds page
// images that its page map lacks, in the order the system lists the root.
// A job file that does not read is passed over.
std::vector<UnrecordedPages> find_unrecorded_pages(const jobs::JobStore& store);

}  // namespace kavrin::recovery

#pragma once
// What the start-up does to the jobs root before anything else reads it:
// finishes the deletes that a crash interrupted, removes the job folders that
// an interrupted session left with nothing in them, and marks the sessions a
// crash or a quit interrupted as such (session_marks.hpp). Only for a store
// no running process changes (the data folder is locked to this process).

#include <cstddef>
#include <optional>

#include "jobs/job_meta.hpp"
#include "jobs/job_store.hpp"

namespace kavrin::jobs {

// What a job folder holds, as far as its removal at start-up is concerned.
struct JobFolderContents {
    bool has_meta_file = false;
    std::optional<JobMeta> meta;  // when the file reads
    bool has_page_files = false;  // a page image or a page record
    bool has_key = false;
};

// Whether a session left the folder behind without ever filling it: no page
// file and no answer key in it, and no job file, or one without pages or
// runs that nothing changed since its creation (a job whose pages the user
// deleted was changed since, and stays).
bool left_empty_by_a_session(const JobFolderContents& folder);

struct FinishedChanges {
    std::size_t deleted_jobs = 0;   // folders that had already left the root, removed
    std::size_t page_deletes = 0;   // deletes of pages finished
    std::size_t empty_jobs = 0;     // folders left empty by a session, removed
    std::size_t interrupted_sessions = 0;  // running sessions' marks left by an earlier process
};

FinishedChanges finish_interrupted_changes(JobStore& store);

}  // namespace kavrin::jobs

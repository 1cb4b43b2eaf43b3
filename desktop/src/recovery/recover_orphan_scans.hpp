#pragma once
// Start-up recovery of pages that are on disk but out of reach: scan folders
// left without a job file become jobs again, and page images of jobs that
// lack a page record are taken in. Every such page image is read anew and
// stored as if it had just been scanned; a page whose record is on disk but
// missing from the job file only has its brief entered. The work is found
// before any command is served, then done on a thread of its own that reports
// nothing; the job list shows the jobs as their pages are stored.
//
// The recovery can be stopped or killed at any point and resumes at the next
// start: a folder gets its job file first, and every image that has no
// record by then is found again as an unrecorded page.

#include <atomic>
#include <vector>

#include "common/error.hpp"
#include "forms/form_registry.hpp"
#include "jobs/job_store.hpp"
#include "jobs/job_commands.hpp"
#include "recovery/orphan_walk.hpp"
#include "recovery/unrecorded_pages.hpp"
#include "shell/background_threads.hpp"

namespace kavrin::recovery {

struct RecoveryWork {
    std::vector<OrphanFolder> orphans;
    std::vector<UnrecordedPages> unrecorded;
};

// Finds every recoverable folder, then every unrecorded page, before any is changed.
RecoveryWork find_recovery_work(const jobs::JobStore& store);

// Does the work: per orphan folder, its metadata is saved under the store
// lock and its pages are read (outside the store lock) and stored one by
// one; then the unrecorded pages, job by job. Each page is read and stored
// under its job's lock, and each job is let go of in the store
// (recovery_done) once the work on it is done. `stop` is looked at before
// every page.
// Does nothing without a page reader: a folder given metadata but no pages
// would wait for a later start with one.
void recover(jobs::JobStore& store, const forms::FormRegistryHandle& forms,
             const jobs::ReadStoredPage& read_stored_page,
             const RecoveryWork& work, const std::function<bool()>& stop = {});

// The jobs that `work` changes: its folders and the jobs of its unrecorded pages.
std::vector<std::string> recovery_jobs(const RecoveryWork& work);

// Finds the work and does it, on the calling thread.
void recover_orphan_scans(jobs::JobStore& store, const forms::FormRegistryHandle& forms,
                          const jobs::ReadStoredPage& read_stored_page);

// Does `work` on a background thread that holds its own handles of the store
// and the registry until it ends, and stops between pages once the program
// closes. The jobs of the work are marked as being recovered in the store
// before the thread starts, so that deletes of them are refused until the
// recovery is done with them. Fails only when the thread cannot be started; nothing is started
// without a page reader or without work.
Status start_recovery_thread(jobs::JobStoreHandle store, forms::FormRegistryHandle forms,
                             jobs::ReadStoredPage read_stored_page,
                             RecoveryWork work, shell::BackgroundThreads& threads);

}  // namespace kavrin::recovery

#pragma once
// Start-up recovery of scan folders left without a job file: each one becomes
// a job again, with every page image read anew and stored as if it had just
// been scanned. Runs once per start on a thread of its own and reports
// nothing; the job list shows the jobs as their pages are stored.

#include "common/error.hpp"
#include "forms/form_registry.hpp"
#include "jobs/job_store.hpp"
#include "jobs/reread.hpp"

namespace kavrin::recovery {

// The body of the recovery thread. Every recoverable folder is found before
// the first one is changed; then, per folder, its metadata is saved under the
// store lock and its pages are read (outside the lock) and stored one by one.
// Does nothing without a page reader: a folder given metadata but no pages
// would be passed over at every later start, its pages out of reach.
void recover_orphan_scans(jobs::JobStore& store, const forms::FormRegistryHandle& forms,
                          const jobs::ReadPage& read_page);

// Starts recover_orphan_scans on a new detached thread that holds its own
// handles of the store and the registry until it ends. Fails only when the
// thread cannot be started; nothing is started without a page reader.
Status start_recovery_thread(jobs::JobStoreHandle store, forms::FormRegistryHandle forms, jobs::ReadPage read_page);

}  // namespace kavrin::recovery

#pragma once
// The one shared state of the program. The setup hook builds it once and
// registers it; from then on every command and background worker reaches it
// through the StateSlot. It only holds its members and guards them: each
// guarded member has a lock of its own and there is no lock over the whole
// state, so no operation ever holds two of them.

#include <atomic>
#include <filesystem>
#include <memory>

#include "account/account_session.hpp"
#include "app/job_order.hpp"
#include "forms/form_registry.hpp"
#include "jobs/job_store.hpp"
#include "scanner_settings/settings_store.hpp"
#include "shell/background_threads.hpp"
#include "jobs/job_commands.hpp"
#include "tool/tool_state.hpp"
#include "sync/sync_gate.hpp"
#include "update/pending_update_slot.hpp"

namespace kavrin::app {

struct AppState {
    // Known hosts, last and default scanner (`ayarlar.json`); the store has its own mutex.
    scanner_settings::SettingsStoreHandle settings;

    // Base of every file the program keeps; never changes.
    std::filesystem::path data_dir;
    // Installed form packages; guarded by the registry's own read-write lock.
    forms::FormRegistryHandle forms;
    // Exam jobs under `taramalar`; metadata updates serialised by the store's own lock.
    jobs::JobStoreHandle jobs;
    // How a stored page image is read (the sessions' page reading), for
    // `reread_page`; set by the setup hook.
    jobs::ReadStoredPage read_stored_page;
    // The account session with the vendor API client; shared, never replaced, its own locks.
    account::AccountSessionHandle account;

    // The background synchronisation of form packages (null: none, as in
    // tests that do not need it); one worker at a time.
    std::shared_ptr<sync::BackgroundSync> sync;

    // Set by `cancel_scan`, cleared when a session starts; shared with the session thread.
    std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);

    // The release the last successful update check found; its own mutex.
    update::PendingUpdateSlot pending_update;
    // The template tool's page, blank form and template, behind their own mutex.
    tool::ToolSlot tool;

    // The changes of each job, run off the main executor in call order.
    JobOrderHandle job_order = std::make_shared<JobOrder>();

    // True exactly while one scan or import session runs.
    std::atomic<bool> scanning{false};

    // The session and recovery threads, stopped and waited for when the program quits.
    shell::BackgroundThreadsHandle background = std::make_shared<shell::BackgroundThreads>();
};

using AppStateHandle = std::shared_ptr<AppState>;

}  // namespace kavrin::app

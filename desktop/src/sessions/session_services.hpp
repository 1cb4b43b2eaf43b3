#pragma once
// What a scan or import session needs of the rest of the program, and
// nothing more: the job store, the installed forms, the events to the page,
// the two session flags, a thread the program waits for, and what the
// program does after a session's end. The program builds it from its shared
// state (app/session_wiring.hpp); tests and benchmarks build it from parts.

#include <atomic>
#include <functional>
#include <memory>

#include "forms/form_registry.hpp"
#include "jobs/job_store.hpp"
#include "sessions/page_pipeline.hpp"
#include "sessions/session_events.hpp"

namespace kavrin::sessions {

struct SessionServices {
    // Tells the page of the session's pages and of its end.
    SessionEventsHandle events;
    jobs::JobStoreHandle store;
    forms::FormRegistryHandle forms;
    // True exactly while one scan or import session runs; other commands
    // look at it (a job is not deleted under a session).
    std::shared_ptr<std::atomic<bool>> scanning;
    // Set by `cancel_scan`, cleared when a session starts.
    std::shared_ptr<std::atomic<bool>> cancel;
    // Runs a session's body on a thread of its own that quitting waits for;
    // false, with nothing started, once the program is closing. Throws
    // std::system_error when no thread can be started.
    std::function<bool(std::function<void()>)> run_in_background;
    // True once the program is quitting: a session it stops ends unheard,
    // and its job keeps the mark of a session under way. May be empty.
    std::function<bool()> closing;
    // Run by the session thread after the page heard of the session's end
    // (the program tells the account's status and synchronises the forms); may be empty.
    std::function<void()> after_session;
    // Pages a session reads side by side.
    unsigned page_workers = default_page_workers();
    // Starts the threads of a session's page pipeline; none: std::thread.
    // Replaceable for tests, which make it fail as a memory limit would.
    ThreadStarter start_thread;
};

}  // namespace kavrin::sessions

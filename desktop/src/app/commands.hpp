#pragma once
// The command table: the 40 commands the page may call, what each receives
// besides its JSON arguments, where it runs and how its failures read.

#include <span>
#include <string_view>

#include "app/call.hpp"

namespace kavrin::app {

enum class RunsOn {
    // At once on the main executor, answered before the dispatcher returns;
    // but a session start that continues a job takes the job as a change of
    // it (below) and is answered once its session runs.
    MainThread,
    Task,                 // as a task on the runtime's workers
    TaskWithPool,         // a task whose blocking work runs on the blocking pool
    TaskWithPoolForScan,  // a task whose one-page scan runs on the blocking pool
    // A change of a job: its arguments are read on the main executor, which
    // hands the change over in call order (JobOrder) and never waits for the
    // job's lock; the change runs on the blocking pool after the earlier
    // changes of that job.
    JobChange,
};

bool runs_as_task(RunsOn where);

struct Command {
    std::string_view name;
    RunsOn runs_on;
    bool takes_app;
    bool takes_state;
    ErrorText error_text;
    // Reads the arguments, runs the command and answers the call.
    void (*handler)(Call& call);
};

std::span<const Command> command_table();
// The command with exactly this name (case and blanks count), or null.
const Command* find_command(std::string_view name);

}  // namespace kavrin::app

#pragma once
// The process entry's work: reads the command line, builds the shell with its
// services, the program's handler and setup hook, builds the application
// context on its own thread, builds the application and runs the chosen
// front end until the program ends. Returns the process's exit code (see
// launch.hpp).

#include "shell/host.hpp"
#include "shell/page_files.hpp"
#include "shell/platform.hpp"

namespace kavrin::shell {

int run(int argc, char** argv, const Platform& platform, InvokeHandler invoke, SetupHook setup,
        PageFiles page_files, ShutdownHook shutdown = {});

}  // namespace kavrin::shell

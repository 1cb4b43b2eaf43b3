#pragma once
// A small program for the shell's process tests, in place of the real one:
// `app_info` with two fixed forms, `echo`, `emit`, `fail` and `restart`; its setup hook
// creates the data folder and opens it to the asset route, or fails with
// the text of KAVRIN_STUB_SETUP_FAILS when that variable is set.

#include "shell/host.hpp"

namespace kavrin::test {

struct StubProgram {
    shell::InvokeHandler invoke;
    shell::SetupHook setup;
};

StubProgram stub_program();

}  // namespace kavrin::test

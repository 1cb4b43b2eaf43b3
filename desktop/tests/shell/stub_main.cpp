// The shell around the stub program, for the process and page tests.

#include "platform/linux_platform.hpp"
#include "shell/page_files.hpp"
#include "shell/run.hpp"
#include "stub_program.hpp"

int main(int argc, char** argv) {
    kavrin::test::StubProgram program = kavrin::test::stub_program();
    return kavrin::shell::run(argc, argv, kavrin::platform::linux_platform(), std::move(program.invoke), std::move(program.setup),
                              kavrin::shell::embedded_page_files());
}

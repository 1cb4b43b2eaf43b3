// The desktop program: the shell around the program's own commands.

#include "app/program.hpp"
#include "common/page_memory.hpp"
#include "platform/linux_platform.hpp"
#include "shell/page_files.hpp"
#include "shell/run.hpp"

int main(int argc, char** argv) {
    (void)kavrin::keep_page_buffers_for_reuse();  // a refusal only costs speed
    kavrin::app::Program program = kavrin::app::make_program();
    return kavrin::shell::run(argc, argv, kavrin::platform::linux_platform(), std::move(program.invoke), std::move(program.setup),
                              kavrin::shell::embedded_page_files(), std::move(program.shutdown));
}

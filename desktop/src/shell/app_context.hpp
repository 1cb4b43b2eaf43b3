#pragma once
// The application context: everything the shell is built from, fixed at
// start — the program's identity, its one window, the page files, the page's
// security policy and the folders the asset route starts with.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "shell/host.hpp"
#include "shell/page_files.hpp"

namespace kavrin::shell {

struct WindowConfig {
    std::string label;
    std::string page;  // the page file the window opens
    std::string title;
    int width = 0;  // initial inner size, logical pixels
    int height = 0;
    int min_width = 0;  // the window can grow without limit, never shrink below this
    int min_height = 0;
};

struct AppContext {
    AppConfig config;
    WindowConfig window;
    PageFiles page_files;
    std::string content_security_policy;
    std::vector<std::filesystem::path> asset_scope;
};

struct ContextInputs {
    std::optional<std::filesystem::path> data_dir;  // --data-dir, when given
    // The platform's data folder of a program, for when none is given.
    std::function<Result<std::filesystem::path>(std::string_view identifier)> default_data_dir;
    PageFiles page_files;
};

// The program's version, as app_info and --version give it.
std::string_view program_version();

// Fails only when no data folder can be found.
Result<AppContext> build_context(const ContextInputs& inputs);

// Stack of the thread that builds the context (8 MiB, reserved).
constexpr std::size_t kContextStackBytes = 8u * 1024u * 1024u;

// Runs `job` on a new thread with a stack of `stack_bytes` and joins it at
// once. Returns 0, or the error number when the thread could not be started.
int run_on_own_stack(std::size_t stack_bytes, const std::function<void()>& job);

}  // namespace kavrin::shell

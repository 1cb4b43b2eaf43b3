/*
 * Builds the shell's Platform for Linux, with each hook a lambda over a free function. The data
 * folder comes from the environment, and the folder lock is held inside a shared Holding.
 * Addresses are opened with the default opener. The window hooks go through window_front_end,
 * which provides the window module.
 */
#include "platform/linux_platform.hpp"

#include <cstdlib>
#include <memory>
#include <utility>
#include <variant>

#include "platform/data_dir.hpp"
#include "platform/data_folder_lock.hpp"
#include "platform/link_opener.hpp"
#include "platform/restart.hpp"
#include "platform/window_module.hpp"
#include "shell/launch.hpp"

namespace kavrin::platform {

shell::Platform linux_platform() {
    shell::Platform platform;
    platform.default_data_dir = [](std::string_view identifier) {
        // The environment is read at each call, not once when the platform is built.
        return default_data_dir(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"), identifier);
    };
    platform.lock_data_folder =
        [](const std::filesystem::path& folder) -> std::variant<shell::Holding, shell::RefusedDataFolder> {
        std::variant<DataFolderLock, shell::RefusedDataFolder> taken = DataFolderLock::take(folder);
        if (auto* refused = std::get_if<shell::RefusedDataFolder>(&taken)) return std::move(*refused);
        // The lock moves into a shared_ptr, so the descriptor, and with it the flock, lives as
        // long as any copy of the Holding.
        return shell::Holding(std::make_shared<DataFolderLock>(std::get<DataFolderLock>(std::move(taken))));
    };
    platform.open_url = [](std::string_view url) { return open_url(url); };
    platform.open_file_url = [](std::string_view url) { return open_file_url(url); };
    platform.restart = restart_process;
    platform.open_display = []() -> Status {
        // Checked before anything of the window loads: past this point a
        // shortage of address space aborts the process without a word.
        if (const std::optional<std::uint64_t> limit = address_space_limit(); !window_fits_address_space(limit))
            return Error(shell::window_memory_refusal_text(*limit >> 20, kWindowAddressSpaceBytes >> 20));
        Result<const WindowFrontEnd*> window = window_front_end();
        // The module's own error message is wrapped in the shell's failure text.
        if (!window) return Error(shell::window_module_failure_text(window.error().message()));
        // A module that loads but cannot reach a display gives the shell's no-display text.
        if (!(*window)->open_display()) return Error(std::string(shell::kNoDisplayText));
        return ok_status();
    };
    // Only called after open_display succeeded, so the module is there.
    platform.run_window = [](shell::Application& app, shell::DialogSlot& dialogs, bool keep_dialogs) {
        // value() is safe to call only because open_display already loaded the module.
        return window_front_end().value()->run_window(app, dialogs, keep_dialogs);
    };
    return platform;
}

}  // namespace kavrin::platform

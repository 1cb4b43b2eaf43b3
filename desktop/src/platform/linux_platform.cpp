#include "platform/linux_platform.hpp"

#include <cstdlib>
#include <memory>
#include <utility>
#include <variant>

#include "platform/data_dir.hpp"
#include "platform/data_folder_lock.hpp"
#include "platform/link_opener.hpp"
#include "platform/restart.hpp"
#include "platform/window.hpp"

namespace kavrin::platform {

shell::Platform linux_platform() {
    shell::Platform platform;
    platform.default_data_dir = [](std::string_view identifier) {
        return default_data_dir(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"), identifier);
    };
    platform.lock_data_folder =
        [](const std::filesystem::path& folder) -> std::variant<shell::Holding, shell::RefusedDataFolder> {
        std::variant<DataFolderLock, shell::RefusedDataFolder> taken = DataFolderLock::take(folder);
        if (auto* refused = std::get_if<shell::RefusedDataFolder>(&taken)) return std::move(*refused);
        return shell::Holding(std::make_shared<DataFolderLock>(std::get<DataFolderLock>(std::move(taken))));
    };
    platform.open_url = [](std::string_view url) { return open_url(url); };
    platform.open_file_url = [](std::string_view url) { return open_file_url(url); };
    platform.restart = restart_process;
    platform.open_display = open_display;
    platform.run_window = run_window;
    return platform;
}

}  // namespace kavrin::platform

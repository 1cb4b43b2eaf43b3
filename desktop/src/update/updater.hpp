#pragma once
// The program's updater: the check against the vendor's update endpoint, and
// the download, verification and start of an update's installer. The package
// is verified in memory, against the build's update key, before anything is
// written; only the verified installer reaches the disk, in a fresh folder
// that only the user can enter, and it is started from there.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "net/proxy.hpp"
#include "net/vendor_config.hpp"
#include "update/release.hpp"

namespace kavrin::update {

struct UpdaterSettings {
    net::VendorConfig vendor;   // base address and trust of the vendor's service
    std::string current_version;
    std::string public_key;     // base64 of the update key file
    std::string install_id;     // sent as `x-install-id`
    std::filesystem::path work_parent;  // fresh installer folders are made in here
    // Handed to the installer after its own switches, so that it starts the
    // program again: the program's path and its arguments.
    std::vector<std::string> program_command;
    // The check is one small exchange.
    std::chrono::seconds check_limit{30};
    // A large installer on a slow line still fits in the overall limit; a
    // server that sends nothing for `stall_limit` ends the download early.
    std::chrono::seconds download_limit{900};
    std::chrono::seconds stall_limit{30};
    // Where the proxy is looked up.
    net::ProxySources proxies = net::process_proxy_sources();
};

// The installer's switches before the program's command: show progress and
// ask nothing, and this is an update.
inline constexpr std::string_view kPassiveSwitch = "--passive";
inline constexpr std::string_view kUpdateSwitch = "--update";
// The name of the verified installer in its fresh folder.
inline constexpr std::string_view kInstallerName = "kavrin-kurulum";
inline constexpr std::string_view kWorkFolderPrefix = "guncelleme-";

// Nothing when the server has no newer release; a failure with the updater's
// description otherwise.
Result<std::optional<PendingUpdate>> check_for_update(const UpdaterSettings& settings);

// Downloads the update, verifies it, writes the installer into a fresh private
// folder and starts it there, detached from this process. Returns the path
// of the started installer; the caller then ends the program.
Result<std::filesystem::path> download_and_start(const PendingUpdate& update, const UpdaterSettings& settings);

}  // namespace kavrin::update

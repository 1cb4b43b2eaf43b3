#pragma once
// The updater as the program runs it: the build's update key, the
// installation's identifier and the command that starts the program again.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "update/updater.hpp"

namespace kavrin::update {

// The installation's identifier file in the data folder.
inline constexpr std::string_view kInstallIdFile = "kurulum-kimligi";

// A random text made once per installation (32 hex digits) and kept in the
// data folder. It is drawn from nothing but the random source, so it tells the
// server nothing about the user, the machine or the account.
Result<std::string> installation_id(const std::filesystem::path& data_dir);

// The base64 update key of the build: fixed in a release build; in a test
// build read from the key file the tests make in the build folder.
Result<std::string> build_update_key();

// The program's path and the arguments it was started with.
std::vector<std::string> program_command();

// Ends the program at once, exit code 0, once its installer has started.
[[noreturn]] void end_program_for_installer();

// Everything the updater needs for this program and data folder.
Result<UpdaterSettings> program_updater_settings(const std::filesystem::path& data_dir, std::string_view version);

}  // namespace kavrin::update

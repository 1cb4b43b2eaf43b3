#pragma once
// The setup hook: runs once, before any command is served, and leaves the
// shared state registered. Steps in order: the data folder (created with its
// parents) and the page's access to it; the form registry with the built-in
// packages and then the stored signed packages; the shared state. Account,
// job store with its recovery, settings and the synchronisation scheduler join
// these steps with their subsystems.

#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "app/state_slot.hpp"
#include "common/error.hpp"
#include "omr/form_package.hpp"
#include "shell/host.hpp"

namespace kavrin::app {

// The forms folder inside the data folder.
inline constexpr std::string_view kFormsFolder = "formlar";
inline constexpr std::string_view kJobsFolder = "taramalar";

// Creates the data folder with any missing parents; an existing folder is
// fine. Fails with the system's error text.
Status create_data_folder(const std::filesystem::path& data_dir);

// Parses the built-in package texts in order; the first that fails ends the
// parsing with its outermost message.
Result<std::vector<omr::FormPackage>> parse_builtin_packages(const std::vector<std::string_view>& texts);

Status setup(const std::shared_ptr<shell::AppHandle>& app, StateSlot& slot,
             const std::vector<std::string_view>& builtin_texts);

}  // namespace kavrin::app

#pragma once
// The setup hook: runs once, before any command is served, and leaves the
// shared state registered. Steps in order: the data folder (created with its
// parents) and the page's access to it; the form registry with the built-in
// packages and then the stored signed packages; the shared state. Account,
// job store with its recovery, settings, and last the synchronisation
// scheduler.

#include <filesystem>
#include <functional>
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

// Starts the synchronisation scheduler once the state is registered.
using StartSync = std::function<void(std::shared_ptr<shell::AppHandle>, AppStateHandle)>;

Status setup(const std::shared_ptr<shell::AppHandle>& app, StateSlot& slot,
             const std::vector<std::string_view>& builtin_texts, const StartSync& start_sync);

}  // namespace kavrin::app

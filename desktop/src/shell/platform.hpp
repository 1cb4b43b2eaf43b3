#pragma once
// What the shell needs of the system it runs on, as one small interface. The
// platform layer (platform/) fills it for Linux; only the process entry joins
// the two, so that the shell never reaches into the platform's internals.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/error.hpp"

namespace kavrin::shell {

class Application;
class DialogSlot;

// Something held for as long as any copy lives (a lock, say).
using Holding = std::shared_ptr<void>;

// A data folder that was not taken: another program holds it, or it cannot
// be made, opened or locked at all; with the text to show.
struct RefusedDataFolder {
    bool in_use = false;
    Error error;
};

struct Platform {
    // The user's data folder for the program `identifier` when none is given.
    std::function<Result<std::filesystem::path>(std::string_view identifier)> default_data_dir;
    // One program per data folder: takes the folder's lock (making the folder
    // when it is missing) until the holding goes.
    std::function<std::variant<Holding, RefusedDataFolder>(const std::filesystem::path& folder)> lock_data_folder;
    // Opens an address with the user's default handler, within the allowed
    // schemes; fails with the text to show.
    std::function<Status(std::string_view url)> open_url;
    // Opens a file of the program's own, given as a "file:///…" address (the
    // browser's start file), with the user's default handler.
    std::function<Status(std::string_view file_url)> open_file_url;
    // Replaces this process with a new run of `arguments`; returns only when
    // that failed.
    std::function<void(const std::vector<std::string>& arguments)> restart;
    // Connects to the display; fails with the text to show (the page then
    // opens in a browser) when no window can be shown on it.
    std::function<Status()> open_display;
    // Shows the window and runs it until the program ends (see
    // platform/window.hpp); returns the exit code.
    std::function<int(Application& app, DialogSlot& dialogs, bool keep_dialogs)> run_window;
};

}  // namespace kavrin::shell

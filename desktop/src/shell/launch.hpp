#pragma once
// The command line of the program and what it prints about itself.
//
//   kavrin                  the window (a browser when there is no display)
//   kavrin --browser        the page in the default browser
//   kavrin --headless       no window; one JSON line with the address and key
//   kavrin --data-dir DIR   another data folder
//   kavrin --help           the options, one line each
//   kavrin --version        the program's name and version

#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/error.hpp"

namespace kavrin::shell {

enum class FrontEnd { window, browser, headless };

// What the command line asks for: the program, or only a text about it.
enum class LaunchAction { run, help, version };

struct LaunchOptions {
    LaunchAction action = LaunchAction::run;
    FrontEnd front_end = FrontEnd::window;
    std::optional<std::filesystem::path> data_dir;
};

// `arguments` without the program's name.
Result<LaunchOptions> parse_launch_options(std::span<const std::string_view> arguments);

// The process's exit codes. Each tells a script one outcome apart from the
// others; --help lists them with kExitCodeMeanings.
constexpr int kEndedExit = 0;
constexpr int kStartFailureExit = 1;
constexpr int kCommandLineExit = 2;
constexpr int kAlreadyRunningExit = 3;
constexpr int kUnusableDataFolderExit = 4;
constexpr int kContextFailureExit = 101;

struct ExitCodeMeaning {
    int code;
    std::string_view text;
};
constexpr ExitCodeMeaning kExitCodeMeanings[] = {
    {kEndedExit, "program olağan biçimde sona erdi"},
    {kStartFailureExit, "program başlatılamadı"},
    {kCommandLineExit, "komut satırı yanlış"},
    {kAlreadyRunningExit, "Kavrin bu veri klasöründe zaten çalışıyor"},
    {kUnusableDataFolderExit, "veri klasörü kullanılamıyor (oluşturulamadı, açılamadı ya da kilitlenemedi)"},
    {kContextFailureExit, "veri klasörü belirlenemedi"},
};

// The options in Turkish, one line each, then the exit codes; its first line
// is the usage line that a refused command line prints.
std::string_view help_text();
std::string_view usage_line();
// "kavrin {version}"
std::string version_text(std::string_view version);

// The one line --headless prints: {"address", "key", "boot"}.
std::string headless_line(std::string_view address, std::string_view key, std::string_view boot_address);

// Said on standard error when the program cannot start: "uygulama
// başlatılamadı: {reason}".
std::string start_failure_text(std::string_view reason);
// A thread the system refused (its memory or its process limit is reached),
// in Turkish, `detail` (the system's own text) behind it.
std::string thread_refused_reason(std::string_view detail);
// The reason an exception gives: a refused thread, memory that ran out, or
// anything else by its own text.
std::string exception_reason(const std::exception_ptr& failure);

// Said on standard error when the window's module cannot be loaded, with the
// loader's text; the page then opens in a browser as without a display.
std::string window_module_failure_text(std::string_view detail);
// The same when the process's memory limit is below what the window needs.
std::string window_memory_refusal_text(std::uint64_t limit_mib, std::uint64_t needed_mib);

// Said on standard error when no window can be shown.
constexpr std::string_view kNoDisplayText =
    "Ekran bulunamadı, pencere açılamıyor. Kavrin tarayıcıda açılacak; açılmazsa bu dosyayı bir tarayıcıda açın:";

}  // namespace kavrin::shell

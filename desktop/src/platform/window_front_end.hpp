#pragma once
// The window lives in a module of its own, loaded only when a window is to be
// shown. WebKitGTK and GTK map hundreds of megabytes of libraries, and
// WebKit's JavaScript engine reserves a large block of address space as soon
// as it loads; a program without a window (headless, or in a browser) pays
// for none of it and starts under a tight memory limit.
//
// The module resolves what it uses of the shell against the program that
// loads it, which exports its own symbols for that (window_exports.list).

#include <string_view>

namespace kavrin::shell {
class Application;
class DialogSlot;
}  // namespace kavrin::shell

namespace kavrin::platform {

// What the module offers; see platform/window.hpp.
struct WindowFrontEnd {
    bool (*open_display)();
    int (*run_window)(shell::Application& app, shell::DialogSlot& dialogs, bool keep_dialogs);
};

// The module's file, beside the program, and its one entry.
constexpr std::string_view kWindowModuleName = "kavrin-window.so";
constexpr const char* kWindowFrontEndEntry = "kavrin_window_front_end";
using WindowFrontEndEntry = const WindowFrontEnd* (*)();

}  // namespace kavrin::platform

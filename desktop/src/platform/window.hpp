#pragma once
// The WebKitGTK front end: the window "main" showing the page, with its
// native dialogs and the file drops handed to the page.

#include <memory>

#include "shell/application.hpp"
#include "shell/dialogs.hpp"

namespace kavrin::platform {

// Connects to the display; false when there is none to show a window on.
// Must run on the thread that later runs the window.
bool open_display();

// Creates the window, starts the application (setup hook, then serving) and
// runs the GTK main loop until the window is closed, SIGINT or SIGTERM
// arrives, or the setup hook fails. Native dialogs go into `dialogs` unless
// `keep_dialogs` (a test script answers them). Returns the exit code.
int run_window(shell::Application& app, shell::DialogSlot& dialogs, bool keep_dialogs);

}  // namespace kavrin::platform

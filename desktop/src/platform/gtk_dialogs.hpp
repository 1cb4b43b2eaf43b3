#pragma once
// Dialogs as GTK windows over the program's window. Calls arrive on the main
// executor; each dialog is built and shown on the GTK thread (through the
// GTK main loop's idle queue) and answers its call when the user closes it,
// without holding up any other call meanwhile.

#include <gtk/gtk.h>

#include <memory>

#include "shell/dialogs.hpp"

namespace kavrin::platform {

// `parent` must outlive the provider's dialogs (it is the main window).
std::shared_ptr<shell::DialogProvider> make_gtk_dialogs(GtkWindow* parent);

// Runs `job` on the GTK thread.
void run_on_gtk(std::function<void()> job);

}  // namespace kavrin::platform

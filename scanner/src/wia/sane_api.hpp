#pragma once
// libsane, loaded at run time: the program starts and runs without it, and
// only the local-scanner road reports its absence. The library is opened and
// initialised once for the process (sane_init once) and never closed: SANE
// backends keep process-wide state and some cannot be initialised twice.
//
// Before sane_init the list of backends is narrowed to local ones (see
// sane_local.hpp): SANE's network meta-backends would otherwise probe the
// network at every listing and list network scanners that eSCL and WS-Scan
// already find.

#include <mutex>
#include <string>
#include <string_view>

#include <sane/sane.h>

#include "scanner/wia/hresult.hpp"

namespace kavrin::scanner::wia {

struct SaneApi {
    decltype(&::sane_init) init = nullptr;
    decltype(&::sane_exit) exit = nullptr;
    decltype(&::sane_get_devices) get_devices = nullptr;
    decltype(&::sane_open) open = nullptr;
    decltype(&::sane_close) close = nullptr;
    decltype(&::sane_get_option_descriptor) get_option_descriptor = nullptr;
    decltype(&::sane_control_option) control_option = nullptr;
    decltype(&::sane_get_parameters) get_parameters = nullptr;
    decltype(&::sane_start) start = nullptr;
    decltype(&::sane_read) read = nullptr;
    decltype(&::sane_cancel) cancel = nullptr;
    decltype(&::sane_strstatus) strstatus = nullptr;
};

// The library's file name as Debian's libsane1 installs it.
inline constexpr std::string_view kSaneLibrary = "libsane.so.1";

// Opens `library` and resolves every entry point, without initialising it.
// Fails with E_MOD_NOT_FOUND and a Turkish description when the library or
// one of its entry points is missing.
HrResult<SaneApi> load_sane(std::string_view library);

// The process's SANE: loaded, narrowed to local backends and initialised on
// first use; the same failure on every call when that failed.
HrResult<const SaneApi*> sane_api();

// Held around device listing and opening: SANE backends are not required to
// allow these from two threads at once.
std::mutex& sane_device_lock();

// Backends may reset signal handlers for their reader tasks (SANE's own test
// backend sets SIGTERM and SIGPIPE back to their defaults), which would let a
// quit signal end the program without its orderly shutdown, or a closed
// connection kill it. The handlers of the standard signals are taken once,
// before sane_init, and this puts them back; the layer calls it after every
// SANE call that may start or end a backend's task.
void restore_signal_handlers();

}  // namespace kavrin::scanner::wia

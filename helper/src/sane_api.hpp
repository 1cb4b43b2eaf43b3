#pragma once
// libsane, loaded at run time in the helper: the helper starts without it and
// answers every local-scanner request with its absence. The library is opened
// and initialised once for the helper (sane_init once) and never closed: SANE
// backends keep process-wide state and some cannot be initialised twice.
//
// Before sane_init the list of backends is narrowed to local ones (see
// sane_local.hpp): SANE's network meta-backends would otherwise probe the
// network at every listing and list network scanners that eSCL and WS-Scan
// already find.

#include <string>
#include <string_view>

#include <sane/sane.h>

#include "helper/hresult.hpp"

namespace kavrin::helper {

using scanner::wia::HrFailure;
using scanner::wia::HrResult;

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



}  // namespace kavrin::helper

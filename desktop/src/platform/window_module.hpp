#pragma once
// Loads the window's module (platform/window_front_end.hpp) once, on first
// use, and keeps it for the life of the process.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "common/error.hpp"
#include "platform/window_front_end.hpp"

namespace kavrin::platform {

// The address space the window needs. JavaScriptCore reserves 4 GiB for
// its structure heap when the first web view is made and aborts the whole
// process when it cannot; with the libraries and the program's own threads
// the window needs more than 5 GiB (measured: it aborts at 5 GiB and runs at
// 6 GiB).
constexpr std::uint64_t kWindowAddressSpaceBytes = std::uint64_t{6} << 30;

// Whether a process limited to `limit` bytes of address space (none: no
// limit) can show the window.
constexpr bool window_fits_address_space(std::optional<std::uint64_t> limit) {
    return !limit || *limit >= kWindowAddressSpaceBytes;
}

// This process's address-space limit, none when there is none.
std::optional<std::uint64_t> address_space_limit();

// The module beside the running program.
std::filesystem::path window_module_path();

// The module's front end, or why it cannot be had (the loader's own text).
// Only the first call loads; later calls give the same answer.
Result<const WindowFrontEnd*> window_front_end();

}  // namespace kavrin::platform

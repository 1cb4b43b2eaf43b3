#pragma once
// What a verified update package may hold: the installer itself (a program
// the system can start: an ELF executable or a script with a "#!" line) or a
// ZIP archive with exactly that one installer in it. Pure: reads bytes in
// memory, writes nothing.

#include <cstddef>
#include <string>
#include <string_view>

#include "common/error.hpp"

namespace kavrin::update {

// The failure for content that is neither an installer nor such an archive.
inline constexpr std::string_view kInvalidFormat = "invalid updater binary format";

// An update package (and the installer unpacked from one) is read up to this
// size: several times the size of any installer of the program, and small
// enough to be held in memory while its signature is checked.
constexpr std::size_t kPackageLimit = 256u * 1024u * 1024u;

// The installer's bytes: the package itself, or the one entry of a ZIP
// archive (stored or deflated, no absolute or ".." names, within the limit).
Result<std::string> installer_from_package(std::string_view package, std::size_t limit = kPackageLimit);

}  // namespace kavrin::update

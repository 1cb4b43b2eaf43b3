#pragma once
// The file behind a PDF source: its display name in messages and the check
// that it can be opened as a regular file before either PDF library reads it.

#include <filesystem>
#include <string>

#include "common/error.hpp"

namespace kavrin::pdf {

// The last component of `path` as UTF-8 text, each byte that is not part of
// valid UTF-8 replaced by U+FFFD; empty when the path has no last component.
std::string display_file_name(const std::filesystem::path& path);

// Succeeds when `path` opens for reading and is a regular file. Fails with the
// system's description otherwise. Never blocks: a named pipe given as a PDF
// would otherwise hang the opening thread until some writer appears.
Status check_regular_file(const std::filesystem::path& path);

}  // namespace kavrin::pdf

#pragma once
// Reading a file that the user handed to the program (an imported image, a
// stored page image) whole into memory. Only regular files are read: a named
// pipe would block the session thread until some writer appears, and a
// device such as /dev/zero never ends. The size is capped before reading.

#include <cstdint>
#include <filesystem>
#include <string>

#include "common/error.hpp"

namespace kavrin::sessions {

// Largest file read whole as one page: an uncompressed 32-bit BMP of the
// largest page the decoder accepts (100 Mpx) is 400 MB; larger cannot be a page.
inline constexpr std::uint64_t kMaxInputFileBytes = 420'000'000;

// The whole file. Fails with the system's description of the failure, or
// with "bir klasör", "düzenli bir dosya değil" or "dosya çok büyük" (Turkish
// like every message the user sees).
Result<std::string> read_input_file(const std::filesystem::path& path);

}  // namespace kavrin::sessions

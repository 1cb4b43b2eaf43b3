#pragma once
// Reading a file that the user handed to the program (an imported image, a
// stored page image) whole into memory. Only regular files are read: a named
// pipe would block the session thread until some writer appears, and a
// device such as /dev/zero never ends. The size is capped before reading.

#include <cstdint>
#include <filesystem>
#include <string>

#include "common/error.hpp"

namespace kavrin::user_files {

// Largest file read whole as one page: far above an uncompressed 32-bit BMP
// of the largest page the decoder accepts (40 Mpx, 160 MB), so the decoder,
// not this bound, refuses an image for its size.
inline constexpr std::uint64_t kMaxInputFileBytes = 420'000'000;

// The whole file. Fails with the system's description of the failure, or
// with "bir klasör", "düzenli bir dosya değil" or "dosya çok büyük" (Turkish
// like every message the user sees).
Result<std::string> read_input_file(const std::filesystem::path& path);

}  // namespace kavrin::user_files

#pragma once
// The template tool's working folder `sablon-araci` in the data folder, and
// the files it keeps there: the scanned page (tarama-), the analysed copy
// (bos-) and the trial's review image (deneme-), each named by the time in
// milliseconds. The program never deletes them.

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "common/error.hpp"

namespace kavrin::tool {

inline constexpr std::string_view kToolFolder = "sablon-araci";
inline constexpr std::string_view kScanPrefix = "tarama-";
inline constexpr std::string_view kBlankPrefix = "bos-";
inline constexpr std::string_view kTrialPrefix = "deneme-";

// Images the tool encodes itself are JPEG at this quality.
inline constexpr int kToolJpegQuality = 75;

// The tool folder, created with any missing parents. Fails with the system's text.
Result<std::filesystem::path> tool_dir(const std::filesystem::path& data_dir);

// The name "{prefix}{millis}.jpg".
std::string stamped_name(std::string_view prefix, std::uint64_t millis);

// Milliseconds since the Unix epoch.
std::uint64_t now_millis();

// Writes `bytes` to a new file "{prefix}{ms}.jpg" in `dir`, where ms is the
// time now. The file is created exclusively: when a file of that name exists
// (two writers in one millisecond), the next millisecond's name is taken, so
// no earlier file is ever overwritten. The folder is not created. Fails with
// the system's text; a file that could not be written whole is removed.
Result<std::filesystem::path> write_stamped_file(const std::filesystem::path& dir, std::string_view prefix,
                                                 std::string_view bytes);

}  // namespace kavrin::tool

#pragma once
// Names inside the jobs root: the job id rule and the file names of a job
// folder. A job id names a folder, so only ASCII digits are allowed in it;
// that alone keeps ids from reaching outside the root.

#include <cstdint>
#include <string>
#include <string_view>

namespace kavrin::jobs {

inline constexpr std::string_view kInvalidJobId = "Geçersiz işlem kimliği";

inline constexpr std::string_view kMetaFileName = "islem.json";
inline constexpr std::string_view kKeyFileName = "anahtar.json";

// Non-empty and made only of the ASCII digits 0 to 9.
bool is_valid_job_id(std::string_view id);

// "sayfa-" and the page number zero-padded to at least three digits.
std::string page_stem(std::uint64_t page);
// sayfa-NNN.json, the page record.
std::string page_record_name(std::uint64_t page);
// sayfa-NNN.jpg, the page image.
std::string page_image_name(std::uint64_t page);
// sayfa-NNN-kontrol.jpg, the annotated control image.
std::string control_image_name(std::uint64_t page);

}  // namespace kavrin::jobs

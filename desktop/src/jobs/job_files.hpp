#pragma once
// Names inside the jobs root: the job id rule, the file names of a job
// folder and the page images found in a folder. A job id names a folder, so
// only ASCII digits are allowed in it; that alone keeps ids from reaching
// outside the root. Page images are files named "sayfa-", an unsigned decimal
// page number and ".jpg"; control images, page records and every other file
// are not page images.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kavrin::jobs {

inline constexpr std::string_view kInvalidJobId = "Geçersiz işlem kimliği";

inline constexpr std::string_view kMetaFileName = "islem.json";
inline constexpr std::string_view kKeyFileName = "anahtar.json";
// The page numbers a delete of pages is removing, kept in the job folder
// until their files are gone.
inline constexpr std::string_view kPagesBeingDeletedFileName = "silinecek-sayfalar.json";
// Beside the jobs root: job folders on their way out.
inline constexpr std::string_view kDeletedJobsFolderName = "silinen-islemler";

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
// The review image's path of a page image: sayfa-NNN-kontrol.jpg beside it.
std::filesystem::path review_image_path(const std::filesystem::path& image, std::uint64_t page);

// Where a page's file that its record names as `stored` lies now. A record
// keeps the absolute paths its files had when it was stored; a data folder
// copied to another computer or moved leaves them pointing at the old place,
// while the files came along in the job's own folder. A path directly in
// `job_folder` stays as stored; any other is taken as the file of the same
// name in `job_folder`. A path that names no file (empty, or ending in a
// separator, "." or "..") stays as stored: no page file is found for it.
std::string page_file_in_job(const std::filesystem::path& job_folder, std::string stored);

// The page numbers as the file of a delete holds them (a JSON list), and
// back; none when the text is not such a list.
std::string page_numbers_json(const std::vector<std::uint64_t>& pages);
std::optional<std::vector<std::uint64_t>> page_numbers_from_json(std::string_view text);

// The value of a non-empty run of the ASCII digits 0 to 9; none for any
// other text and for a value beyond 64 bits.
std::optional<std::uint64_t> decimal_number(std::string_view digits);

// The page number of a page image's file name, or none when it is not one.
std::optional<std::uint64_t> page_image_number(std::string_view file_name);

// Which entries named as page images count: any (a name taken is a number
// taken), or only regular files, the pages that may be read (a link is not
// followed, a named pipe or a device never read).
enum class PageEntries { Any, RegularFiles };

// (page number, full path) of every page image in `folder`, by number and
// then by path; empty when the folder cannot be listed.
std::vector<std::pair<std::uint64_t, std::filesystem::path>> list_page_images(
    const std::filesystem::path& folder, PageEntries entries = PageEntries::Any);

}  // namespace kavrin::jobs

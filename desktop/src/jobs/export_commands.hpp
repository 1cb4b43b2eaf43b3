#pragma once
// The export commands: fixed-width lines of read sheets by a form's export
// profile, shown or written to a file the user chose, and text the page made
// itself (CSV) saved with a byte order mark. They keep no state and change
// neither the job store nor the settings. The user's path may lie anywhere
// but inside the data folder; only a regular file (an existing one or a new
// one) is written, and it is replaced whole (a temporary file beside it,
// renamed over it), so that a failure or a kill leaves the old file.
//
// The sheets come with the call, or, for a job too big for one call (a
// kavrin-160 sheet is some 15 KB of JSON), from the job's stored pages: the
// page names the pages in its order and the program reads their records,
// corrections included, which the page has stored before it asks.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "forms/form_registry.hpp"
#include "jobs/job_store.hpp"
#include "omr/sheet_read.hpp"

namespace kavrin::jobs {

// The reason an export's path inside the data folder is refused.
inline constexpr std::string_view kInsideDataFolder = "programın veri klasörünün içinde";

// `preview_lines`: one line per sheet, not encoded.
Result<std::vector<std::string>> preview_lines(const forms::FormRegistry& forms, std::string_view form,
                                               const std::vector<omr::SheetRead>& sheets,
                                               std::optional<std::uint64_t> profile);

// `export_txt`: writes the encoded lines to `path`; gives the number of lines.
Result<std::size_t> export_txt(const forms::FormRegistry& forms, std::string_view form,
                               const std::vector<omr::SheetRead>& sheets, std::string_view path,
                               std::optional<std::uint64_t> profile, const std::filesystem::path& data_dir);

// After the page's number and ". ": a page of an export that its job no
// longer holds, or holds without a reading.
inline constexpr std::string_view kExportPageMissing = "kağıt bu sınavda yok; silinmiş olabilir.";
inline constexpr std::string_view kExportPageUnread = "kağıt okunamamış; dışa aktarılamaz.";

// The read sheets of a stored job's `pages`, in the order given. A page the
// job does not hold, or holds without a reading, is refused by its number.
Result<std::vector<omr::SheetRead>> stored_sheets(const JobStore& store, std::string_view job,
                                                  const std::vector<std::uint64_t>& pages);

// `save_text`: writes EF BB BF and the text to `path`.
Status save_text(std::string_view path, std::string_view text, const std::filesystem::path& data_dir);

}  // namespace kavrin::jobs

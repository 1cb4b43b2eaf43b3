/*
 * Loads a job's page records for opening, one page file per number in the order given. Files that
 * cannot be read are skipped, and records that do not parse are reported on the diagnostics stream
 * and skipped, so the result may be shorter than the list of numbers.
 */
#include "jobs/stored_pages.hpp"

#include <cerrno>

#include "common/files.hpp"
#include "jobs/job_files.hpp"

namespace kavrin::jobs {

std::vector<StoredPage> load_stored_pages(const std::filesystem::path& job_dir,
                                          const std::vector<std::uint64_t>& pages, std::string_view id,
                                          std::ostream& diagnostics) {
    std::vector<StoredPage> stored;
    for (const std::uint64_t number : pages) {
        FileBytes file = read_whole_file(job_dir / page_record_name(number));
        // One write per line, so that lines of jobs opened at once never mix.
        const auto report = [&](const std::string& why) {
            // The whole line is built into one string before the single write, then flushed.
            diagnostics << (std::string(id) + ": kağıt okunamadı: " + why + "\n") << std::flush;
        };
        // Among read errors only EFBIG, a file too large, is reported; every other error, a
        // missing file included, is skipped in silence.
        if (file.error == EFBIG) report(system_error_text(file.error));
        if (file.error != 0) continue;
        auto page = StoredPage::from_json(file.bytes);
        if (!page) {
            report(page.error().message());
            continue;
        }
        stored.push_back(std::move(page).value());
    }
    return stored;
}

}  // namespace kavrin::jobs

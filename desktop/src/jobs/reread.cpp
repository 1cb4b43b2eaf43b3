/*
 * Rereads one page: the location check comes first, then the reader, then the result is stored as
 * a page with no corrections before its JSON is replied, so a store that fails gives its error
 * instead of the new read.
 */
#include "jobs/reread.hpp"

#include "jobs/job_commands.hpp"

namespace kavrin::jobs {

namespace {

// What a command answers while the part of the program it needs is missing.
constexpr std::string_view kReadingUnavailable = "Bu işlem henüz kullanılamıyor.";

}  // namespace

Result<std::string> reread_page(JobStore& store, const forms::FormRegistryHandle& forms, const ReadPage& read_page,
                                const std::string& session, std::uint64_t page, const std::string& image,
                                const std::string& form) {
    if (auto checked = check_page_location(store, session, image); !checked) return checked.error();
    if (!read_page) return Error(std::string(kReadingUnavailable));
    // The form is always passed as a value here, so the reader is never asked to identify it.
    PageResult result = read_page(forms, form, std::filesystem::path(image), session, page);
    if (auto stored = store.store_page(session, StoredPage{result, {}}); !stored) return stored.error();
    return result.to_json();
}

}  // namespace kavrin::jobs

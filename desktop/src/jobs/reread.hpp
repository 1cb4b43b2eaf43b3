#pragma once
// Reading a stored page image again against a form the user picks. The
// reading itself is the page pipeline's (`read_page` of the sessions), reached
// through ReadPage so that the job store does not depend on the sessions.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.hpp"
#include "forms/form_registry.hpp"
#include "jobs/job_store.hpp"
#include "jobs/page_record.hpp"

namespace kavrin::jobs {

// Reads one stored page image into a PageResult: the form registry, the form
// to read with (none: identify it), the image path, the job id and the page
// number. It always gives a result; a page that cannot be read gives one with
// its `error` set.
using ReadPage = std::function<PageResult(const forms::FormRegistryHandle& forms,
                                          const std::optional<std::string>& form,
                                          const std::filesystem::path& image, const std::string& job_id,
                                          std::uint64_t page)>;

// `reread_page`: checks the job id and that `image` lies in the job's folder,
// reads the page with `read_page`, stores the result with no corrections and
// replies it. Runs on a blocking worker; the checks may be run beforehand with
// check_page_location, before the work is handed on.
Result<std::string> reread_page(JobStore& store, const forms::FormRegistryHandle& forms, const ReadPage& read_page,
                                const std::string& session, std::uint64_t page, const std::string& image,
                                const std::string& form);

}  // namespace kavrin::jobs

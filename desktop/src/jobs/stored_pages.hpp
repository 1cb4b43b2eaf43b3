#pragma once
// Reading back the stored pages of a job for opening it.

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string_view>
#include <vector>

#include "jobs/page_record.hpp"

namespace kavrin::jobs {

// The record of every page number whose page file reads and parses, in the
// order given. A file that cannot be read is left out in silence; one that
// does not parse is left out after the line "{id}: kağıt okunamadı: {error}"
// on `diagnostics`. Never fails.
std::vector<StoredPage> load_stored_pages(const std::filesystem::path& job_dir,
                                          const std::vector<std::uint64_t>& pages, std::string_view id,
                                          std::ostream& diagnostics = std::cerr);

}  // namespace kavrin::jobs

#pragma once
// The metadata of a job rebuilt from a scan folder: the folder name is the
// job's creation time in milliseconds, and the job is named after that time.

#include <cstdint>
#include <string>
#include <string_view>

#include "jobs/job_meta.hpp"

namespace kavrin::recovery {

// The folder name (a job id) read as milliseconds since 1970, in whole
// seconds, truncated; `now_seconds` when it does not fit a signed 64-bit number.
std::int64_t recovered_created_at(std::string_view folder_name, std::int64_t now_seconds);

// "Tarama " and the local date and time of `created_at`; "Tarama " alone
// when that time has no local calendar date.
std::string recovered_job_name(std::int64_t created_at);

// A job without runs or pages, updated when it was created.
jobs::JobMeta recovered_job_meta(std::string id, std::int64_t created_at);

}  // namespace kavrin::recovery

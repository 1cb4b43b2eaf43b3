#pragma once
// A job's answer key `anahtar.json`: any JSON value the page sends, kept as
// it came but for the order of object members (ascending by name). The store
// only lifts its `summary` member into the job's summary.

#include <optional>
#include <string_view>

#include "common/error.hpp"
#include "common/json.hpp"
#include "jobs/job_summary.hpp"

namespace kavrin::jobs {

class JobStore;

// The key's value, none when the job has no key file, or the read or parse error.
Result<std::optional<json::Value>> read_key(const JobStore& store, std::string_view id);

// Writes the key, pretty with members by name, replacing any earlier one atomically.
Status write_key(const JobStore& store, std::string_view id, const json::Value& key);

// Sets `has_key` and `evaluation` from the job's key file; a key that cannot
// be read leaves the summary as it was.
void attach_key_info(const JobStore& store, JobSummary& summary);

}  // namespace kavrin::jobs

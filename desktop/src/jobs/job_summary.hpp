#pragma once
// JobSummary: how the page lists and shows a job, computed on demand from its
// metadata and, where completed, from its answer key. Never stored.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/json.hpp"
#include "jobs/job_meta.hpp"
#include "jobs/job_store.hpp"

namespace kavrin::jobs {

struct JobSummary {
    std::string id;
    std::string name;
    std::int64_t created_at = 0;
    std::int64_t updated_at = 0;
    std::uint64_t pages = 0;
    std::uint64_t failed = 0;  // pages without a read result
    std::uint32_t issues = 0;  // doubtful and multiply marked cells over all pages
    std::vector<std::string> forms;  // distinct, ascending byte order
    std::uint64_t runs = 0;
    bool has_key = false;
    std::optional<json::Value> evaluation;  // the answer key's `summary` object

    // From the metadata alone: no key information.
    static JobSummary from_meta(const JobMeta& meta);
    // The compact JSON object; the members of `evaluation` ordered by name.
    void serialize(std::string& out) const;
    std::string to_json() const;
};

// The summary of a job with `has_key` and `evaluation` from its answer key
// (the key's `summary` object); a key that cannot be read leaves them unset.
JobSummary summary_of(const JobStore& store, const JobMeta& meta);

}  // namespace kavrin::jobs

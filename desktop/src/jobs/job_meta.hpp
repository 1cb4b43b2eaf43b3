#pragma once
// A job's metadata file `islem.json`: the job's name and times, its runs and
// one brief per stored page. Written pretty, members always in record order;
// read with members in any order, unknown members ignored at every level.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "common/json.hpp"

namespace kavrin::jobs {

// Longest job name kept, in Unicode characters.
inline constexpr std::size_t kMaxJobNameChars = 120;

// One finished scan or import session that handed at least one page on.
struct Run {
    std::int64_t at = 0;  // Unix seconds
    std::string source;   // "adf", "pdf" or "import"
    std::optional<std::string> scanner;
    std::uint64_t pages = 0;
    bool operator==(const Run&) const = default;
};

// The summary of one stored page.
struct PageBrief {
    std::optional<std::string> form;
    bool ok = false;  // the page has a read result
    std::uint32_t issues = 0;  // cells read as "multi" or "doubtful"
    bool operator==(const PageBrief&) const = default;
};

struct JobMeta {
    std::string id;
    std::string name;
    std::int64_t created_at = 0;  // Unix seconds
    std::int64_t updated_at = 0;  // Unix seconds
    std::vector<Run> runs;
    std::map<std::uint64_t, PageBrief> pages;

    // The whole text of `islem.json`.
    std::string to_pretty_json() const;
    // Reads the whole text of `islem.json`; the error is the JSON reader's message.
    static Result<JobMeta> from_json(std::string_view text);

    bool operator==(const JobMeta&) const = default;
};

}  // namespace kavrin::jobs

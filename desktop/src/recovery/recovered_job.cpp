/*
 * Builds the metadata of a recovered job from its folder name: the name read as milliseconds gives
 * the creation time, which also names the job and serves as its update time.
 */
#include "recovery/recovered_job.hpp"

#include <charconv>
#include <system_error>

#include "common/utf8.hpp"
#include "common/local_time.hpp"

namespace kavrin::recovery {

namespace {

// Milliseconds per second of the folder-name clock.
constexpr std::int64_t kMillisPerSecond = 1000;

}  // namespace

std::int64_t recovered_created_at(std::string_view folder_name, std::int64_t now_seconds) {
    std::int64_t millis = 0;
    const char* first = folder_name.data();
    const char* last = first + folder_name.size();
    const auto [end, code] = std::from_chars(first, last, millis);
    // The whole name must be a number: "1700000000123" gives 1700000000, while "", "12x" or a
    // value too large for int64 gives now_seconds.
    if (code != std::errc() || end != last) return now_seconds;
    return millis / kMillisPerSecond;
}

std::string recovered_job_name(std::int64_t created_at) { return "Tarama " + local_date_time(created_at); }

jobs::JobMeta recovered_job_meta(std::string id, std::int64_t created_at) {
    jobs::JobMeta meta;
    meta.id = std::move(id);
    meta.name = recovered_job_name(created_at);
    meta.created_at = created_at;
    meta.updated_at = created_at;
    return meta;
}

}  // namespace kavrin::recovery

/*
 * Yields jobs lazily: each call advances the root's directory iterator and returns the first entry
 * the store loads with a non-empty page map.
 */
#include "jobs/job_walk.hpp"

#include <system_error>

namespace kavrin::jobs {

JobWalk::JobWalk(const JobStore& store) : store_(store) {
    std::error_code ec;
    it_ = std::filesystem::directory_iterator(store.root(), ec);
    if (ec) it_ = std::filesystem::directory_iterator();
}

std::optional<JobMeta> JobWalk::next_listed_job() {
    const std::filesystem::directory_iterator end;
    while (it_ != end) {
        // The first call uses the entry the constructor reached; an increment error ends the walk.
        if (started_) {
            std::error_code ec;
            it_.increment(ec);
            if (ec) it_ = end;
            if (it_ == end) break;
        }
        started_ = true;
        auto meta = store_.load(it_->path().filename().native());
        if (meta && !meta->pages.empty()) return std::move(meta).value();
    }
    return std::nullopt;
}

}  // namespace kavrin::jobs

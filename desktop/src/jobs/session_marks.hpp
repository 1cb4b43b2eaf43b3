#pragma once
// The marks a scan or import session leaves in its job's folder, so that a
// session that never reached its end is told to the teacher once.
//
// A session writes `suren-oturum.json` when it starts and removes it when it
// ends and the page hears of the end. A process killed, crashed or quit in
// the middle leaves the mark behind; the next start (before any command) turns
// it into `yarida-kalan-oturum.json`, so that a running session's mark is
// never taken for an interrupted one. Opening the job takes that mark: the
// reply says how many pages of the interrupted session the job holds, and the
// mark is gone. A later session of the job that ends normally removes it too.
//
// Both are written atomically, in the job folder as the store checks it (no
// link on the way from the data folder); a mark is read without following a
// link in its place. A mark that does not read is removed unsaid: it was not
// written by a session.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "jobs/job_meta.hpp"
#include "jobs/job_store.hpp"

namespace kavrin::jobs {

inline constexpr std::string_view kRunningSessionFileName = "suren-oturum.json";
inline constexpr std::string_view kInterruptedSessionFileName = "yarida-kalan-oturum.json";

// What a running session's mark holds.
struct SessionMark {
    std::string source;            // the run source: "adf", "pdf" or "import"
    std::int64_t started_at = 0;   // Unix seconds
    std::uint64_t first_page = 0;  // the number of the session's first page

    std::string to_json() const;
    static Result<SessionMark> from_json(std::string_view text);
    bool operator==(const SessionMark&) const = default;
};

// What opening a job tells of its interrupted session.
struct InterruptedSession {
    std::string source;
    std::int64_t started_at = 0;
    std::uint64_t pages = 0;  // pages of the session that the job holds or takes in
    bool operator==(const InterruptedSession&) const = default;
};

// The pages a session starting at `first_page` left: those of the page map
// and the page images on disk (which the start-up takes in) from that number
// on, each number once.
std::uint64_t pages_of_session(const std::map<std::uint64_t, PageBrief>& pages, const std::vector<std::uint64_t>& images,
                               std::uint64_t first_page);

// Written when a session starts; its failure leaves the session without a mark.
Status mark_session_running(const JobStore& store, std::string_view id, const SessionMark& mark);

// A session ended and the page heard of it: its mark and that of an earlier
// interrupted session go.
void clear_session_marks(const JobStore& store, std::string_view id);

// At start-up, for a store no running process changes: a running session's
// mark in the job folder `id` becomes an interrupted session's (replacing an
// older one). True when there was one.
bool mark_session_interrupted(const JobStore& store, std::string_view id);

// Opening a job: its interrupted session, if it has one, and the mark gone.
// When two openings meet, only the one that removed the mark tells it.
std::optional<InterruptedSession> take_interrupted_session(const JobStore& store, std::string_view id);

}  // namespace kavrin::jobs

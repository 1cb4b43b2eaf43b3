#pragma once
// What a scan or import session tells the page while it runs, as records:
// each page once it is stored (or, with its error, in its place when its image
// could not be), and the session's end. The program turns them into the
// page's events.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "jobs/page_record.hpp"

namespace kavrin::sessions {

// The end of a session.
struct ScanFinished {
    std::string session;
    std::uint32_t pages = 0;
    std::optional<std::string> error;
    std::vector<std::string> notes;
    std::vector<std::string> warnings;

    bool operator==(const ScanFinished&) const = default;
};

// Called from the session's threads, one call at a time per session.
class SessionEvents {
public:
    virtual ~SessionEvents() = default;
    virtual void page_stored(const jobs::PageResult& page) = 0;
    // A page stored with its record, `record` the record's text as stored
    // (jobs::record_json of `page`): the page hears the same result, and its
    // event is made from the record rather than by writing the sheet again.
    virtual void page_stored_with_record(const jobs::PageResult& page, std::string record) = 0;
    virtual void session_finished(const ScanFinished& finished) = 0;
};

using SessionEventsHandle = std::shared_ptr<SessionEvents>;

}  // namespace kavrin::sessions

/*
 * Builds a session's page target from its services and record, and keeps a session's notes and
 * warnings under one mutex, so its threads can add to them while take() empties both lists at
 * once.
 */
#include "sessions/scan_session.hpp"

#include <utility>

namespace kavrin::sessions {

PageTarget page_target(const ScanSession& session) {
    const SessionServices& services = session.services;
    return {services.events, services.forms, services.store, session.job_id, session.job_folder, session.form,
            session.page_offset};
}

void SessionMessages::add_note(std::string text) {
    std::lock_guard guard(lock_);
    lists_.notes.push_back(std::move(text));
}

void SessionMessages::add_warning(std::string text) {
    std::lock_guard guard(lock_);
    lists_.warnings.push_back(std::move(text));
}

void SessionMessages::add_warnings(std::vector<std::string> texts) {
    std::lock_guard guard(lock_);
    for (std::string& text : texts) lists_.warnings.push_back(std::move(text));
}

SessionMessages::Lists SessionMessages::take() {
    std::lock_guard guard(lock_);
    // std::exchange returns the gathered lists and leaves empty ones, so a later take() returns
    // only what was added since.
    return std::exchange(lists_, Lists{});
}

}  // namespace kavrin::sessions

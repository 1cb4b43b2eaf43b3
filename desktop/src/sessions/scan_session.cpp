#include "sessions/scan_session.hpp"

#include <utility>

#include "common/json_write.hpp"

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
    return std::exchange(lists_, Lists{});
}

std::string ScanFinished::to_json() const {
    const auto write_text = [](std::string& out, const std::string& text) { json::write_string(out, text); };
    std::string out;
    {
        json::ObjectWriter object(out);
        json::write_string(object.key("session"), session);
        json::write_u64(object.key("pages"), pages);
        json::write_optional_string(object.key("error"), error);
        json::write_list(object.key("notes"), notes, write_text);
        json::write_list(object.key("warnings"), warnings, write_text);
    }
    return out;
}

}  // namespace kavrin::sessions

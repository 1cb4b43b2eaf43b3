/*
 * Builds a fresh program state on a temporary data folder so session tests can import files and
 * inspect the jobs that result. The constructor wires in the built-in form registry, a job store
 * under the data folder and the stored-page reader. `services` derives session services from that
 * state and the recording app. `import` runs a whole session synchronously, and `load`, `job_ids`
 * and `member` inspect what it stored.
 */
#include "session_fixture.hpp"

#include <stdexcept>

#include "app/session_wiring.hpp"
#include "common/json.hpp"
#include "common/json_write.hpp"
#include "sessions/page_reading.hpp"

namespace kavrin::sessions::test {

namespace fs = std::filesystem;

SessionFixture::SessionFixture() {
    state_ = std::make_shared<app::AppState>();
    state_->data_dir = dir_.path();
    state_->forms = builtin_registry();
    // Jobs live in the "taramalar" folder under the data folder, so `job_folder` and `job_ids`
    // look there.
    state_->jobs = std::make_shared<jobs::JobStore>(dir_.path() / "taramalar");
    state_->read_stored_page = read_stored_page;
    // Creates the inbox here, so every `file` call has a folder to write into.
    fs::create_directories(inbox());
}

std::string SessionFixture::file(const std::string& name, std::string_view bytes) const {
    const fs::path path = inbox() / name;
    write_file(path, bytes);
    return path.string();
}

SessionServices SessionFixture::services() const { return app::session_services(app, state_); }

Result<jobs::JobSummary> SessionFixture::import(ImportRequest request, unsigned page_workers) {
    SessionServices with_workers = services();
    with_workers.page_workers = page_workers;
    // The launcher runs the session body at once on this thread, so the job is finished when
    // `import_images` returns.
    return import_images(with_workers, std::move(request), [](std::function<void()> body) { body(); });
}

jobs::JobMeta SessionFixture::load(const std::string& id) const {
    auto meta = state_->jobs->load(id);
    // Throws instead of returning the Result, so a missing or unreadable job fails the test with
    // the job id and the store's error text.
    if (!meta) throw std::runtime_error("job " + id + ": " + meta.error().full());
    return std::move(meta).value();
}

std::vector<std::string> SessionFixture::job_ids() const {
    std::vector<std::string> ids;
    std::error_code ec;
    // Lists every entry name in the jobs root. If the root is missing, `ec` is set and the loop
    // runs zero times, so the list is empty.
    for (const auto& entry : fs::directory_iterator(state_->jobs->root(), ec)) ids.push_back(entry.path().filename());
    return ids;
}

std::string member(const std::string& json_text, std::string_view name) {
    // Throws on text that does not parse or has no such member. Otherwise the found value is
    // re-serialised by `json::write_value`.
    auto value = json::parse(json_text);
    if (!value) throw std::runtime_error("bad JSON: " + json_text);
    const json::Value* found = value->find(name);
    if (found == nullptr) throw std::runtime_error("no member " + std::string(name) + " in " + json_text);
    std::string out;
    json::write_value(out, *found);
    return out;
}

}  // namespace kavrin::sessions::test

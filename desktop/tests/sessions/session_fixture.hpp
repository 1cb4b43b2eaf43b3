#pragma once
// The program's shared state on a fresh data folder with the built-in forms,
// an application handle that records events, and a launcher that runs a
// session on the calling thread, so that a test sees the session whole when
// the starting command returns.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/app_state.hpp"
#include "fake_app.hpp"
#include "jobs/job_store.hpp"
#include "sessions/session_services.hpp"
#include "sessions/session_start.hpp"
#include "sheet_files.hpp"

namespace kavrin::sessions::test {

using kavrin::test::Event;
using kavrin::test::FakeApp;

class SessionFixture {
public:
    SessionFixture();

    const std::filesystem::path& data() const { return dir_.path(); }
    // A folder for the files to import, apart from the data folder.
    std::filesystem::path inbox() const { return dir_.path() / "gelen"; }
    // Writes a file to import and returns its path as text.
    std::string file(const std::string& name, std::string_view bytes) const;

    // The services of a session, wired to the state as the program wires them.
    SessionServices services() const;

    // import_images with the session run to its end before it returns, its
    // pages read by `page_workers` workers.
    Result<jobs::JobSummary> import(ImportRequest request, unsigned page_workers = default_page_workers());

    jobs::JobStore& store() { return *state_->jobs; }
    jobs::JobMeta load(const std::string& id) const;
    std::filesystem::path job_folder(const std::string& id) const { return state_->jobs->root() / id; }
    // The one job in the jobs root; empty when there is none.
    std::vector<std::string> job_ids() const;

    std::shared_ptr<FakeApp> app = std::make_shared<FakeApp>();
    app::AppStateHandle state_;

private:
    TempDir dir_;
};

// The value of member `name` of a JSON object text, written back compact.
std::string member(const std::string& json_text, std::string_view name);

}  // namespace kavrin::sessions::test

/*
 * Builds an in-process shell application for the server tests, on either the given data folder or
 * a fresh temporary one. The constructor adds a "dialog" service over the fixture's dialog slot
 * and wraps the invoke handler so that each call is counted and recorded before it goes to the
 * test's handler, or is echoed back when there is none. Any failed build step throws
 * `std::runtime_error`. `start` blocks until the application reports its setup result, and the
 * destructor stops the application. The record list is shared with the handler's threads, so it is
 * guarded by `lock_`.
 */
#include "shell_fixture.hpp"

#include <stdexcept>

#include "common/json_write.hpp"
#include "shell/opener_service.hpp"

namespace kavrin::test {
namespace {

// Two fixed pages, each with its content type and body, served in place of the embedded files.
constexpr shell::PageFile kPageFiles[] = {
    {"/index.html", "text/html; charset=utf-8", "<!doctype html><title>Kavrin</title>"},
    {"/assets/app.js", "text/javascript; charset=utf-8", "export const x = 1;"},
};

}  // namespace

shell::PageFiles test_page_files() { return kPageFiles; }

ShellFixture::ShellFixture(Handle handle, shell::SetupHook setup, std::filesystem::path data_dir) {
    // With no folder given, the fixture owns a temporary directory. `folder_` keeps it alive for
    // the fixture's lifetime, and the data folder is its "veri" subfolder.
    if (data_dir.empty()) {
        folder_ = std::make_unique<TempDir>("shell");
        data_dir = folder_->path() / "veri";
    }
    data_dir_ = data_dir;
    Result<shell::Builder> builder = shell::make_builder();
    if (!builder) throw std::runtime_error(builder.error().message());
    // The service shares `dialogs_`, so tests drive the same slot through `dialogs()`.
    builder->services.emplace_back("dialog", std::make_shared<shell::DialogService>(dialogs_));
    builder->invoke = [this, handle](shell::Invocation invocation) {
        // The counter rises before the record is taken under the lock, so `call_count()` can
        // briefly be one ahead of `recorded().size()`.
        ++calls_;
        std::string args;
        json::write_value(args, invocation.args);
        {
            std::lock_guard guard(lock_);
            recorded_.push_back(RecordedCall{invocation.command, args, std::this_thread::get_id()});
        }
        if (handle) return handle(invocation);
        // Default answer: the arguments re-serialised, so args {"a":1} resolve to {"a":1}.
        invocation.responder.resolve(args);
        return true;
    };
    builder->setup = std::move(setup);
    shell::ContextInputs inputs;
    inputs.data_dir = data_dir_;
    inputs.page_files = test_page_files();
    Result<shell::AppContext> context = shell::build_context(inputs);
    if (!context) throw std::runtime_error(context.error().message());
    Result<std::unique_ptr<shell::Application>> app =
        shell::Application::build(std::move(builder).value(), std::move(context).value());
    if (!app) throw std::runtime_error(app.error().full());
    app_ = std::move(app).value();
}

// Stops the application in the body, before any member is destroyed.
ShellFixture::~ShellFixture() { app_->stop(); }

Status ShellFixture::start() {
    // The promise sits in a `shared_ptr` because the callback is copied into the application. If
    // the callback never runs, `start` blocks forever.
    auto done = std::make_shared<std::promise<Status>>();
    std::future<Status> result = done->get_future();
    app_->start([done](const Status& status) { done->set_value(status); });
    return result.get();
}

std::vector<RecordedCall> ShellFixture::recorded() const {
    std::lock_guard guard(lock_);
    return recorded_;
}

}  // namespace kavrin::test

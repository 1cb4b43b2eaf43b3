#pragma once
// An in-process shell on a fresh data folder, with a handler that counts
// and records the calls it gets, for the server tests.

#include <atomic>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "shell/application.hpp"
#include "shell/dialogs.hpp"
#include "shell/page_files.hpp"
#include "test_files.hpp"

namespace kavrin::test {

struct RecordedCall {
    std::string command;
    std::string args_json;
    std::thread::id thread;
};

class ShellFixture {
public:
    // `handle` answers a call; the default echoes the arguments back.
    using Handle = std::function<bool(shell::Invocation&)>;

    explicit ShellFixture(Handle handle = {}, shell::SetupHook setup = {}, std::filesystem::path data_dir = {});
    ~ShellFixture();

    shell::Application& app() { return *app_; }
    std::uint16_t port() const { return app_->port(); }
    const std::string& key() const { return app_->key(); }
    const std::filesystem::path& data_dir() const { return data_dir_; }
    shell::DialogSlot& dialogs() { return *dialogs_; }

    // Starts serving and waits for the setup hook's result.
    Status start();

    std::size_t call_count() const { return calls_.load(); }
    std::vector<RecordedCall> recorded() const;

private:
    std::unique_ptr<TempDir> folder_;
    std::filesystem::path data_dir_;
    std::shared_ptr<shell::DialogSlot> dialogs_ = std::make_shared<shell::DialogSlot>();
    std::unique_ptr<shell::Application> app_;
    std::atomic<std::size_t> calls_{0};
    mutable std::mutex lock_;
    std::vector<RecordedCall> recorded_;
};

// The page files of the server tests.
shell::PageFiles test_page_files();

}  // namespace kavrin::test

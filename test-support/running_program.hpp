#pragma once
// The real program, started headless on a data folder of the test's, with
// one page socket that carries calls, replies and events.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "common/json.hpp"
#include "test_client.hpp"

namespace kavrin::test {

struct CallReply {
    bool ok = false;
    std::string value;  // the reply value as JSON text, or the error text
};

class RunningProgram {
public:
    // `home` stands in for the user's home; `data` is the data folder. The
    // program is started through `wrapper` when one is given (its words come
    // first, the program's command line follows).
    RunningProgram(const std::filesystem::path& home, const std::filesystem::path& data,
                   const std::vector<std::string>& wrapper = {});

    bool started() const { return page_ != nullptr; }
    CallReply call(const std::string& command, const std::string& args_json);
    // The image at `path` as the page asks for it (its address and capability).
    HttpReply image(const std::string& path) const;
    // Sends a call without waiting for its reply; gives the call's number,
    // whose reply `reply_to` gives (`call` keeps it when it passes by).
    int send(const std::string& command, const std::string& args_json);
    // The reply of the call `sent`, waiting for it when it has not come yet.
    CallReply reply_to(int sent);
    // The payload of the next event of that name not yet waited for; every
    // event received is kept in `events`. None when the socket closed or went quiet for too long.
    std::optional<std::string> wait_event(const std::string& name);
    // Events received so far, as (name, payload JSON).
    std::vector<std::pair<std::string, std::string>> events;

    void kill(int signal_number);
    // The files of the program's data folder as the program sees them (also
    // inside a mount namespace of its own).
    std::filesystem::path seen(const std::filesystem::path& path) const;
    std::optional<int> wait_exit() { return child_->wait(); }
    pid_t pid() const;

private:
    void keep_event(const std::string& message);
    // Keeps the reply of a call until it is asked for; false for a message
    // that is not JSON.
    bool keep_reply(const std::string& message);
    // Reads messages until the reply of call `id`, keeping events and the
    // replies of other calls.
    CallReply wait_reply(int id);

    std::unique_ptr<ChildProcess> child_;
    std::unique_ptr<PageClient> page_;
    std::uint16_t port_ = 0;
    std::string key_;
    int next_id_ = 1;
    std::size_t looked_at_ = 0;  // events before it were seen by wait_event
    std::map<int, CallReply> replies_;  // replies of sent calls not asked for yet
};

// The real program's file, built with the tests.
const std::string& program_file();

// Which of `names` (parts of library file names) the process has mapped.
std::vector<std::string> mapped_libraries_named(pid_t pid, const std::vector<std::string>& names);

// Waits until the program `program` has a helper process of its own; false
// when none appears within `within`.
bool helper_appears(pid_t program, std::chrono::milliseconds within);

}  // namespace kavrin::test

#pragma once
// The program's side of a helper process: the helper program started with
// one end of a socket pair as its descriptor 3, in a process group of its
// own, messages sent and received over it with deadlines, and the helper
// ended in order or killed together with whatever it started.
//
// Foreign code that can hang, abort or exhaust memory (scanner drivers, PDF
// rendering) runs in the helper, so that the program can always stop it: a
// helper that dies, stalls or writes garbage makes a receive fail, never the
// program wait or allocate what the helper names.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/error.hpp"
#include "helper/messages.hpp"

namespace kavrin::helper {

// The helper program's file name; it is installed beside the program.
inline constexpr std::string_view kHelperProgramName = "kavrin-helper";
// The descriptor on which the helper finds its end of the socket pair.
inline constexpr int kChannelDescriptor = 3;

// The helper beside the running program's own executable.
std::filesystem::path helper_program();

struct HelperStart {
    std::filesystem::path program = helper_program();
    std::vector<std::string> arguments;  // after the program's name
    // NAME=value entries set for the helper alone, over the program's own.
    std::vector<std::string> environment;
};

enum class Outcome {
    Received,   // `message` holds the next message
    Closed,     // the helper ended or closed its end
    TimedOut,   // nothing complete came before the deadline
    Garbage,    // a frame no helper writes (an impossible length)
    Cancelled,  // the caller's cancel was seen while waiting
};

struct Received {
    Outcome outcome = Outcome::Closed;
    Message message;
};

using Deadline = std::chrono::steady_clock::time_point;
using CancelCheck = std::function<bool()>;

class HelperProcess {
public:
    // Starts the helper. Fails with the system's reason when it cannot be started.
    static Result<std::unique_ptr<HelperProcess>> start(const HelperStart& start);
    ~HelperProcess();
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    // Sends one message; fails when the helper is gone.
    Status send(const Message& message);
    // The next message, whose body may hold at most `max_body` bytes. A
    // cancel check is asked every few tens of milliseconds while waiting.
    Received receive(Deadline deadline, std::size_t max_body, const CancelCheck& cancelled = {});
    // Kills the helper's process group at once and reaps the helper; every
    // later send or receive fails.
    void kill();
    // Gives the helper `grace` to end (after the caller asked it to) and
    // reaps it, reading and dropping what it still sends; kills it past that.
    void finish(std::chrono::milliseconds grace);
    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // The CPU time the helper has spent so far (user and system); zero once
    // it is reaped or when the system does not say.
    std::chrono::milliseconds cpu_time() const;

private:
    HelperProcess(pid_t pid, int channel) : pid_(pid), channel_(channel) {}
    void close_channel();
    bool exited_within(std::chrono::milliseconds grace);
    // Kills what is left of the helper's group and reaps the helper.
    void end_group();

    pid_t pid_;
    int channel_;
    std::string pending_;  // bytes received past the last whole message
};

// Decodes the message at the front of `bytes` when it is complete: its
// total frame size and the message; 0 when more bytes are needed; none when
// the frame's length is impossible (0, or a body above `max_body`).
struct Decoded {
    std::size_t frame_bytes = 0;
    Message message;
};
std::optional<Decoded> decode_frame(std::string_view bytes, std::size_t max_body);

}  // namespace kavrin::helper

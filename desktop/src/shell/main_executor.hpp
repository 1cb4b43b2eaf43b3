#pragma once
// The main executor: one thread that runs the setup hook, every command call
// in the order the calls arrived, and the shell's own services. It is not the
// window's thread, so that a command that takes a while never freezes the
// window, and a dialog that waits for the user never holds up the commands.

#include <functional>
#include <memory>
#include <thread>

namespace kavrin::shell {

class MainExecutor {
public:
    using Job = std::function<void()>;
    MainExecutor();
    ~MainExecutor();
    MainExecutor(const MainExecutor&) = delete;
    MainExecutor& operator=(const MainExecutor&) = delete;

    // Queues `job`; jobs run one at a time, in the order they were posted.
    // Exceptions are caught by the callers that post (the router and the setup step).
    void post(Job job);
    // Lets the running job finish, drops the queued ones and joins the thread.
    void stop();

private:
    struct Queue;
    std::shared_ptr<Queue> queue_;
    std::thread thread_;
};

}  // namespace kavrin::shell

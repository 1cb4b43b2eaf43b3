#pragma once
// Starts a program for a process test, with its standard output and error
// read through pipes. Every wait has an upper bound so that a broken program
// fails its test instead of hanging it.

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kavrin::test {

// Upper bound of any single wait on a child (seconds); not a speed requirement.
constexpr int kChildWaitSeconds = 60;

class ChildProcess {
public:
    // `environment` replaces the whole environment of the child.
    ChildProcess(const std::vector<std::string>& command, const std::map<std::string, std::string>& environment);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // The next whole line of standard output, without its newline; none at
    // the end of the output or after the upper bound.
    std::optional<std::string> read_line();
    void signal(int number);
    // The exit code (or 128 + signal), none after the upper bound.
    std::optional<int> wait();
    // Everything the child wrote that was not read yet.
    std::string rest_of_stdout();
    std::string all_of_stderr();

private:
    bool fill(int fd, std::string& into);

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::string out_buffer_;
    std::string err_buffer_;
    std::optional<int> exit_code_;
};

// The environment of this test process.
std::map<std::string, std::string> current_environment();
// This process's environment with `home` as the user's home (and every XDG
// folder below it) and no display, so that a program started with it touches
// nothing of the machine's user.
std::map<std::string, std::string> isolated_environment(const std::filesystem::path& home);

}  // namespace kavrin::test

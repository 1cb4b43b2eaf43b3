/*
 * Runs a program under test through posix_spawnp, with stdin from /dev/null and stdout and stderr
 * in pipes. The parent reads the pipes with poll, bounded by kChildWaitSeconds per wait. wait()
 * polls waitpid every 10 ms and caches the exit code. The destructor kills and reaps a child that
 * was never seen to exit. The environment helpers build the full environment map the constructor
 * turns into envp.
 */
#include "child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <utility>

extern char** environ;

namespace kavrin::test {

// Splits each entry at its first '=', so values may contain '='. Entries with no '=' are skipped,
// and a later duplicate name overwrites an earlier one.
std::map<std::string, std::string> current_environment() {
    std::map<std::string, std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        const std::size_t eq = text.find('=');
        if (eq != std::string::npos) environment[text.substr(0, eq)] = text.substr(eq + 1);
    }
    return environment;
}

// XDG_RUNTIME_DIR is the home folder itself, not a subfolder. Display variables and
// KAVRIN_TEST_DIALOG_SCRIPT are removed, whatever the parent had.
std::map<std::string, std::string> isolated_environment(const std::filesystem::path& home) {
    std::map<std::string, std::string> environment = current_environment();
    const std::pair<const char*, std::filesystem::path> folders[] = {
        {"HOME", home},
        {"XDG_DATA_HOME", home / "share"},
        {"XDG_CACHE_HOME", home / "cache"},
        {"XDG_CONFIG_HOME", home / "config"},
        {"XDG_STATE_HOME", home / "state"},
        {"XDG_RUNTIME_DIR", home},
    };
    for (const auto& [name, folder] : folders) environment[name] = folder.native();
    environment.insert_or_assign("NO_AT_BRIDGE", std::string("1"));  // no accessibility bus to look for
    environment.erase("DISPLAY");
    environment.erase("WAYLAND_DISPLAY");
    environment.erase("KAVRIN_TEST_DIALOG_SCRIPT");
    return environment;
}

ChildProcess::ChildProcess(const std::vector<std::string>& command, const std::map<std::string, std::string>& environment) {
    int out_pipe[2];
    int err_pipe[2];
    // O_CLOEXEC keeps the spawned program from inheriting the raw pipe ends. The dup2 copies on
    // fds 1 and 2 do not carry the flag, so they survive the exec.
    if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    // posix_spawnp needs non-const char*, so the words and pairs are copied into locals. These
    // must stay alive until the spawn call has returned.
    std::vector<std::string> words = command;
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> pairs;
    for (const auto& [name, value] : environment) pairs.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& pair : pairs) envp.push_back(pair.data());
    envp.push_back(nullptr);
    // On failure pid_ stays -1 and started() reports false. The read ends are still kept and
    // closed by the destructor.
    if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    // With the parent's write ends closed, a read returns end of file once every holder of the
    // child's ends has closed them.
    out_ = out_pipe[0];
    err_ = err_pipe[0];
}

// A child whose exit code was recorded is already reaped, so it is neither signalled nor waited
// for again. Otherwise SIGKILL is followed by a blocking waitpid.
ChildProcess::~ChildProcess() {
    if (pid_ > 0 && !exit_code_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
    if (err_ >= 0) ::close(err_);
}

// One poll of up to kChildWaitSeconds, then one read of at most 4096 bytes. Timeout, error and end
// of file all give false.
bool ChildProcess::fill(int fd, std::string& into) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, kChildWaitSeconds * 1000) <= 0) return false;
    char chunk[4096];
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got <= 0) return false;
    into.append(chunk, static_cast<std::size_t>(got));
    return true;
}

// A buffered line is returned before anything is read. A trailing piece without a newline stays in
// out_buffer_ when the output ends, and rest_of_stdout returns it.
std::optional<std::string> ChildProcess::read_line() {
    for (;;) {
        const std::size_t end = out_buffer_.find('\n');
        if (end != std::string::npos) {
            std::string line = out_buffer_.substr(0, end);
            out_buffer_.erase(0, end + 1);
            return line;
        }
        if (!fill(out_, out_buffer_)) return std::nullopt;
    }
}

void ChildProcess::signal(int number) {
    if (pid_ > 0 && !exit_code_) ::kill(pid_, number);
}

// An exit code, once seen, is cached for later calls. A normal exit gives its status; death by a
// signal gives 128 + its number, for example SIGKILL (9) gives 137.
std::optional<int> ChildProcess::wait() {
    if (exit_code_) return exit_code_;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kChildWaitSeconds);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return exit_code_;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

// Reads until end of file or a silence of kChildWaitSeconds, then hands over the buffer and leaves
// it empty.
std::string ChildProcess::rest_of_stdout() {
    while (fill(out_, out_buffer_)) {
    }
    return std::exchange(out_buffer_, {});
}

// err_buffer_ is not emptied, so each call returns everything read from stderr so far.
std::string ChildProcess::all_of_stderr() {
    while (fill(err_, err_buffer_)) {
    }
    return err_buffer_;
}

}  // namespace kavrin::test

// Started with posix_spawn, which is safe in a program with many threads;
// only the helper's end of the socket pair crosses into it, at descriptor 3.
// Sends never raise SIGPIPE: a helper that died is a failed send. The helper
// leads a process group of its own, so that ending it ends whatever it
// started (a scanner driver's children) as well; the group is signalled
// while the helper is not yet reaped, so that its id cannot have been
// given to another process.

#include "helper/helper_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

#include "common/files.hpp"

extern char** environ;

namespace kavrin::helper {

namespace {

// How often a wait looks at the caller's cancel and at a helper's exit.
constexpr std::chrono::milliseconds kCheckEvery{20};
// The largest message read and dropped while a helper is let go: above any
// message a helper sends.
constexpr std::size_t kMaxDrainedBody = std::size_t{1} << 30;
// Bytes taken from the socket at a time.
constexpr std::size_t kReadChunk = 64 * 1024;

std::string errno_text(int number) { return system_error_text(number); }

struct FileActions {
    posix_spawn_file_actions_t actions{};
    FileActions() { posix_spawn_file_actions_init(&actions); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
};

struct SpawnAttributes {
    posix_spawnattr_t attributes{};
    SpawnAttributes() { posix_spawnattr_init(&attributes); }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes); }
};

// The program's environment with `overrides` (NAME=value) in place of the same names.
std::vector<std::string> environment_with(const std::vector<std::string>& overrides) {
    std::vector<std::string> entries;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view text(*entry);
        const std::string_view name = text.substr(0, text.find('='));
        bool replaced = false;
        for (const std::string& override : overrides)
            replaced = replaced || std::string_view(override).substr(0, override.find('=')) == name;
        if (!replaced) entries.emplace_back(text);
    }
    entries.insert(entries.end(), overrides.begin(), overrides.end());
    return entries;
}

std::vector<char*> pointers_to(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

std::filesystem::path helper_program() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return (error ? std::filesystem::path() : self.parent_path()) / kHelperProgramName;
}

std::optional<Decoded> decode_frame(std::string_view bytes, std::size_t max_body) {
    if (bytes.size() < kHeaderBytes) return Decoded{};
    std::uint32_t length = 0;
    for (std::size_t i = 0; i < 4; ++i) length |= std::uint32_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
    if (length == 0 || length - 1 > max_body) return std::nullopt;
    const std::size_t total = 4 + std::size_t{length};
    if (bytes.size() < total) return Decoded{};
    Decoded decoded;
    decoded.frame_bytes = total;
    decoded.message.kind = static_cast<Kind>(static_cast<unsigned char>(bytes[4]));
    decoded.message.body.assign(bytes.substr(kHeaderBytes, length - 1));
    return decoded;
}

Result<std::unique_ptr<HelperProcess>> HelperProcess::start(const HelperStart& start) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return Error(errno_text(errno));
    int child_end = ends[1];
    // dup2 onto itself would keep close-on-exec: move the end out of the way first.
    if (child_end == kChannelDescriptor) {
        child_end = ::fcntl(ends[1], F_DUPFD_CLOEXEC, kChannelDescriptor + 1);
        ::close(ends[1]);
        if (child_end < 0) {
            ::close(ends[0]);
            return Error(errno_text(errno));
        }
    }
    FileActions files;
    posix_spawn_file_actions_addopen(&files.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files.actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&files.actions, child_end, kChannelDescriptor);
    // Nothing else of the program's reaches the helper, whether or not it
    // was opened close-on-exec.
    posix_spawn_file_actions_addclosefrom_np(&files.actions, kChannelDescriptor + 1);
    // The helper starts with every signal at its default and none blocked,
    // whatever the program's threads have set.
    SpawnAttributes attributes;
    sigset_t all;
    sigfillset(&all);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes.attributes, &all);
    posix_spawnattr_setsigmask(&attributes.attributes, &none);
    // Group id 0: the helper's own id.
    posix_spawnattr_setpgroup(&attributes.attributes, 0);
    posix_spawnattr_setflags(&attributes.attributes,
                             POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

    std::vector<std::string> argv_texts{start.program.string()};
    argv_texts.insert(argv_texts.end(), start.arguments.begin(), start.arguments.end());
    std::vector<std::string> env_texts = environment_with(start.environment);
    std::vector<char*> argv = pointers_to(argv_texts);
    std::vector<char*> envp = pointers_to(env_texts);
    pid_t pid = 0;
    const int failed = ::posix_spawn(&pid, start.program.c_str(), &files.actions, &attributes.attributes,
                                     argv.data(), envp.data());
    ::close(child_end);
    if (failed != 0) {
        ::close(ends[0]);
        return Error(errno_text(failed));
    }
    return std::unique_ptr<HelperProcess>(new HelperProcess(pid, ends[0]));
}

HelperProcess::~HelperProcess() { kill(); }

Status HelperProcess::send(const Message& message) {
    if (channel_ < 0) return Error(errno_text(EPIPE));
    const std::string frame = frame_of(message);
    std::size_t sent = 0;
    while (sent < frame.size()) {
        const ssize_t n = ::send(channel_, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return Error(errno_text(n < 0 ? errno : EPIPE));
        sent += static_cast<std::size_t>(n);
    }
    return ok_status();
}

Received HelperProcess::receive(Deadline deadline, std::size_t max_body, const CancelCheck& cancelled) {
    for (;;) {
        const std::optional<Decoded> decoded = decode_frame(pending_, max_body);
        if (!decoded) return {Outcome::Garbage, {}};
        if (decoded->frame_bytes > 0) {
            Received received{Outcome::Received, std::move(decoded->message)};
            pending_.erase(0, decoded->frame_bytes);
            return received;
        }
        if (channel_ < 0) return {Outcome::Closed, {}};
        if (cancelled && cancelled()) return {Outcome::Cancelled, {}};
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return {Outcome::TimedOut, {}};
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) + std::chrono::milliseconds(1);
        if (cancelled) wait = std::min(wait, kCheckEvery);
        pollfd ready{channel_, POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(std::min<long long>(wait.count(), INT32_MAX)));
        if (polled < 0 && errno != EINTR) return {Outcome::Closed, {}};
        if (polled <= 0) continue;
        char chunk[kReadChunk];
        const ssize_t n = ::recv(channel_, chunk, sizeof chunk, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) {
            close_channel();
            continue;  // what came whole before the end is still handed out
        }
        pending_.append(chunk, static_cast<std::size_t>(n));
    }
}

void HelperProcess::close_channel() {
    if (channel_ >= 0) ::close(channel_);
    channel_ = -1;
}

bool HelperProcess::exited_within(std::chrono::milliseconds grace) {
    const auto until = std::chrono::steady_clock::now() + grace;
    for (;;) {
        // WNOWAIT: the helper stays unreaped, and its group id its own, until end_group.
        siginfo_t info{};
        const int done = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
        if (done == 0 && info.si_pid == pid_) return true;
        if (done < 0 && errno == ECHILD) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(kCheckEvery / 4);
    }
}

void HelperProcess::end_group() {
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

void HelperProcess::kill() {
    close_channel();
    pending_.clear();
    end_group();
}

std::chrono::milliseconds HelperProcess::cpu_time() const {
    if (pid_ <= 0) return std::chrono::milliseconds(0);
    std::ifstream file("/proc/" + std::to_string(pid_) + "/stat");
    std::string line;
    if (!std::getline(file, line)) return std::chrono::milliseconds(0);
    // The command name may hold spaces and parentheses: the fields follow its last ')'.
    const std::size_t name_end = line.rfind(')');
    if (name_end == std::string::npos) return std::chrono::milliseconds(0);
    std::istringstream fields(line.substr(name_end + 1));
    // state, ppid, pgrp, session, tty, tpgid, flags, minflt, cminflt, majflt, cmajflt, then utime and stime.
    std::string skipped;
    for (int i = 0; i < 11; ++i) fields >> skipped;
    unsigned long long user = 0, system = 0;
    if (!(fields >> user >> system)) return std::chrono::milliseconds(0);
    const long ticks = ::sysconf(_SC_CLK_TCK);
    if (ticks <= 0) return std::chrono::milliseconds(0);
    return std::chrono::milliseconds((user + system) * 1000 / static_cast<unsigned long long>(ticks));
}

void HelperProcess::finish(std::chrono::milliseconds grace) {
    const Deadline deadline = std::chrono::steady_clock::now() + grace;
    // Whatever the helper still says goes unread; its end closes when it exits.
    for (;;) {
        const Received received = receive(deadline, kMaxDrainedBody);
        if (received.outcome == Outcome::Received) continue;
        if (received.outcome != Outcome::Closed) return kill();
        break;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Ended in order or not, nothing of its group outlives it.
    if (pid_ > 0) (void)exited_within(std::max(left, std::chrono::milliseconds(0)));
    kill();
}

}  // namespace kavrin::helper

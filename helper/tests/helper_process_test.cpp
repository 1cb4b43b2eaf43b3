// A helper is a process group: ending it ends whatever it started, and its
// CPU time is what it spent, not how long it took.

#include "helper/helper_process.hpp"

#include <signal.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "test_files.hpp"

namespace kavrin::helper {
namespace {

using namespace std::chrono_literals;

// Waits for a file of one number written by the stand-in helper.
pid_t pid_written_to(const std::filesystem::path& path) {
    for (int tries = 0; tries < 500; ++tries) {
        std::ifstream in(path);
        pid_t pid = 0;
        if (in >> pid && pid > 0) return pid;
        std::this_thread::sleep_for(10ms);
    }
    return 0;
}

bool alive(pid_t pid) {
    // A zombie left to init is gone in every sense that matters here.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string number, name, state;
    return (stat >> number >> name >> state) && state != "Z";
}

bool gone_within(pid_t pid, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (!alive(pid)) return true;
        std::this_thread::sleep_for(10ms);
    }
    return !alive(pid);
}

HelperStart shell(const std::string& script) {
    HelperStart start;
    start.program = "/bin/sh";
    start.arguments = {"-c", script};
    return start;
}

TEST(HelperProcess, EndingAHelperEndsWhatItStarted) {
    test::TempDir dir;
    const auto child_file = dir.path() / "child";
    for (const bool in_order : {false, true}) {
        SCOPED_TRACE(in_order ? "finish" : "kill");
        std::filesystem::remove(child_file);
        // The helper starts a child of its own and exits at once when let go in order.
        auto process = HelperProcess::start(
            shell("sleep 1000 & echo $! > '" + child_file.string() + "'; " + (in_order ? "exit 0" : "sleep 1000")));
        ASSERT_TRUE(process.ok()) << process.error().full();
        const pid_t child = pid_written_to(child_file);
        ASSERT_GT(child, 0);
        EXPECT_EQ(::getpgid(child), (*process)->pid());
        if (in_order) {
            (*process)->finish(2000ms);
        } else {
            (*process)->kill();
        }
        EXPECT_TRUE(gone_within(child, 5000ms));
    }
}

TEST(HelperProcess, CpuTimeIsWhatTheHelperSpent) {
    auto idle = HelperProcess::start(shell("sleep 1000"));
    auto busy = HelperProcess::start(shell("while :; do :; done"));
    ASSERT_TRUE(idle.ok() && busy.ok());
    std::this_thread::sleep_for(1500ms);
    EXPECT_LT((*idle)->cpu_time(), 200ms);
    EXPECT_GT((*busy)->cpu_time(), 200ms);
    (*busy)->kill();
    EXPECT_EQ((*busy)->cpu_time(), 0ms);
}

}  // namespace
}  // namespace kavrin::helper

#pragma once
// A file layer that notes every step it takes (which operation, on which
// file) and can stop the work at a chosen step the way a kill would: from
// that step on nothing reaches the disk, and every step but closing a file
// and removing one (which cleanup code takes, and which may not throw)
// throws Killed. What the steps left on disk is then what a process killed
// there leaves.

#include <cstddef>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/atomic_file.hpp"

namespace kavrin::test {

class FileSteps : public FileOps {
public:
    // Thrown at the chosen step and after it; not an std::exception, so that
    // no handler of the code under test takes it for a failure it can report.
    struct Killed {};

    struct Step {
        std::string operation;  // "create", "write", "sync", "close", "rename", "remove", "sync-folder"
        std::filesystem::path path;  // the file (for a rename its new name), or the folder
        bool operator==(const Step&) const = default;
    };

    // Steps from 0; none: no step is killed.
    explicit FileSteps(std::optional<std::size_t> kill_at = std::nullopt) : kill_at_(kill_at) {}

    int create_exclusive(const std::filesystem::path& path, int& fd) override;
    int write_all(int fd, std::string_view bytes) override;
    int sync(int fd) override;
    int close(int fd) override;
    int rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
    void remove(const std::filesystem::path& path) override;
    int sync_directory(const std::filesystem::path& dir) override;

    std::vector<Step> steps() const;
    // Whether the kill step was reached.
    bool killed() const;
    // Notes a step of the test's own (an event sent, say) among the file steps.
    void note(std::string operation, std::filesystem::path path);

private:
    // Notes the step; false from the kill step on.
    bool take(std::string operation, std::filesystem::path path);
    // Notes the step; throws Killed from the kill step on.
    void take_or_die(std::string operation, std::filesystem::path path);
    std::filesystem::path path_of(int fd) const;

    const std::optional<std::size_t> kill_at_;
    mutable std::mutex lock_;
    std::vector<Step> steps_;
    std::map<int, std::filesystem::path> open_;
    bool killed_ = false;
};

}  // namespace kavrin::test

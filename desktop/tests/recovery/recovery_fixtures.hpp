#pragma once
// Fixtures of the recovery tests: temporary folders, whole-tree snapshots, a
// page image made in code, a page reader that decodes the image for real and
// records its calls, and file operations that fail on one file name.

#include "test_files.hpp"
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/atomic_file.hpp"
#include "jobs/page_record.hpp"
#include "jobs/job_commands.hpp"

namespace kavrin::recovery::test {

// The time zone of every test, with a non-zero offset so that local and UTC
// dates differ: three hours east of UTC.
inline constexpr const char* kTestTimeZone = "<+03>-3";

// Form id that the reader reports for a page it could decode.
inline constexpr std::string_view kReadForm = "deneme";

using kavrin::test::file_names;
using kavrin::test::read_file;
using kavrin::test::TempDir;
using kavrin::test::write_file;

// Every file under `root` with its bytes, by path relative to `root`; folders
// appear with an empty text and a trailing "/".
std::map<std::string, std::string> snapshot(const std::filesystem::path& root);

// A small JPEG page image.
std::string page_jpeg();
// Bytes that no image decoder accepts.
std::string corrupt_image();

// One call of the recording reader.
struct ReadCall {
    std::string job_id;
    std::uint64_t page = 0;
    std::string file_name;
    std::optional<std::string> form;
    const forms::FormRegistry* registry = nullptr;
};

// A page reader that decodes the image: a decoded page is read with form
// kReadForm and one doubtful cell; one that does not decode gets no read
// result and the decoder's message as its error.
class RecordingReader {
public:
    RecordingReader();
    jobs::ReadStoredPage reader() const;
    std::vector<ReadCall> calls() const;
    // The result the reader gives for an image, for comparing stored records.
    static jobs::PageResult result_for(const std::filesystem::path& image, const std::string& job_id,
                                       std::uint64_t page);

private:
    struct Shared {
        std::mutex mutex;
        std::vector<ReadCall> calls;
    };
    std::shared_ptr<Shared> shared_;
};

enum class FailAt { Create, Write, Sync, Close, Rename };

// Fails the chosen step of every atomic write whose target has `target` as
// its file name; a failed write leaves half of the bytes in the temporary file.
struct FailingOps : FileOps {
    FailingOps(FailAt where, std::string name) : at(where), target(std::move(name)) {}
    int create_exclusive(const std::filesystem::path& path, int& fd) override;
    int write_all(int fd, std::string_view bytes) override;
    int sync(int fd) override;
    int close(int fd) override;
    int rename(const std::filesystem::path& from, const std::filesystem::path& to) override;

    FailAt at;
    std::string target;

private:
    bool armed(const std::filesystem::path& temp) const;
    std::mutex mutex_;
    std::set<int> fds_;
};

}  // namespace kavrin::recovery::test

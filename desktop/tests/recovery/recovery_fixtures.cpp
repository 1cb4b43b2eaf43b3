/*
 * Implements the recovery test fixtures. A global gtest environment fixes the time zone before any
 * test runs. Helpers take a snapshot of a folder tree and make page images. RecordingReader hands
 * out a reader closure that logs each call into shared state and answers through result_for.
 * FailingOps wraps FileOps to fail one chosen step of atomic writes. It records a descriptor in
 * fds_ when create_exclusive opens an armed temporary and drops it at close, so write, sync and
 * close fail only for those descriptors.
 */
#include "recovery_fixtures.hpp"

#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "common/image.hpp"
#include "common/image_codec.hpp"
#include "test_records.hpp"

namespace kavrin::recovery::test {

namespace fs = std::filesystem;

namespace {

// Every test of this program reads local dates in one fixed zone.
class TimeZone : public ::testing::Environment {
public:
    // setenv alone does not change local time conversion until tzset rereads TZ; the overwrite
    // flag 1 replaces any TZ the machine already has.
    void SetUp() override {
        ::setenv("TZ", kTestTimeZone, 1);
        ::tzset();
    }
};

// Registering during static initialization makes gtest run SetUp before the first test; gtest
// takes ownership of the environment object.
[[maybe_unused]] ::testing::Environment* const kTimeZone = ::testing::AddGlobalTestEnvironment(new TimeZone);

// Size of the test page image, in pixels: big enough for a real JPEG frame.
constexpr std::uint32_t kPageWidth = 24;
constexpr std::uint32_t kPageHeight = 16;
// JPEG quality of the test page (1..100).
constexpr int kPageQuality = 90;

}  // namespace

std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    // Construction and increment take an error_code, so nothing throws: a missing root or an
    // unreadable entry ends the walk with an empty or partial map.
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string relative = fs::relative(it->path(), root).string();
        if (it->is_directory()) {
            // The trailing slash keeps empty folders in the snapshot and keeps a folder apart from
            // a file of the same name.
            files[relative + "/"] = "";
        } else {
            files[relative] = read_file(it->path());
        }
    }
    return files;
}

std::string page_jpeg() {
    RgbImage image(kPageWidth, kPageHeight, 250);
    // Darkens the first component along half of row 3 over the uniform 250 fill, so the page is
    // not a flat image.
    for (std::uint32_t x = 0; x < kPageWidth / 2; ++x) image.at(x, 3)[0] = 10;
    auto jpeg = encode_jpeg(image.view(), kPageQuality);
    // A failed encode gives an empty string rather than an error.
    return jpeg ? *jpeg : std::string();
}

std::string corrupt_image() {
    // A JPEG start that ends before any frame.
    static constexpr char kBytes[] = "\xFF\xD8\xFF\xE0 not a whole JPEG file";
    // sizeof counts the array's terminating null, so subtracting one keeps that null out of the
    // bytes.
    return std::string(kBytes, sizeof kBytes - 1);
}

RecordingReader::RecordingReader() : shared_(std::make_shared<Shared>()) {}

jobs::PageResult RecordingReader::result_for(const fs::path& image, const std::string& job_id, std::uint64_t page) {
    jobs::PageResult result;
    result.session = job_id;
    result.page = page;
    result.image = image.string();
    result.form_confident = true;
    const std::string bytes = read_file(image);
    auto decoded = decode_image(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    // An undecodable image keeps form_confident true but gets no form and no sheet, only the
    // decoder's message as its error.
    if (!decoded) {
        result.error = decoded.error().message();
        return result;
    }
    omr::SheetRead sheet = kavrin::test::sheet_with({kavrin::test::cell(0, omr::CellStatus::Doubtful)});
    // The sheet carries the decoded size, so two results differ when their images differ in size.
    sheet.width = decoded->width;
    sheet.height = decoded->height;
    result.form = std::string(kReadForm);
    result.sheet = sheet;
    return result;
}

jobs::ReadStoredPage RecordingReader::reader() const {
    // The closure owns a shared_ptr to the log, so it stays usable even after the RecordingReader
    // is destroyed.
    return [shared = shared_](const forms::FormRegistryHandle& registry, const std::optional<std::string>& form,
                              const fs::path& image, const std::string& job_id, std::uint64_t page) {
        {
            std::lock_guard guard(shared->mutex);
            shared->calls.push_back({job_id, page, image.filename().string(), form, registry.get()});
        }
        // The read runs after the lock is released, so concurrent calls do not wait on each
        // other's decoding.
        return result_for(image, job_id, page);
    };
}

std::vector<ReadCall> RecordingReader::calls() const {
    std::lock_guard guard(shared_->mutex);
    // Returns a copy taken under the lock, so callers can inspect it while the reader keeps
    // running.
    return shared_->calls;
}

bool FailingOps::armed(const fs::path& temp) const {
    // rfind at position 0 tests for a prefix: for target x, ".x.tmp5" is armed but "a.x.tmp" is
    // not.
    return temp.filename().string().rfind("." + target + ".tmp", 0) == 0;
}

int FailingOps::create_exclusive(const fs::path& path, int& fd) {
    // The failure comes before any file exists, so no descriptor is recorded.
    if (at == FailAt::Create && armed(path)) return ENOSPC;
    const int code = FileOps::create_exclusive(path, fd);
    if (code == 0 && armed(path)) {
        std::lock_guard guard(mutex_);
        fds_.insert(fd);
    }
    return code;
}

int FailingOps::write_all(int fd, std::string_view bytes) {
    bool failing = false;
    {
        std::lock_guard guard(mutex_);
        failing = at == FailAt::Write && fds_.count(fd) > 0;
    }
    if (failing) {
        // Writes half the bytes, rounded down, and then reports ENOSPC; for 9 bytes, 4 are
        // written.
        FileOps::write_all(fd, bytes.substr(0, bytes.size() / 2));  // a torn write
        return ENOSPC;
    }
    return FileOps::write_all(fd, bytes);
}

int FailingOps::sync(int fd) {
    std::lock_guard guard(mutex_);
    return at == FailAt::Sync && fds_.count(fd) > 0 ? EIO : FileOps::sync(fd);
}

int FailingOps::close(int fd) {
    bool failing = false;
    {
        std::lock_guard guard(mutex_);
        failing = at == FailAt::Close && fds_.count(fd) > 0;
        // The descriptor leaves fds_ even when failing, because a later open may reuse the same
        // number.
        fds_.erase(fd);
    }
    // The real close still runs, so a simulated failure leaks no descriptor.
    const int code = FileOps::close(fd);
    return failing ? EIO : code;
}

int FailingOps::rename(const fs::path& from, const fs::path& to) {
    // Rename is matched by the final name, not the temporary's; EXDEV reports a cross-device
    // rename.
    return at == FailAt::Rename && to.filename() == target ? EXDEV : FileOps::rename(from, to);
}

}  // namespace kavrin::recovery::test

#pragma once
// The store of exam jobs: one folder per job under the jobs root `taramalar`,
// named by the job id, holding `islem.json`, the page files and the answer
// key. Nothing is cached; every operation reads what it needs from disk.
//
// One lock serialises every load-change-save of any job's metadata and the
// creation and removal of job folders; readers take no lock and always see a
// whole `islem.json`, because every JSON file is replaced atomically (written
// to a temporary file in the same folder, flushed, renamed over the old one).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/atomic_file.hpp"
#include "common/error.hpp"
#include "jobs/job_meta.hpp"
#include "jobs/page_record.hpp"

namespace kavrin::jobs {

inline constexpr std::string_view kJobNotFound = "İşlem bulunamadı";
// A page image numbered with the largest 64-bit number leaves no number for a next page.
inline constexpr std::string_view kNoPageNumberLeft = "Sayfa numarası sınıra ulaştı";

class JobStore {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    // Creates nothing on disk. `ops` and `clock` are replaceable for tests.
    explicit JobStore(std::filesystem::path root, FileOps& ops = system_file_ops(), Clock clock = {});

    const std::filesystem::path& root() const { return root_; }

    // The root joined with the id; "Geçersiz işlem kimliği" for an invalid id.
    Result<std::filesystem::path> job_dir(std::string_view id) const;
    Result<std::filesystem::path> meta_path(std::string_view id) const;

    // "İşlem bulunamadı" (the file error behind it) when `islem.json` cannot
    // be read as UTF-8; the JSON reader's message alone when it does not parse.
    Result<JobMeta> load(std::string_view id) const;
    // Replaces the `islem.json` of the folder named by `meta.id`; the folder
    // is not created. The caller holds lock().
    Status save(const JobMeta& meta) const;

    // Creates a new job in a folder of its own: the folder is created
    // exclusively, so a folder that already exists (a clock set back, two jobs
    // within one millisecond, a scan folder awaiting recovery) is never taken.
    Result<JobMeta> create_job(const std::optional<std::string>& name);
    Status append_run(std::string_view id, const Run& run);
    // Writes the page record, then enters its brief into the metadata.
    Status store_page(std::string_view id, const StoredPage& page);
    // Enters the brief of a page whose record is already on disk.
    Status add_page_brief(std::string_view id, std::uint64_t page, const PageBrief& brief);
    // Removes the job folder with everything in it; a missing folder is no error.
    Status delete_job(std::string_view id);

    // The number for the next page of a continued job: past the highest page of
    // the page map and past every page image already in the job folder, so that
    // no image of an earlier session is ever overwritten.
    Result<std::uint64_t> next_page_number(const JobMeta& meta) const;

    // The one store lock, for callers that load, change and save themselves.
    std::mutex& lock() const { return lock_; }
    // The current time in whole seconds since 1970, truncated.
    std::int64_t now_seconds() const;
    FileOps& file_ops() const { return ops_; }

private:
    std::chrono::system_clock::time_point now() const;

    std::filesystem::path root_;
    FileOps& ops_;
    Clock clock_;
    mutable std::mutex lock_;
};

using JobStoreHandle = std::shared_ptr<JobStore>;

// The brief of a page record: its form, whether it was read, its doubtful cells.
PageBrief brief_of(const PageResult& page);

}  // namespace kavrin::jobs

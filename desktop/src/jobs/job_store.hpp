#pragma once
// The store of exam jobs: one folder per job under the jobs root `taramalar`,
// named by the job id, holding `islem.json`, the page files and the answer
// key. Nothing is cached; every operation reads what it needs from disk and
// gives typed records; the command layer writes the replies.
//
// One lock, the store's own, serialises every change of any job's metadata
// (`update`: load, change, save) and the creation and removal of job folders;
// readers take no lock and always see a whole `islem.json`, because every
// JSON file is replaced atomically (written to a temporary file in the same
// folder, flushed, renamed over the old one).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/atomic_file.hpp"
#include "common/error.hpp"
#include "common/json.hpp"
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

    // The one way to change a job's metadata: loads it, applies `change`,
    // stamps `updated_at` with the current time and saves it, all under the
    // store lock, so that no change of another thread is lost. Gives the
    // metadata as saved, or the error of the load or of the save (then the
    // file keeps its old state).
    Result<JobMeta> update(std::string_view id, const std::function<void(JobMeta&)>& change);

    // Gives an existing folder without `islem.json` the metadata `meta` (its
    // folder named by `meta.id`), under the store lock. False when the folder
    // has gained metadata meanwhile (it belongs to a job then and is left
    // alone) or when the metadata cannot be saved.
    bool adopt_folder(const JobMeta& meta);

    // Creates a new job in a folder of its own: the folder is created
    // exclusively, so a folder that already exists (a clock set back, two jobs
    // within one millisecond, a scan folder awaiting recovery) is never taken.
    Result<JobMeta> create_job(const std::optional<std::string>& name);
    // Writes the page record, then enters its brief into the metadata.
    Status store_page(std::string_view id, const StoredPage& page);
    // Pages stored together: how many of them, from the first, and the error
    // of the first one that was not.
    struct PagesStored {
        std::size_t count = 0;
        std::optional<Error> error;
    };
    // Writes the records of `pages`, then enters the briefs of all of them
    // into the metadata in one change: a session stores the pages read
    // meanwhile together, at the cost of one metadata write. The records
    // are flushed side by side, so that the file system commits them
    // together. From the first record that cannot be written, no page is
    // stored: the records written after it are removed again. When the
    // metadata cannot be changed no page is stored; the records stay, and the
    // next start takes the pages in.
    PagesStored store_pages(std::string_view id, std::span<const StoredPage> pages);
    // Removes the job folder with everything in it; a missing folder is no error.
    Status delete_job(std::string_view id);

    // The listed jobs: every folder whose name is a job id, whose
    // `islem.json` loads and whose page map is not empty, in the order the
    // system lists the root. Anything else is passed over in silence; a root
    // that cannot be listed gives none.
    std::vector<JobMeta> listed_jobs() const;

    // The record of every page number whose page file reads and parses, in
    // the order given. A file that cannot be read is left out in silence; one
    // that does not parse, or is beyond the size bound, is left out after the
    // line "{id}: kağıt okunamadı: {error}" on `diagnostics`. Never fails.
    std::vector<StoredPage> load_pages(std::string_view id, const std::vector<std::uint64_t>& pages,
                                       std::ostream& diagnostics = std::cerr) const;

    // The job's answer key `anahtar.json`: any JSON value the page sends,
    // kept as it came but for the order of object members (ascending by
    // name). None when the job has no key file, or the read or parse error.
    Result<std::optional<json::Value>> read_key(std::string_view id) const;
    // Writes the key, pretty with members by name, replacing any earlier one atomically.
    Status write_key(std::string_view id, const json::Value& key) const;

    // The number for the next page of a continued job: past the highest page of
    // the page map and past every page image already in the job folder, so that
    // no image of an earlier session is ever overwritten.
    Result<std::uint64_t> next_page_number(const JobMeta& meta) const;

    // The current time in whole seconds since 1970, truncated.
    std::int64_t now_seconds() const;

private:
    std::chrono::system_clock::time_point now() const;
    // Replaces the `islem.json` of the folder named by `meta.id`; the folder
    // is not created. The caller holds lock_.
    Status save(const JobMeta& meta) const;

    std::filesystem::path root_;
    FileOps& ops_;
    Clock clock_;
    std::mutex lock_;
};

using JobStoreHandle = std::shared_ptr<JobStore>;

// The brief of a page record: its form, whether it was read, its doubtful cells.
PageBrief brief_of(const PageResult& page);

}  // namespace kavrin::jobs

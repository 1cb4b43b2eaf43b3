#pragma once
// The store of exam jobs: one folder per job under the jobs root `taramalar`,
// named by the job id, holding `islem.json`, the page files and the answer
// key. The store alone writes and removes a page's files (its image, review
// image and record), for the sessions, the re-reading and the recovery,
// which read pages in memory only. A page's files are on stable storage,
// folder entries included, before its record enters `islem.json`: a record
// never points at an image that a power cut could take. Nothing is cached; every operation reads what it needs from disk and
// gives typed records; the command layer writes the replies.
//
// One lock, the store's own, serialises every change of any job's metadata
// (`update`: load, change, save) and the creation and removal of job folders;
// readers take no lock and always see a whole `islem.json`, because every
// JSON file is replaced atomically (written to a temporary file in the same
// folder, flushed, renamed over the old one).
//
// Each job has a lock of its own besides, taken before the store's and held
// across a whole change of that job that touches more than its metadata (a
// page read again and stored, pages or the job deleted, a page recovered),
// so that two such changes of one job never interleave: a page read again
// is never stored after its deletion. It is held for as long as the change
// takes; the store's lock only for a metadata write.
//
// Deletes are all or nothing across a crash. `delete_pages` writes the pages
// it is to delete into the job folder first, then changes `islem.json`, then
// removes the pages' files; `delete_job` first moves the job folder out of
// the jobs root in one rename. The start-up (finish_interrupted_changes)
// completes what a crash left of either.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/atomic_file.hpp"
#include "common/error.hpp"
#include "common/files.hpp"
#include "common/json.hpp"
#include "jobs/job_meta.hpp"
#include "jobs/page_files.hpp"
#include "jobs/page_record.hpp"
#include "jobs/side_by_side.hpp"

namespace kavrin::jobs {

inline constexpr std::string_view kJobNotFound = "İşlem bulunamadı";
// A page image numbered with the largest 64-bit number leaves no number for a next page.
inline constexpr std::string_view kNoPageNumberLeft = "Sayfa numarası sınıra ulaştı";
// A job whose pages the start-up recovery is still taking in is not deleted
// from under it, nor are its pages.
inline constexpr std::string_view kJobBeingRecovered =
    "Bu işlemin kağıtları henüz kurtarılıyor; biraz sonra yeniden deneyin.";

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
    // together, and renamed into place in order. From the first record that
    // cannot be written, no page is stored: the records after it never reach
    // their names. When the metadata cannot be changed no page is stored; the
    // records stay, and the next start takes the pages in.
    PagesStored store_pages(std::string_view id, std::span<const StoredPage> pages);

    // A session's new pages, stored together with as few waits for the disk
    // as can be: every page's image, review image and record are written
    // side by side and flushed together, then renamed into place page by
    // page (image, review image, record), the folder is flushed once, and
    // then the pages' briefs enter the metadata in one change. Stops at the
    // first page whose image or record cannot be written: nothing of the
    // pages after it reaches its name (the image of a page whose record
    // failed stays, for the next start to take in). A review image that
    // cannot be written is no failure of its page, whose `control` then
    // stays none. `image_failed` tells which file of the page failed.
    struct NewPagesStored {
        std::size_t count = 0;
        std::optional<Error> error;
        bool image_failed = false;
    };
    NewPagesStored store_new_pages(std::string_view id, std::span<PageImages> pages);
    // A file of a new page (its image, its review image) written ahead to a
    // temporary file beside `path`, on the thread that made its bytes, for
    // store_new_pages to flush and name: the writing of many pages' files is
    // shared among the threads that read them. Removed unless stored.
    PendingFile write_ahead(const std::filesystem::path& path, std::string_view bytes);

    // Writes the page images and review images of `pages` together, durably:
    // every file is flushed (side by side), then renamed into place in page
    // order, then the folder is flushed once. Stops at the first page whose
    // image cannot be written: neither its files nor those of the pages
    // after it reach their names. A review image that cannot be written is
    // no failure of its page, whose `control` then stays none; one written
    // sets it. How many pages, from the first, had their files written, and
    // the error of the one that had not: "dosya yazılamadı: {path}" around
    // the system's reason.
    PagesStored write_page_images(std::span<PageImages> pages);

    // The files of a stored page read again (re-reading, the recovery): its
    // turned image, when it was turned, and its review image replace the old
    // ones. A turned image that cannot be written leaves the upright one, and
    // the review image is written alone.
    void write_reread_images(PageInMemory& read);
    // write_reread_images, then the page's record stored. Gives the result as
    // stored. The caller holds the job's lock.
    Result<PageResult> store_read_page(std::string_view id, PageInMemory read);
    // Removes the job folder with everything in it, under the job's lock; a
    // missing folder is no error. The folder first leaves the jobs root in
    // one rename, so that a crash at any point leaves the job whole or gone
    // for good: what the rename moved is removed, now or at the next start.
    // Refused with kJobBeingRecovered while the recovery has the job, and
    // with the error of `allowed`, which is asked under the job's lock.
    Status delete_job(std::string_view id, const std::function<Status()>& allowed = {});
    // Removes the pages of `pages` that the job's page map holds (numbers
    // not in it change nothing, their files stay) under the job's lock:
    // the numbers to delete are written into the job folder first, then the
    // page map changes, then the pages' files go, and the numbers last, so
    // that the start-up can finish a delete that a crash interrupted. Gives
    // the metadata as saved; on an error nothing changed. Refused with
    // kJobBeingRecovered while the recovery has the job, and with the error of
    // `allowed`, which is asked under the job's lock.
    Result<JobMeta> delete_pages(std::string_view id, const std::vector<std::uint64_t>& pages,
                                 const std::function<Status()>& allowed = {});

    // A job's lock held; let go when it goes.
    class JobLock {
    public:
        JobLock(JobStore& store, std::string id, std::shared_ptr<std::mutex> lock);
        ~JobLock();
        JobLock(JobLock&& other) noexcept = default;
        JobLock(const JobLock&) = delete;
        JobLock& operator=(const JobLock&) = delete;
        JobLock& operator=(JobLock&&) = delete;

    private:
        JobStore* store_;
        std::string id_;
        std::shared_ptr<std::mutex> lock_;
    };

    // Held by a change of one job that must not interleave with another
    // change of the same job; taken before the store's own lock, never while
    // holding it.
    [[nodiscard]] JobLock lock_job(std::string_view id);
    // How many jobs have a lock now (held or waited for).
    std::size_t job_locks_in_use() const;

    // The jobs the start-up recovery still has work for. Deletes of them are
    // refused until the recovery is done with them (or ends).
    void mark_recovering(const std::vector<std::string>& ids);
    void recovery_done(std::string_view id);
    void recovery_ended();
    bool recovering(std::string_view id) const;

    // Where a deleted job's folder goes first: beside the jobs root, so that
    // nothing under the root ever sees it again.
    std::filesystem::path deleted_jobs_folder() const;
    // The bin opened, made when missing, through descriptors from the data
    // folder: whatever stands in its place that is no folder (a link, a
    // file) is removed first, never followed.
    FolderOpened open_deleted_jobs_folder() const;
    // Whether the jobs root is a folder reached from the data folder without
    // a link (or missing); a root that is not is never listed.
    bool root_walkable() const;

    // The listed jobs: every folder whose name is a job id, whose
    // `islem.json` loads and whose page map is not empty, in the order the
    // system lists the root. Anything else is passed over in silence; a root
    // that cannot be listed gives none.
    std::vector<JobMeta> listed_jobs() const;

    // The record of every page number whose page file reads and parses, in
    // the order given. A file that cannot be read is left out in silence; one
    // that does not parse, or is beyond the size bound, is left out after the
    // line "{id}: kağıt okunamadı: {error}" on `diagnostics`. Never fails.
    // With CellMeasures::Left the records keep no cell's measures, yet a
    // record whose measures do not read is left out as any other.
    std::vector<StoredPage> load_pages(std::string_view id, const std::vector<std::uint64_t>& pages,
                                       std::ostream& diagnostics = std::cerr,
                                       omr::CellMeasures measures = omr::CellMeasures::Kept) const;
    // The pages of load_pages as a JSON list appended to `out`, each written
    // by `write`: no page is kept once it is written, and the list's text
    // is made once, so that opening a job takes memory for the list and
    // little more. Pages are read and written in pieces side by side, on the
    // threads that call `write`. With CellMeasures::Left a record in the
    // program's own form goes into the list without `write`, as
    // StoredPage::serialize writes it without measures (page_list_entry.hpp).
    using PageWriter = std::function<void(std::string& out, const StoredPage& page)>;
    void write_page_list(std::string& out, std::string_view id, const std::vector<std::uint64_t>& pages,
                         std::ostream& diagnostics, omr::CellMeasures measures, const PageWriter& write) const;
    // The record of one page: the error of its job, of reading its file (the
    // system's text) or of parsing it.
    Result<StoredPage> load_page(std::string_view id, std::uint64_t page) const;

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

    // Removes the three files of each page (record, image, review image) from
    // the job folder `dir`; a file that cannot be removed is passed over.
    void remove_page_files(const std::filesystem::path& dir, const std::vector<std::uint64_t>& pages) const;

    FileOps& file_ops() const { return ops_; }

private:
    std::chrono::system_clock::time_point now() const;
    // Replaces the `islem.json` of the folder named by `meta.id`; the folder
    // is not created. The caller holds lock_.
    Status save(const JobMeta& meta) const;

    std::filesystem::path root_;
    FileOps& ops_;
    Clock clock_;
    std::mutex lock_;
    // The flushes of every group of files the store writes.
    SideBySide flushers_;

    // One lock per job that a change holds or waits for: an entry goes when
    // its last user lets go, so there are never more than changes at once.
    struct JobLockEntry {
        std::shared_ptr<std::mutex> lock = std::make_shared<std::mutex>();
        std::size_t users = 0;
    };
    void let_go(const std::string& id);
    mutable std::mutex job_locks_lock_;
    std::map<std::string, JobLockEntry, std::less<>> job_locks_;

    mutable std::mutex recovering_lock_;
    std::set<std::string, std::less<>> recovering_;
};

using JobStoreHandle = std::shared_ptr<JobStore>;

// The brief of a page record: its form, whether it was read, its doubtful cells.
PageBrief brief_of(const PageResult& page);

}  // namespace kavrin::jobs

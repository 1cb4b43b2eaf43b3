#include "jobs/job_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <mutex>
#include <optional>
#include <cerrno>
#include <limits>
#include <system_error>
#include <vector>

#include "common/files.hpp"
#include "common/json_write.hpp"
#include "common/local_time.hpp"
#include "common/page_memory.hpp"
#include "common/shares.hpp"
#include "common/utf8.hpp"
#include "jobs/durable_writes.hpp"
#include "jobs/job_files.hpp"
#include "jobs/page_list_entry.hpp"

namespace kavrin::jobs {

namespace fs = std::filesystem;

namespace {

// Ids tried after the clock's own before creating a job gives up: each one
// more millisecond, so a clash with an existing folder moves the id forward.
constexpr std::uint64_t kMaxIdAttempts = 1000;
// Records read on one thread at least (about a millisecond each): a class's
// stack of sheets is read on the calling thread alone, and a share of a large
// job outweighs starting its thread many times over.
constexpr std::size_t kMinPagesPerShare = 25;

// Threads that read records side by side. Reading one is mostly allocating
// its tree and its lists, and all threads share the program's few heaps
// (page_memory.hpp): a thread beyond one per heap only waits on the others'
// locks (opening 1,000 records took 0.3 s on 2 threads, 0.55 s on 8). A
// page list copies records as written without a tree (page_list_entry.hpp),
// and more threads did not make it faster either (about 35 ms on 2 or 4).
unsigned record_reading_threads() { return std::min(share_threads(), static_cast<unsigned>(kHeaps)); }

// A job's page list is written in pieces of this many consecutive pages, each
// handed on to the list as soon as the pieces before it are: a piece of the
// largest form's records with their measures is about a megabyte.
constexpr std::size_t kPagesPerPiece = 32;
// Pieces written ahead of the list per reading thread: enough that no thread
// waits for a slower one, few enough that they hold little besides the list.
constexpr std::size_t kPiecesAhead = 4;
// The list's room beyond what the first piece foretells: one part in this many.
constexpr std::size_t kReplyRoomDivisor = 8;

Error not_written(const fs::path& path, int code) { return write_failure(path, code); }

std::int64_t whole_seconds(std::chrono::system_clock::time_point time) {
    return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
}

}  // namespace

PageBrief brief_of(const PageResult& page) {
    PageBrief brief;
    brief.form = page.form;
    brief.ok = page.sheet.has_value();
    if (page.sheet) {
        for (const auto& field : page.sheet->fields)
            for (const auto& cell : field.cells)
                if (cell.status == omr::CellStatus::Multi || cell.status == omr::CellStatus::Doubtful)
                    ++brief.issues;
    }
    return brief;
}

JobStore::JobStore(fs::path root, FileOps& ops, Clock clock)
    : root_(std::move(root)), ops_(ops), clock_(std::move(clock)) {}

std::chrono::system_clock::time_point JobStore::now() const {
    return clock_ ? clock_() : std::chrono::system_clock::now();
}

std::int64_t JobStore::now_seconds() const { return whole_seconds(now()); }

Result<fs::path> JobStore::job_dir(std::string_view id) const {
    if (!is_valid_job_id(id)) return Error(kInvalidJobId);
    // A link in place of the jobs folder or of the job's own leads outside the data folder.
    fs::path dir = root_ / id;
    if (const int code = check_folders_beneath(root_.parent_path(), dir)) return file_error(dir, code);
    return dir;
}

Result<fs::path> JobStore::meta_path(std::string_view id) const {
    auto dir = job_dir(id);
    if (!dir) return dir;
    return *dir / kMetaFileName;
}

Result<JobMeta> JobStore::load(std::string_view id) const {
    auto path = meta_path(id);
    if (!path) return path.error();
    FileBytes file = read_whole_file(*path, kMaxReadBackBytes, LastLink::Refuse);
    if (file.error != 0) return file_error(*path, file.error).context(std::string(kJobNotFound));
    if (auto utf8 = validate_utf8(file.bytes); !utf8) return utf8.error().context(std::string(kJobNotFound));
    return JobMeta::from_json(file.bytes);
}

Status JobStore::save(const JobMeta& meta) const {
    auto path = meta_path(meta.id);
    if (!path) return path.error();
    return write_file_atomic(*path, meta.to_pretty_json(), ops_);
}

Result<JobMeta> JobStore::create_job(const std::optional<std::string>& name) {
    std::lock_guard guard(lock_);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now().time_since_epoch()).count();
    if (millis < 0) return Error(kInvalidJobId);

    if (const int code = create_private_folders_beneath(root_.parent_path(), root_)) return file_error(root_, code);

    std::string id;
    for (std::uint64_t attempt = 0;; ++attempt) {
        id = std::to_string(static_cast<std::uint64_t>(millis) + attempt);
        const fs::path dir = root_ / id;
        if (::mkdir(dir.c_str(), kPrivateFolderMode) == 0) break;
        const int code = errno;
        if (code != EEXIST || attempt + 1 == kMaxIdAttempts) return file_error(dir, code);
    }

    JobMeta meta;
    meta.id = id;
    meta.created_at = now_seconds();
    meta.updated_at = meta.created_at;
    const std::string_view trimmed = name ? trim_unicode_white_space(*name) : std::string_view();
    meta.name = trimmed.empty() ? "Sınav " + local_date_time(meta.created_at) : take_chars(trimmed, kMaxJobNameChars);
    if (auto saved = save(meta); !saved) return saved.error();
    return meta;
}

Result<JobMeta> JobStore::update(std::string_view id, const std::function<void(JobMeta&)>& change) {
    std::lock_guard guard(lock_);
    auto meta = load(id);
    if (!meta) return meta.error();
    change(*meta);
    meta->updated_at = now_seconds();
    if (auto saved = save(*meta); !saved) return saved.error();
    return meta;
}

bool JobStore::adopt_folder(const JobMeta& meta) {
    std::lock_guard guard(lock_);
    auto path = meta_path(meta.id);
    if (!path) return false;
    struct stat info {};
    if (::stat(path->c_str(), &info) == 0) return false;
    return save(meta).ok();
}

Status JobStore::store_page(std::string_view id, const StoredPage& page) {
    PagesStored stored = store_pages(id, std::span(&page, 1));
    if (stored.error) return *std::move(stored.error);
    return ok_status();
}

JobStore::PagesStored JobStore::store_pages(std::string_view id, std::span<const StoredPage> pages) {
    auto dir = job_dir(id);
    if (!dir) return {0, dir.error()};
    std::size_t count = 0;
    std::optional<Error> error;
    {
        DurableWrites writes(ops_, flushers_);
        std::vector<std::string> texts;
        texts.reserve(pages.size());
        for (const StoredPage& page : pages) {
            texts.push_back(page.to_json());
            // A record that would not read back is not stored, nor are those after it.
            if (texts.back().size() > kMaxPageRecordBytes) {
                texts.pop_back();
                error = Error(std::string(kPageRecordTooLarge))
                            .context("dosya yazılamadı: " + (*dir / page_record_name(page.result.page)).string() +
                                     ": " + std::string(kPageRecordTooLarge));
                break;
            }
        }
        for (std::size_t i = 0; i < texts.size(); ++i) writes.add(*dir / page_record_name(pages[i].result.page), texts[i]);
        writes.flush();
        for (; count < texts.size(); ++count) {
            if (const int code = writes.commit(count)) {
                error = not_written(*dir / page_record_name(pages[count].result.page), code);
                break;
            }
        }
        writes.flush_folders();
    }
    if (count == 0) return {0, std::move(error)};

    auto updated = update(id, [&](JobMeta& meta) {
        for (std::size_t i = 0; i < count; ++i) meta.pages[pages[i].result.page] = brief_of(pages[i].result);
    });
    if (!updated) return {0, updated.error()};
    return {count, std::move(error)};
}

PendingFile JobStore::write_ahead(const fs::path& path, std::string_view bytes) { return PendingFile(ops_, path, bytes); }

JobStore::NewPagesStored JobStore::store_new_pages(std::string_view id, std::span<PageImages> pages) {
    auto dir = job_dir(id);
    if (!dir) return {0, dir.error(), false};
    struct Files {
        std::optional<std::size_t> image;
        std::optional<std::size_t> review;
        std::optional<std::size_t> record;
    };
    NewPagesStored stored;
    {
        DurableWrites writes(ops_, flushers_);
        std::vector<Files> files(pages.size());
        // The records are written with their review images named, so that one
        // flush takes every file; should a review image fail, the records are
        // written again without it.
        for (std::size_t i = 0; i < pages.size(); ++i) {
            PageResult& result = pages[i].read->result;
            const fs::path image(result.image);
            if (pages[i].image_written)
                files[i].image = writes.adopt(std::move(*pages[i].image_written), image, AfterFlush::ForgetCached);
            else if (pages[i].image)
                files[i].image = writes.add(image, *pages[i].image, AfterFlush::ForgetCached);
            if (const auto& review = pages[i].read->review_jpeg) {
                const fs::path review_path = review_image_path(image, result.page);
                files[i].review = pages[i].review_written
                                      ? writes.adopt(std::move(*pages[i].review_written), review_path,
                                                     AfterFlush::ForgetCached)
                                      : writes.add(review_path, *review, AfterFlush::ForgetCached);
                result.control = review_path.string();
            }
            pages[i].record = record_json(result);
            files[i].record = writes.add(*dir / page_record_name(result.page), pages[i].record);
        }
        writes.flush();
        bool records_whole = true;
        for (std::size_t i = 0; i < pages.size(); ++i) {
            if (files[i].review && writes.failure(*files[i].review) != 0) {
                pages[i].read->result.control.reset();
                records_whole = false;
            }
        }
        for (; stored.count < pages.size(); ++stored.count) {
            const Files& page = files[stored.count];
            const PageResult& result = pages[stored.count].read->result;
            if (page.image) {
                if (const int code = writes.commit(*page.image)) {
                    stored.error = not_written(result.image, code);
                    stored.image_failed = true;
                    break;
                }
            }
            if (result.control) (void)writes.commit(*page.review);
            if (!records_whole) continue;
            if (const int code = writes.commit(*page.record)) {
                stored.error = not_written(*dir / page_record_name(result.page), code);
                break;
            }
        }
        if (!records_whole) {
            DurableWrites again(ops_, flushers_);
            for (std::size_t i = 0; i < stored.count; ++i) {
                const PageResult& result = pages[i].read->result;
                pages[i].record = record_json(result);
                again.add(*dir / page_record_name(result.page), pages[i].record);
            }
            again.flush();
            std::size_t records = 0;
            for (; records < stored.count; ++records) {
                if (const int code = again.commit(records)) {
                    stored.error = not_written(*dir / page_record_name(pages[records].read->result.page), code);
                    stored.image_failed = false;
                    break;
                }
            }
            stored.count = records;
            again.flush_folders();
        }
        writes.flush_folders();
    }
    if (stored.count == 0) return stored;
    auto updated = update(id, [&](JobMeta& meta) {
        for (std::size_t i = 0; i < stored.count; ++i)
            meta.pages[pages[i].read->result.page] = brief_of(pages[i].read->result);
    });
    if (!updated) return {0, updated.error(), false};
    return stored;
}

JobStore::PagesStored JobStore::write_page_images(std::span<PageImages> pages) {
    struct Files {
        std::optional<std::size_t> image;
        std::optional<std::size_t> review;
    };
    DurableWrites writes(ops_, flushers_);
    std::vector<Files> files(pages.size());
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const PageInMemory& read = *pages[i].read;
        const fs::path image(read.result.image);
        if (pages[i].image) files[i].image = writes.add(image, *pages[i].image, AfterFlush::ForgetCached);
        if (read.review_jpeg)
            files[i].review =
                writes.add(review_image_path(image, read.result.page), *read.review_jpeg, AfterFlush::ForgetCached);
    }
    writes.flush();
    std::size_t count = 0;
    std::optional<Error> error;
    for (; count < pages.size(); ++count) {
        PageResult& result = pages[count].read->result;
        if (const auto image = files[count].image) {
            if (const int code = writes.commit(*image)) {
                error = not_written(result.image, code);
                break;
            }
        }
        if (const auto review = files[count].review; review && writes.commit(*review) == 0)
            result.control = review_image_path(result.image, result.page).string();
    }
    writes.flush_folders();
    return {count, std::move(error)};
}

void JobStore::write_reread_images(PageInMemory& read) {
    PageImages files{&read, std::nullopt};
    if (read.turned_jpeg) files.image = *read.turned_jpeg;
    if (write_page_images(std::span(&files, 1)).error && files.image) {
        files.image.reset();
        (void)write_page_images(std::span(&files, 1));
    }
}

Result<PageResult> JobStore::store_read_page(std::string_view id, PageInMemory read) {
    write_reread_images(read);
    if (Status stored = store_page(id, StoredPage{read.result, {}}); !stored) return stored.error();
    return std::move(read.result);
}

JobStore::JobLock::JobLock(JobStore& store, std::string id, std::shared_ptr<std::mutex> lock)
    : store_(&store), id_(std::move(id)), lock_(std::move(lock)) {}

JobStore::JobLock::~JobLock() {
    if (!lock_) return;  // moved from
    lock_->unlock();
    store_->let_go(id_);
}

JobStore::JobLock JobStore::lock_job(std::string_view id) {
    std::shared_ptr<std::mutex> job_lock;
    {
        std::lock_guard guard(job_locks_lock_);
        auto found = job_locks_.find(id);
        if (found == job_locks_.end()) found = job_locks_.emplace(std::string(id), JobLockEntry{}).first;
        ++found->second.users;
        job_lock = found->second.lock;
    }
    job_lock->lock();
    return JobLock(*this, std::string(id), std::move(job_lock));
}

void JobStore::let_go(const std::string& id) {
    std::lock_guard guard(job_locks_lock_);
    const auto found = job_locks_.find(id);
    if (found != job_locks_.end() && --found->second.users == 0) job_locks_.erase(found);
}

std::size_t JobStore::job_locks_in_use() const {
    std::lock_guard guard(job_locks_lock_);
    return job_locks_.size();
}

void JobStore::mark_recovering(const std::vector<std::string>& ids) {
    std::lock_guard guard(recovering_lock_);
    recovering_.insert(ids.begin(), ids.end());
}

void JobStore::recovery_done(std::string_view id) {
    std::lock_guard guard(recovering_lock_);
    if (const auto found = recovering_.find(id); found != recovering_.end()) recovering_.erase(found);
}

void JobStore::recovery_ended() {
    std::lock_guard guard(recovering_lock_);
    recovering_.clear();
}

bool JobStore::recovering(std::string_view id) const {
    std::lock_guard guard(recovering_lock_);
    return recovering_.contains(id);
}

fs::path JobStore::deleted_jobs_folder() const { return root_.parent_path() / kDeletedJobsFolderName; }

FolderOpened JobStore::open_deleted_jobs_folder() const {
    const fs::path data = root_.parent_path();
    const fs::path bin = deleted_jobs_folder();
    FolderOpened opened;
    if (const int code = create_private_folders(data)) {
        opened.error = code;
        return opened;
    }
    opened = open_folder_beneath(data, bin);
    if (opened.error == ENOENT || opened.error == ELOOP || opened.error == ENOTDIR) {
        FolderOpened parent = open_folder_beneath(data, data);
        if (parent.error != 0) return parent;
        if (opened.error != ENOENT) (void)::unlinkat(parent.folder.fd(), bin.filename().c_str(), 0);
        if (::mkdirat(parent.folder.fd(), bin.filename().c_str(), kPrivateFolderMode) != 0 && errno != EEXIST) {
            opened.error = errno;
            return opened;
        }
        opened = open_folder_beneath(data, bin);
    }
    return opened;
}

bool JobStore::root_walkable() const {
    const int code = check_folders_beneath(root_.parent_path(), root_);
    return code == 0;
}

Status JobStore::delete_job(std::string_view id, const std::function<Status()>& allowed) {
    auto dir = job_dir(id);
    if (!dir) return dir.error();
    // Asked before the job's lock, which the recovery holds while it reads a
    // page: a job stops being recovered, and never starts again.
    if (recovering(id)) return Error(kJobBeingRecovered);
    const auto job = lock_job(id);
    if (allowed) {
        if (Status permitted = allowed(); !permitted) return permitted;
    }
    const fs::path bin = deleted_jobs_folder();
    const std::string name(id);
    FolderOpened opened;
    {
        std::lock_guard guard(lock_);
        struct stat info {};
        if (::lstat(dir->c_str(), &info) != 0) return errno == ENOENT ? ok_status() : file_error(*dir, errno);
        opened = open_deleted_jobs_folder();
        if (opened.error != 0) return file_error(bin, opened.error);
        // What an earlier delete of a job of that id left there, unfinished, goes first.
        (void)remove_tree_at(opened.folder.fd(), name);
        if (const int code = ops_.rename(*dir, bin / name)) return file_error(*dir, code);
        // Gone from the list for good once the root's entry is on disk.
        ops_.sync_directory(root_);
    }
    // The files go outside the store's lock: a big job takes long, and its
    // metadata is no one's any more. What is left is removed by the next start.
    (void)remove_tree_at(opened.folder.fd(), name);
    return ok_status();
}

Result<JobMeta> JobStore::delete_pages(std::string_view id, const std::vector<std::uint64_t>& pages,
                                       const std::function<Status()>& allowed) {
    auto dir = job_dir(id);
    if (!dir) return dir.error();
    if (recovering(id)) return Error(kJobBeingRecovered);
    const auto job = lock_job(id);
    if (allowed) {
        if (Status permitted = allowed(); !permitted) return permitted.error();
    }
    auto before = load(id);
    if (!before) return before.error();
    std::vector<std::uint64_t> going;
    for (const std::uint64_t page : pages)
        if (before->pages.contains(page) && std::find(going.begin(), going.end(), page) == going.end())
            going.push_back(page);
    const fs::path numbers = *dir / kPagesBeingDeletedFileName;
    if (!going.empty()) {
        if (Status noted = write_file_atomic(numbers, page_numbers_json(going), ops_); !noted) return noted.error();
    }
    auto meta = update(id, [&](JobMeta& changed) {
        for (const std::uint64_t page : going) changed.pages.erase(page);
    });
    if (!meta) {
        if (!going.empty()) ops_.remove(numbers);
        return meta.error();
    }
    if (!going.empty()) {
        remove_page_files(*dir, going);
        // The files are gone for good before the numbers that would finish their delete go.
        ops_.sync_directory(*dir);
        ops_.remove(numbers);
    }
    return meta;
}

void JobStore::remove_page_files(const fs::path& dir, const std::vector<std::uint64_t>& pages) const {
    for (const std::uint64_t page : pages)
        for (const std::string& name : {page_record_name(page), page_image_name(page), control_image_name(page)})
            ops_.remove(dir / name);  // a file that cannot be deleted is passed over
}

std::vector<JobMeta> JobStore::listed_jobs() const {
    std::vector<JobMeta> jobs;
    if (!root_walkable()) return jobs;
    std::error_code ec;
    fs::directory_iterator it(root_, ec);
    if (ec) return jobs;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        auto meta = load(it->path().filename().native());
        if (meta && !meta->pages.empty()) jobs.push_back(std::move(meta).value());
    }
    return jobs;
}

namespace {

// A page file read and parsed; `error` is the system's error number of the
// read, 0 when the file was read (the parse may still have failed).
struct PageFileRead {
    int error = 0;
    Result<StoredPage> page = Error("");
};

// The record with the paths of its files where they lie now: in the folder
// of the record, whatever place the data folder had when it was stored.
PageFileRead page_of_file_bytes(const fs::path& file, const FileBytes& bytes, omr::CellMeasures measures) {
    if (bytes.error != 0) return {bytes.error, Error(system_error_text(bytes.error))};
    Result<StoredPage> page = StoredPage::from_json(bytes.bytes, measures);
    if (page) {
        const fs::path folder = file.parent_path();
        PageResult& result = page->result;
        result.image = page_file_in_job(folder, std::move(result.image));
        if (result.control) result.control = page_file_in_job(folder, std::move(*result.control));
    }
    return {0, std::move(page)};
}

PageFileRead read_page_file(const fs::path& file, omr::CellMeasures measures = omr::CellMeasures::Kept) {
    return page_of_file_bytes(file, read_whole_file(file, kMaxPageRecordBytes, LastLink::Refuse), measures);
}

// Reads one listed page's record, or reports why it is left out: one write
// per line, so that lines of jobs opened at once never mix.
class ListedPageReader {
public:
    ListedPageReader(const fs::path& dir, std::string_view id, std::ostream& diagnostics, omr::CellMeasures measures)
        : dir_(dir), id_(id), diagnostics_(diagnostics), measures_(measures) {}

    std::optional<StoredPage> read(std::uint64_t page) {
        const fs::path path = dir_ / page_record_name(page);
        return read_bytes(path, read_whole_file(path, kMaxPageRecordBytes, LastLink::Refuse));
    }

    // Appends the page's entry to a list's `text` (after a comma when the
    // text holds entries already); nothing when the page is left out.
    void write_entry(std::string& text, std::uint64_t page, const JobStore::PageWriter& write) {
        const fs::path path = dir_ / page_record_name(page);
        const FileBytes bytes = read_whole_file(path, kMaxPageRecordBytes, LastLink::Refuse);
        const std::size_t before = text.size();
        if (!text.empty()) text += ',';
        if (bytes.error == 0 && measures_ == omr::CellMeasures::Left &&
            write_list_entry_as_written(text, bytes.bytes, dir_))
            return;
        std::optional<StoredPage> read = read_bytes(path, bytes);
        if (read) write(text, *read);
        else text.resize(before);
    }

private:
    std::optional<StoredPage> read_bytes(const fs::path& path, const FileBytes& bytes) {
        PageFileRead file = page_of_file_bytes(path, bytes, measures_);
        if (file.error == EFBIG) report(file.page.error().message());
        if (file.error != 0) return std::nullopt;
        if (!file.page) {
            report(file.page.error().message());
            return std::nullopt;
        }
        return std::move(file.page).value();
    }

    void report(const std::string& why) {
        const std::lock_guard guard(lock_);
        diagnostics_ << (std::string(id_) + ": kağıt okunamadı: " + why + "\n") << std::flush;
    }

    const fs::path& dir_;
    std::string_view id_;
    std::ostream& diagnostics_;
    omr::CellMeasures measures_;
    std::mutex lock_;
};

}  // namespace

std::vector<StoredPage> JobStore::load_pages(std::string_view id, const std::vector<std::uint64_t>& pages,
                                             std::ostream& diagnostics, omr::CellMeasures measures) const {
    auto job_folder = job_dir(id);
    if (!job_folder) return {};
    ListedPageReader reader(*job_folder, id, diagnostics, measures);
    // Reading and checking a record takes most of opening a large job; the
    // records are independent, so shares of them are read side by side.
    const std::vector<Share> split = split_into_shares(pages.size(), kMinPagesPerShare, record_reading_threads());
    std::vector<std::vector<StoredPage>> read(split.size());
    run_shares(split.size(), [&](std::size_t share) {
        for (std::size_t i = split[share].begin; i < split[share].end; ++i)
            if (std::optional<StoredPage> page = reader.read(pages[i])) read[share].push_back(std::move(*page));
    });
    std::vector<StoredPage> stored;
    for (std::vector<StoredPage>& share : read) std::move(share.begin(), share.end(), std::back_inserter(stored));
    return stored;
}

void JobStore::write_page_list(std::string& out, std::string_view id, const std::vector<std::uint64_t>& pages,
                               std::ostream& diagnostics, omr::CellMeasures measures, const PageWriter& write) const {
    out += '[';
    auto job_folder = job_dir(id);
    if (job_folder) {
        ListedPageReader reader(*job_folder, id, diagnostics, measures);
        const std::size_t pieces = (pages.size() + kPagesPerPiece - 1) / kPagesPerPiece;
        std::vector<std::string> written(pieces);
        bool first_page = true;
        run_pieces_in_order(
            pieces, record_reading_threads(), kPiecesAhead * record_reading_threads(),
            [&](std::size_t piece) {
                std::string& text = written[piece];
                const std::size_t end = std::min(pages.size(), (piece + 1) * kPagesPerPiece);
                for (std::size_t i = piece * kPagesPerPiece; i < end; ++i) reader.write_entry(text, pages[i], write);
            },
            [&](std::size_t piece) {
                std::string& text = written[piece];
                if (piece == 0) {
                    // Pages of one job differ little in size: room for all of
                    // them at once, as the first piece's pages take, and some
                    // over, spares copying the whole text again as it grows.
                    const std::size_t per_page = text.size() / std::min(pages.size(), kPagesPerPiece);
                    out.reserve(out.size() + per_page * pages.size() / kReplyRoomDivisor * (kReplyRoomDivisor + 1));
                }
                if (text.empty()) return;
                if (!first_page) out += ',';
                out += text;
                first_page = false;
                std::string().swap(text);
            });
    }
    out += ']';
}

Result<StoredPage> JobStore::load_page(std::string_view id, std::uint64_t page) const {
    auto dir = job_dir(id);
    if (!dir) return dir.error();
    return read_page_file(*dir / page_record_name(page)).page;
}

Result<std::optional<json::Value>> JobStore::read_key(std::string_view id) const {
    auto dir = job_dir(id);
    if (!dir) return dir.error();
    FileBytes file = read_whole_file(*dir / kKeyFileName, kMaxReadBackBytes, LastLink::Refuse);
    if (file.error == ENOENT) return std::optional<json::Value>();
    if (file.error != 0) return Error(system_error_text(file.error));
    auto value = json::parse(file.bytes);
    if (!value) return value.error();
    return std::optional<json::Value>(std::move(value).value());
}

Status JobStore::write_key(std::string_view id, const json::Value& key) const {
    auto dir = job_dir(id);
    if (!dir) return dir.error();
    std::string text;
    json::write_pretty(text, key, json::MemberOrder::ByName);
    return write_file_atomic(*dir / kKeyFileName, text, ops_);
}

Result<std::uint64_t> JobStore::next_page_number(const JobMeta& meta) const {
    auto dir = job_dir(meta.id);
    if (!dir) return dir.error();
    std::uint64_t highest = meta.pages.empty() ? 0 : meta.pages.rbegin()->first;
    const auto images = list_page_images(*dir);
    if (!images.empty()) highest = std::max(highest, images.back().first);
    if (highest == std::numeric_limits<std::uint64_t>::max()) return Error(kNoPageNumberLeft);
    return highest + 1;
}

}  // namespace kavrin::jobs

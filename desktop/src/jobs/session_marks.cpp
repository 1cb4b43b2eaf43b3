/*
 * Reads and writes the session marks of a job folder. A running mark is written atomically,
 * renamed to the interrupted name at start-up, and taken once when the job opens. Taking it
 * removes it and counts the session's pages from the job's page map and the page images on disk. A
 * mark is a small JSON object of source, start time and first page.
 */
#include "jobs/session_marks.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <system_error>

#include "common/atomic_file.hpp"
#include "common/files.hpp"
#include "common/json_read.hpp"
#include "common/json_write.hpp"
#include "jobs/job_files.hpp"

namespace kavrin::jobs {

namespace fs = std::filesystem;

namespace {

// A mark is a few dozen bytes; anything much larger was not written by a session.
constexpr std::size_t kMaxMarkBytes = 4096;

// lstat looks at the entry itself, so a symbolic link counts as present even when it points
// nowhere, and its target is never consulted.
bool exists_no_follow(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace

std::string SessionMark::to_json() const {
    std::string out;
    json::ObjectWriter object(out);
    json::write_string(object.key("source"), source);
    // started_at is signed, so it is written as its decimal text rather than through write_u64.
    object.key("started_at") += std::to_string(started_at);
    json::write_u64(object.key("first_page"), first_page);
    return out;
}

Result<SessionMark> SessionMark::from_json(std::string_view text) {
    auto value = json::parse(text);
    if (!value) return value.error();
    SessionMark mark;
    const json::RecordField fields[] = {
        json::field("source", mark.source, json::read_string),
        json::field("started_at", mark.started_at, json::read_i64),
        json::field("first_page", mark.first_page, json::read_u64),
    };
    auto status = json::read_record(*value, "SessionMark", fields, /*allow_array=*/false);
    if (!status) return status.error();
    return mark;
}

std::uint64_t pages_of_session(const std::map<std::uint64_t, PageBrief>& pages, const std::vector<std::uint64_t>& images,
                               std::uint64_t first_page) {
    std::set<std::uint64_t> numbers;
    // lower_bound starts at first_page, leaving out earlier sessions' pages; the set counts a
    // number found in both sources once. Example: map pages 3, 4, 5, images 5, 6, first_page 4
    // gives {4, 5, 6}, so 3.
    for (auto it = pages.lower_bound(first_page); it != pages.end(); ++it) numbers.insert(it->first);
    for (const std::uint64_t image : images)
        if (image >= first_page) numbers.insert(image);
    return numbers.size();
}

Status mark_session_running(const JobStore& store, std::string_view id, const SessionMark& mark) {
    auto dir = store.job_dir(id);
    if (!dir) return dir.error();
    return write_file_atomic(*dir / kRunningSessionFileName, mark.to_json(), store.file_ops());
}

void clear_session_marks(const JobStore& store, std::string_view id) {
    auto dir = store.job_dir(id);
    if (!dir) return;
    // The removal results are not checked: a mark that is already missing is no failure.
    store.file_ops().remove(*dir / kRunningSessionFileName);
    store.file_ops().remove(*dir / kInterruptedSessionFileName);
}

bool mark_session_interrupted(const JobStore& store, std::string_view id) {
    auto dir = store.job_dir(id);
    if (!dir) return false;
    const fs::path running = *dir / kRunningSessionFileName;
    // Without a running mark nothing is renamed and the answer is false.
    if (!exists_no_follow(running)) return false;
    // A rename moves the entry itself, a link included, which is never read.
    if (store.file_ops().rename(running, *dir / kInterruptedSessionFileName) != 0) return false;
    (void)store.file_ops().sync_directory(*dir);
    return true;
}

std::optional<InterruptedSession> take_interrupted_session(const JobStore& store, std::string_view id) {
    auto dir = store.job_dir(id);
    if (!dir) return std::nullopt;
    const fs::path path = *dir / kInterruptedSessionFileName;
    // Most openings end here, at one look at the folder.
    if (!exists_no_follow(path)) return std::nullopt;
    // Read with a 4096-byte cap and no link followed in the mark's place; a read or parse failure
    // leaves `mark` empty, and the file is still removed below.
    const FileBytes file = read_whole_file(path, kMaxMarkBytes, LastLink::Refuse);
    std::optional<SessionMark> mark;
    if (file.error == 0) {
        if (auto read = SessionMark::from_json(file.bytes)) mark = std::move(read).value();
    }
    std::error_code removal;
    // Gone meanwhile: another opening took it and tells it.
    if (!fs::remove(path, removal) && !removal) return std::nullopt;
    // A mark that did not read is removed but not told.
    if (!mark) return std::nullopt;

    InterruptedSession session{mark->source, mark->started_at, 0};
    std::vector<std::uint64_t> images;
    // Only regular files count as page images.
    for (const auto& [number, image] : list_page_images(*dir, PageEntries::RegularFiles)) images.push_back(number);
    const Result<JobMeta> meta = store.load(id);
    // When the job's metadata does not load, only the images on disk are counted.
    session.pages = pages_of_session(meta ? meta->pages : std::map<std::uint64_t, PageBrief>{}, images, mark->first_page);
    return session;
}

}  // namespace kavrin::jobs

#include "jobs/interrupted_changes.hpp"

#include <sys/stat.h>

#include <string>
#include <system_error>
#include <vector>

#include "common/files.hpp"
#include "jobs/job_files.hpp"
#include "jobs/session_marks.hpp"

namespace kavrin::jobs {

namespace fs = std::filesystem;

namespace {

bool exists_no_follow(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

bool is_page_record_name(std::string_view name) { return name.starts_with("sayfa-") && name.ends_with(".json"); }

JobFolderContents contents_of(const JobStore& store, const fs::path& folder, const std::string& id) {
    JobFolderContents contents;
    contents.has_meta_file = exists_no_follow(folder / kMetaFileName);
    if (contents.has_meta_file) {
        if (auto meta = store.load(id)) contents.meta = std::move(meta).value();
    }
    contents.has_key = exists_no_follow(folder / kKeyFileName);
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    // A folder that cannot be listed is taken as holding pages: it is never removed.
    if (ec) contents.has_page_files = true;
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().native();
        if (page_image_number(name) || is_page_record_name(name)) contents.has_page_files = true;
    }
    if (ec) contents.has_page_files = true;
    return contents;
}

// A delete of pages that wrote its numbers: the page map loses them (if it
// still has them), their files go, then the numbers.
void finish_page_delete(JobStore& store, const fs::path& folder, const std::string& id) {
    const fs::path numbers_file = folder / kPagesBeingDeletedFileName;
    const FileBytes file = read_whole_file(numbers_file, kMaxReadBackBytes, LastLink::Refuse);
    if (file.error == 0) {
        if (const auto pages = page_numbers_from_json(file.bytes)) {
            const auto meta = store.load(id);
            bool listed = false;
            for (const std::uint64_t page : *pages) listed = listed || (meta && meta->pages.contains(page));
            if (listed) {
                const bool changed = store
                                         .update(id, [&](JobMeta& changing) {
                                             for (const std::uint64_t page : *pages) changing.pages.erase(page);
                                         })
                                         .ok();
                if (!changed) return;  // tried again at the next start
            }
            store.remove_page_files(folder, *pages);
            store.file_ops().sync_directory(folder);
        }
    }
    store.file_ops().remove(numbers_file);
}

}  // namespace

bool left_empty_by_a_session(const JobFolderContents& folder) {
    if (folder.has_page_files || folder.has_key) return false;
    if (!folder.has_meta_file) return true;
    if (!folder.meta) return false;  // a job file that does not read is left as it is
    const JobMeta& meta = *folder.meta;
    return meta.pages.empty() && meta.runs.empty() && meta.updated_at <= meta.created_at;
}

FinishedChanges finish_interrupted_changes(JobStore& store) {
    FinishedChanges finished;
    // The bin is walked through descriptors: a link in its place, or among
    // its entries at any depth, is removed and never followed.
    std::error_code missing;
    const bool has_bin = fs::symlink_status(store.deleted_jobs_folder(), missing).type() != fs::file_type::not_found;
    const FolderOpened bin = has_bin ? store.open_deleted_jobs_folder() : FolderOpened{{}, ENOENT};
    if (bin.error == 0) {
        for (const std::string& name : folder_entry_names(bin.folder.fd()))
            if (remove_tree_at(bin.folder.fd(), name) == 0) ++finished.deleted_jobs;
    }

    std::vector<std::string> ids;
    std::error_code ec;
    if (!store.root_walkable()) return finished;
    for (fs::directory_iterator it(store.root(), ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code type_error;
        std::string id = it->path().filename().native();
        if (is_valid_job_id(id) && it->symlink_status(type_error).type() == fs::file_type::directory)
            ids.push_back(std::move(id));
    }
    for (const std::string& id : ids) {
        const fs::path folder = store.root() / id;
        if (exists_no_follow(folder / kPagesBeingDeletedFileName)) {
            finish_page_delete(store, folder, id);
            ++finished.page_deletes;
        }
        // No session runs yet: a session's mark outlived its process.
        if (mark_session_interrupted(store, id)) ++finished.interrupted_sessions;
        if (left_empty_by_a_session(contents_of(store, folder, id)) && store.delete_job(id)) ++finished.empty_jobs;
    }
    return finished;
}

}  // namespace kavrin::jobs

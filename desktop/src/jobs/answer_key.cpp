/*
 * Reads and writes a job's key file inside the directory the store resolves for the job id.
 * Reading tells a missing file (an empty optional) apart from read or parse errors. Writing
 * serializes the key pretty with members by name and replaces the file atomically through the
 * store's file operations. attach_key_info builds on read_key to fill the job summary.
 */
#include "jobs/answer_key.hpp"

#include <cerrno>

#include "common/atomic_file.hpp"
#include "common/files.hpp"
#include "jobs/job_files.hpp"
#include "jobs/job_store.hpp"
#include "common/json_write.hpp"

namespace kavrin::jobs {

Result<std::optional<json::Value>> read_key(const JobStore& store, std::string_view id) {
    auto dir = store.job_dir(id);
    if (!dir) return dir.error();
    FileBytes file = read_whole_file(*dir / kKeyFileName);
    // ENOENT means the job has no key yet, which is not an error.
    if (file.error == ENOENT) return std::optional<json::Value>();
    if (file.error != 0) return Error(system_error_text(file.error));
    auto value = json::parse(file.bytes);
    if (!value) return value.error();
    return std::optional<json::Value>(std::move(value).value());
}

Status write_key(const JobStore& store, std::string_view id, const json::Value& key) {
    auto dir = store.job_dir(id);
    if (!dir) return dir.error();
    std::string text;
    json::write_pretty(text, key, json::MemberOrder::ByName);
    return write_file_atomic(*dir / kKeyFileName, text, store.file_ops());
}

void attach_key_info(const JobStore& store, JobSummary& summary) {
    auto key = read_key(store, summary.id);
    if (!key || !key->has_value()) return;
    summary.has_key = true;
    const json::Value& value = **key;
    // The last of repeated names counts, as everywhere the key's members are ordered.
    const json::Value* found = nullptr;
    // The loop has no break, so the last "summary" member wins. A summary that is not an object
    // leaves evaluation untouched, while has_key is already true.
    if (value.kind == json::Kind::Object)
        for (const auto& member : value.members)
            if (member.key == "summary") found = &member.value;
    if (found != nullptr && found->kind == json::Kind::Object) summary.evaluation = *found;
}

}  // namespace kavrin::jobs

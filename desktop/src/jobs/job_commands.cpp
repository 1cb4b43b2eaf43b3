#include "jobs/job_commands.hpp"

#include "common/json_write.hpp"
#include "jobs/answer_key.hpp"
#include "jobs/job_files.hpp"
#include "jobs/job_summary.hpp"
#include "jobs/job_walk.hpp"
#include "common/json_write.hpp"
#include "common/files.hpp"
#include "jobs/stored_pages.hpp"
#include "common/utf8.hpp"

namespace kavrin::jobs {

namespace {


const std::string kNull = "null";

std::string summary_reply(const JobStore& store, const JobMeta& meta) {
    JobSummary summary = JobSummary::from_meta(meta);
    attach_key_info(store, summary);
    return summary.to_json();
}

}  // namespace

std::string list_jobs(const JobStore& store) {
    std::vector<JobSummary> summaries;
    JobWalk walk(store);
    while (auto summary = list_job_summaries(store, walk)) summaries.push_back(std::move(*summary));
    sort_job_summaries(summaries);
    std::string out;
    json::write_list(out, summaries, [](std::string& o, const JobSummary& s) { s.serialize(o); });
    return out;
}

Result<std::string> open_job(const JobStore& store, std::string_view id, std::ostream& diagnostics) {
    auto meta = store.load(id);
    if (!meta) return meta.error();
    auto dir = store.job_dir(id);
    if (!dir) return dir.error();
    std::vector<std::uint64_t> numbers;
    for (const auto& entry : meta->pages) numbers.push_back(entry.first);
    const std::vector<StoredPage> pages = load_stored_pages(*dir, numbers, id, diagnostics);

    JobSummary summary = JobSummary::from_meta(*meta);
    attach_key_info(store, summary);
    std::string out;
    {
        json::ObjectWriter object(out);
        summary.serialize(object.key("job"));
        json::write_list(object.key("pages"), pages, [](std::string& o, const StoredPage& p) { p.serialize(o); });
    }
    return out;
}

Result<std::string> rename_job(JobStore& store, std::string_view id, std::string_view name) {
    const std::string_view trimmed = trim_unicode_white_space(name);
    if (trimmed.empty()) return Error(std::string(kEmptyJobName));
    const std::string kept = take_chars(trimmed, kMaxJobNameChars);
    auto meta = store.update(id, [&](JobMeta& changed) { changed.name = kept; });
    if (!meta) return meta.error();
    return summary_reply(store, *meta);
}

Result<std::string> delete_job(JobStore& store, const std::atomic<bool>& scanning, std::string_view id) {
    if (scanning.load()) return Error(std::string(kJobDeleteWhileScanning));
    if (auto deleted = store.delete_job(id); !deleted) return deleted.error();
    return kNull;
}

Result<std::string> delete_pages(JobStore& store, const std::atomic<bool>& scanning, std::string_view id,
                                 const std::vector<std::uint64_t>& pages) {
    if (scanning.load()) return Error(std::string(kPageDeleteWhileScanning));
    auto dir = store.job_dir(id);
    if (!dir) return dir.error();
    auto meta = store.update(id, [&](JobMeta& changed) {
        for (const std::uint64_t number : pages) {
            if (changed.pages.erase(number) == 0) continue;
            for (const std::string& name : {page_record_name(number), page_image_name(number),
                                            control_image_name(number)}) {
                std::error_code ignored;  // a file that cannot be deleted is passed over
                std::filesystem::remove(*dir / name, ignored);
            }
        }
    });
    if (!meta) return meta.error();
    return summary_reply(store, *meta);
}

Status check_page_location(const JobStore& store, std::string_view id, std::string_view image) {
    auto dir = store.job_dir(id);
    if (!dir) return dir.error();
    if (!path_inside(*dir, std::filesystem::path(image))) return Error(std::string(kBadImagePath));
    return ok_status();
}

Result<std::string> save_page(JobStore& store, const StoredPage& page) {
    if (auto checked = check_page_location(store, page.result.session, page.result.image); !checked)
        return checked.error();
    if (auto stored = store.store_page(page.result.session, page); !stored) return stored.error();
    return kNull;
}

Result<std::string> get_key(const JobStore& store, std::string_view id) {
    auto key = read_key(store, id);
    if (!key) return key.error();
    if (!key->has_value()) return kNull;
    std::string out;
    json::write_compact_by_name(out, **key);
    return out;
}

Result<std::string> save_key(const JobStore& store, std::string_view id, const json::Value& key) {
    if (auto meta = store.load(id); !meta) return meta.error();
    if (auto written = write_key(store, id, key); !written) return written.error();
    return kNull;
}

}  // namespace kavrin::jobs

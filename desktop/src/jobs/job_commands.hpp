#pragma once
// The bodies of the job commands, with their arguments already read. Each
// returns the reply as compact JSON text ("null" for commands that reply
// nothing) or the error whose outermost message is the reply's text.

#include <atomic>
#include <cstdint>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "common/json.hpp"
#include "jobs/job_store.hpp"
#include "jobs/page_record.hpp"

namespace kavrin::jobs {

inline constexpr std::string_view kEmptyJobName = "İşlem adı boş olamaz";
inline constexpr std::string_view kJobDeleteWhileScanning = "Tarama sürerken işlem silinemez.";
inline constexpr std::string_view kPageDeleteWhileScanning = "Tarama sürerken kağıt silinemez.";
inline constexpr std::string_view kBadImagePath = "Geçersiz dosya yolu.";

// `list_jobs`: the summaries of every listed job, newest change first. Never fails.
std::string list_jobs(const JobStore& store);

// `open_job`: {"job": summary, "pages": stored pages in page order}. Page
// files that do not parse are reported on `diagnostics` and left out.
Result<std::string> open_job(const JobStore& store, std::string_view id, std::ostream& diagnostics = std::cerr);

// `rename_job`: the job's summary after the rename.
Result<std::string> rename_job(JobStore& store, std::string_view id, std::string_view name);

// `delete_job`: null; refused while a session runs.
Result<std::string> delete_job(JobStore& store, const std::atomic<bool>& scanning, std::string_view id);

// `delete_pages`: the job's summary afterwards; refused while a session runs.
Result<std::string> delete_pages(JobStore& store, const std::atomic<bool>& scanning, std::string_view id,
                                 const std::vector<std::uint64_t>& pages);

// Checks a page's job id and that its image path lies in that job's folder.
Status check_page_location(const JobStore& store, std::string_view id, std::string_view image);

// `save_page`: null; the record stored as it came, its corrections included.
Result<std::string> save_page(JobStore& store, const StoredPage& page);

// `get_key`: the stored answer key, or null.
Result<std::string> get_key(const JobStore& store, std::string_view id);

// `save_key`: null; the job must exist.
Result<std::string> save_key(const JobStore& store, std::string_view id, const json::Value& key);

}  // namespace kavrin::jobs

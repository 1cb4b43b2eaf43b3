#pragma once
// The page handler of a session. Each page arrives as the bytes of one
// encoded image with its running number in the session; it is written into
// the job folder unchanged, read, stored with its record and announced with
// `scan-page`, in that order, before the next page is taken. No page ever
// stops a session: a page that cannot be written or read is still recorded,
// counted and announced.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "forms/form_registry.hpp"
#include "jobs/job_store.hpp"
#include "shell/host.hpp"

namespace kavrin::sessions {

inline constexpr std::string_view kScanPageEvent = "scan-page";

struct PageContext {
    std::shared_ptr<shell::AppHandle> app;
    forms::FormRegistryHandle forms;
    std::string job_id;
    std::filesystem::path job_folder;
    jobs::JobStoreHandle jobs;
    // Pages handled in the session; the session thread reads it at its end.
    std::atomic<std::uint32_t>& page_count;
    std::optional<std::string> form;
    std::uint64_t page_offset = 0;

    // `index` counts the session's pages from 1; the page is numbered
    // page_offset + index.
    void handle_page(std::uint64_t index, std::string_view bytes) const;
};

}  // namespace kavrin::sessions

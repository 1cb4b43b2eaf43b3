#pragma once
// The page handler of a session. Each page arrives as the bytes of one
// encoded image with its running number in the session; it is written into
// the job folder unchanged, read, stored with its record and announced with
// `scan-page`, in that order, before the next page is taken. A page that
// cannot be read is still recorded, counted and announced. A page that cannot
// be stored (its image or its record could not be written: a full disk, a
// folder gone) is not counted and ends the session with the failure: the
// pages after it would fail alike, and a scanner would go on feeding sheets
// whose images are lost.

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
// The session's error when a page's record could not be stored: "Sayfa kaydedilemedi: {cause}".
inline constexpr std::string_view kPageNotStored = "Sayfa kaydedilemedi: ";

struct PageContext {
    std::shared_ptr<shell::AppHandle> app;
    forms::FormRegistryHandle forms;
    std::string job_id;
    std::filesystem::path job_folder;
    jobs::JobStoreHandle jobs;
    // Pages stored in the session; the session thread reads it at its end.
    std::atomic<std::uint32_t>& page_count;
    std::optional<std::string> form;
    std::uint64_t page_offset = 0;

    // `index` counts the session's pages from 1; the page is numbered
    // page_offset + index. The error that ends the session when the page
    // could not be stored. An image that could not be written whole is
    // removed and the page is announced with its error; an image whose
    // record could not be stored stays, and the next start takes it in.
    Status handle_page(std::uint64_t index, std::string_view bytes) const;
};

}  // namespace kavrin::sessions

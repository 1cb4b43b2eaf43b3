#pragma once
// A page read in memory and its image files as the job store writes them.
// The sessions, the re-reading and the recovery read pages in memory only;
// the job store alone writes a page's files (its image, review image and
// record) and removes them.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "jobs/durable_writes.hpp"
#include "jobs/page_record.hpp"

namespace kavrin::jobs {

// A page read in memory, before any of its files is written.
struct PageInMemory {
    PageInMemory() = default;
    // A page with nothing of its own to write (not read, or read by a stand-in).
    PageInMemory(PageResult read_result) : result(std::move(read_result)) {}

    // `image` names the page image; `control` is none until the review image is written.
    PageResult result;
    // The turned page as JPEG, to replace the page image; none when the page
    // was read upright or its encoding failed (the upright image then stays).
    std::optional<std::string> turned_jpeg;
    // The review image; none when the page was not read or its encoding failed.
    std::optional<std::string> review_jpeg;
};

// The image files of one page, written together with those of other pages.
struct PageImages {
    PageInMemory* read = nullptr;
    // The page image's bytes; none: the image on disk stays as it is.
    std::optional<std::string_view> image;
    // The page image's and the review image's bytes already written ahead
    // (JobStore::write_ahead), which then only wait to be flushed and named;
    // each takes the place of the bytes above.
    PendingFile* image_written = nullptr;
    PendingFile* review_written = nullptr;
    // The page's record as JobStore::store_new_pages stored it (record_json),
    // for the page's event: empty until then.
    std::string record = {};
};

}  // namespace kavrin::jobs

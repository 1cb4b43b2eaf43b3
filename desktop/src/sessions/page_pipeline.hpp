#pragma once
// The page pipeline of a session. Each page arrives as the bytes of one
// encoded image; several pages are read at once on worker threads (decoded,
// turned if fed upside down, identified, read, their review images encoded),
// while one storing thread takes the pages strictly in the order they came
// and, for each in turn, has the job store write its image and review image
// into the job folder, store its record and announces it with `scan-page`
// (the pages read meanwhile are stored together: their image files, flushed
// side by side, then their records and their entries in `islem.json` in one
// change, then their events). So page numbers, records, `islem.json` and
// events follow the pages' order exactly as if one page were handled at a
// time, and a page is on stable storage with its record before the page
// hears of it.
//
// A page that cannot be read is still recorded, counted and announced. A
// page that cannot be stored (its image or its record could not be written: a
// full disk, a folder gone) is not counted and ends the session with the
// failure: every page after it is dropped unwritten, as those would fail
// alike, and a scanner would go on feeding sheets whose images are lost.
//
// A page may come with a preparation that a worker runs before reading it
// (decoding a PDF page's scan, its blank test) and that may drop the page:
// a dropped page takes no number, and the pages after it are numbered as if
// it had never been handed over.
//
// Memory stays bounded: the pipeline holds at most a few pages per worker,
// and handing over a page waits while it is full. No file of a page takes
// its name before every page ahead of it is stored: the worker that read a
// page writes its image and review image ahead to temporary files (the
// writing is shared among the workers), which the storing flushes and names
// in turn, and removes with a page that is not stored.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/error.hpp"
#include "common/image.hpp"
#include "forms/form_registry.hpp"
#include "jobs/job_store.hpp"
#include "sessions/page_reading.hpp"
#include "sessions/session_events.hpp"

namespace kavrin::sessions {

// The session's error when a page's record could not be stored: "Sayfa kaydedilemedi: {cause}".
inline constexpr std::string_view kPageNotStored = "Sayfa kaydedilemedi: ";

// Pages the pipeline holds per worker (waiting, being read, or read and
// waiting for the pages ahead of them), besides those being stored: enough
// that a worker finds its next page ready while a slow page ahead holds up
// the storing. Pages being stored hold their encoded and review images only.
inline constexpr std::size_t kPagesHeldPerWorker = 2;

// Where a session's pages go and how they are read.
struct PageTarget {
    SessionEventsHandle events;
    forms::FormRegistryHandle forms;
    jobs::JobStoreHandle store;
    std::string job_id;
    std::filesystem::path job_folder;
    std::optional<std::string> form;  // none: every page is identified
    // `index` counts the session's pages from 1; the page is numbered page_offset + index.
    std::uint64_t page_offset = 0;
};

// Starts one of the pipeline's threads. Throws std::system_error when no
// thread can be started (memory or the process's thread limit ran out).
using ThreadStarter = std::function<std::thread(std::function<void()> body)>;

// Run by a worker before a page is read: may replace the page's bytes and
// give its pixels; false drops the page (it is neither stored nor counted).
// Must not throw.
using PagePreparation = std::function<bool(std::string& bytes, std::optional<RgbImage>& decoded)>;

class PagePipeline {
public:
    // Up to `workers` read pages side by side: as many as can be started, at
    // least one (fewer when the process is short of threads). `cancel`, when
    // given, is looked at before each page is stored: once it is set, that
    // page and every later one are dropped (an import; its files stay where
    // they are). Without it every page handed over is stored (a scan: the
    // scanner's client watches the flag, and a sheet it has taken is kept).
    // Throws std::system_error when its storing thread and one worker cannot
    // be started (none of them is left running then). `start_thread` starts them; none: std::thread.
    PagePipeline(PageTarget target, unsigned workers, const std::atomic<bool>* cancel,
                 const ThreadStarter& start_thread = {});
    // Stores what is still held, as finish().
    ~PagePipeline();
    PagePipeline(const PagePipeline&) = delete;
    PagePipeline& operator=(const PagePipeline&) = delete;

    // Hands over the next page: its encoded bytes, as they are to be stored,
    // and its pixels when the caller has already decoded those same bytes,
    // or a preparation that a worker runs first. `index` counts the pages
    // handed over from 1; a page is numbered page_offset + index less the
    // pages dropped by their preparation before it. Waits while the pipeline
    // is full. The error of the page that could not be stored once one could
    // not; the page is then dropped.
    Status add(std::uint64_t index, std::string bytes, std::optional<RgbImage> decoded = std::nullopt,
               PagePreparation prepare = {});

    // Waits until every page handed over is stored (or dropped after a
    // failure or a cancellation) and the threads have ended. The error of the
    // page that could not be stored, if one could not.
    Status finish();

    // Pages stored so far.
    std::uint32_t stored() const { return stored_.load(); }
    // Pages handed over that are done with, from the first in order: stored,
    // or dropped by their preparation. Those after a page that could not be
    // stored or was dropped by a cancellation are not.
    std::uint64_t settled() const { return settled_.load(); }
    // Whether pages were dropped because the cancel flag was set.
    bool cancelled() const;

private:
    struct Page;
    using PageHandle = std::shared_ptr<Page>;

    // Where the page numbered page_offset + `index` goes.
    PagePlace page_place(std::uint64_t index) const;
    void read_pages();
    // Writes the page's image and review image ahead (JobStore::write_ahead).
    void write_ahead(Page& page, const PageInMemory& read, const PagePlace& place) const;
    void store_pages();
    // Stores the pages of `batch`, the pages read in a row from the front,
    // until one cannot be stored or the cancel flag is set: their image files
    // together, then their records and briefs in one go (all through the job
    // store, and all on stable storage), then their events in order. How
    // many were stored.
    std::size_t store_batch(const std::vector<PageHandle>& batch);
    void stop(std::optional<Error> failure, bool cancelled);

    const PageTarget target_;
    const std::atomic<bool>* const cancel_;
    std::size_t capacity_ = 0;  // set once the workers are started

    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::deque<PageHandle> pages_;  // in the order handed over; the front is stored next
    bool closing_ = false;          // no page comes any more
    bool stopped_ = false;          // a failure or a cancellation: nothing more is read or stored
    bool cancelled_ = false;
    std::optional<Error> failure_;
    std::atomic<std::uint32_t> stored_{0};
    std::atomic<std::uint64_t> settled_{0};
    std::uint64_t dropped_ = 0;  // pages dropped by their preparation; only the storing thread

    std::vector<std::thread> workers_;
    std::thread storer_;
};

// The number of workers a session's pipeline uses unless told otherwise:
// one per processor the program may use (usable_cpus.hpp).
unsigned default_page_workers();

}  // namespace kavrin::sessions

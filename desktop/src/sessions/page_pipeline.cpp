#include "sessions/page_pipeline.hpp"

#include <algorithm>
#include <exception>
#include <system_error>
#include <utility>

#include "common/usable_cpus.hpp"
#include "jobs/job_files.hpp"
#include "sessions/page_reading.hpp"

namespace kavrin::sessions {

// One page on its way: what was handed over, then what a worker read.
struct PagePipeline::Page {
    std::uint64_t index = 0;
    std::string bytes;
    std::optional<RgbImage> decoded;
    PagePreparation prepare;
    bool taken = false;                 // a worker reads it
    bool dropped = false;               // by its preparation; `read` is set and empty
    std::optional<PageInMemory> read;  // set once read
    // Its image and review image, written ahead by the worker that read it.
    std::optional<jobs::PendingFile> image_written;
    std::optional<jobs::PendingFile> review_written;
};

unsigned default_page_workers() { return usable_cpus(); }

namespace {

// The bytes go to disk as they came, whatever format they hold (the reading
// decodes them by content), unless the page was turned: then the turned picture.
std::string_view page_image_bytes(const std::string& handed, const PageInMemory& read) {
    return read.turned_jpeg ? std::string_view(*read.turned_jpeg) : std::string_view(handed);
}

}  // namespace

PagePipeline::PagePipeline(PageTarget target, unsigned workers, const std::atomic<bool>* cancel,
                           const ThreadStarter& start_thread)
    : target_(std::move(target)), cancel_(cancel) {
    const auto start = [&start_thread](std::function<void()> body) {
        return start_thread ? start_thread(std::move(body)) : std::thread(std::move(body));
    };
    const unsigned wanted = std::max(1u, workers);
    workers_.reserve(wanted);  // a started thread is never lost to a failed push_back
    try {
        storer_ = start([this] { store_pages(); });
        workers_.push_back(start([this] { read_pages(); }));
    } catch (...) {
        // The threads already started end at once; none may outlive the pipeline.
        stop(std::nullopt, false);
        if (storer_.joinable()) storer_.join();
        for (std::thread& worker : workers_) worker.join();
        throw;
    }
    // A process short of threads (its limit, or memory for their stacks)
    // reads with the workers it could start: slower, but every page is read.
    try {
        while (workers_.size() < wanted) workers_.push_back(start([this] { read_pages(); }));
    } catch (const std::system_error&) {
    }
    // Held pages follow the workers that read them, not those asked for.
    capacity_ = kPagesHeldPerWorker * workers_.size();
}

PagePipeline::~PagePipeline() { (void)finish(); }

bool PagePipeline::cancelled() const {
    std::lock_guard guard(lock_);
    return cancelled_;
}

Status PagePipeline::add(std::uint64_t index, std::string bytes, std::optional<RgbImage> decoded,
                         PagePreparation prepare) {
    std::unique_lock guard(lock_);
    changed_.wait(guard, [this] { return stopped_ || pages_.size() < capacity_; });
    if (failure_) return *failure_;
    if (stopped_) return ok_status();  // cancelled: the session sees its flag itself
    auto page = std::make_shared<Page>();
    page->index = index;
    page->bytes = std::move(bytes);
    page->decoded = std::move(decoded);
    page->prepare = std::move(prepare);
    pages_.push_back(std::move(page));
    changed_.notify_all();
    return ok_status();
}

Status PagePipeline::finish() {
    {
        std::lock_guard guard(lock_);
        closing_ = true;
        changed_.notify_all();
    }
    if (storer_.joinable()) storer_.join();
    for (std::thread& worker : workers_)
        if (worker.joinable()) worker.join();
    std::lock_guard guard(lock_);
    if (failure_) return *failure_;
    return ok_status();
}

void PagePipeline::stop(std::optional<Error> failure, bool cancelled) {
    std::lock_guard guard(lock_);
    stopped_ = true;
    cancelled_ = cancelled_ || cancelled;
    if (failure && !failure_) failure_ = std::move(failure);
    // A worker still reading one of them holds it until it is done.
    pages_.clear();
    changed_.notify_all();
}

PagePlace PagePipeline::page_place(std::uint64_t index) const {
    const std::uint64_t page = target_.page_offset + index;
    return {target_.job_id, page, target_.job_folder / jobs::page_image_name(page)};
}

void PagePipeline::read_pages() {
    std::unique_lock guard(lock_);
    for (;;) {
        PageHandle page;
        changed_.wait(guard, [this, &page] {
            if (stopped_) return true;
            const auto waiting = std::find_if(pages_.begin(), pages_.end(), [](const PageHandle& p) { return !p->taken; });
            if (waiting != pages_.end()) page = *waiting;
            return page != nullptr || closing_;
        });
        if (!page) return;
        page->taken = true;
        guard.unlock();
        std::optional<RgbImage> decoded = std::move(page->decoded);
        const bool kept = !page->prepare || page->prepare(page->bytes, decoded);
        page->prepare = nullptr;  // what it holds goes now, not with the page
        // The number if no page ahead is dropped; the storing corrects it.
        const PagePlace place = page_place(page->index);
        std::optional<PageInMemory> read;
        if (kept) {
            read = read_page_in_memory(target_.forms, target_.form, page->bytes, std::move(decoded), place);
            write_ahead(*page, *read, place);
        }
        guard.lock();
        page->dropped = !kept;
        if (kept) page->read = std::move(read);
        else page->read.emplace();
        changed_.notify_all();
    }
}

void PagePipeline::write_ahead(Page& page, const PageInMemory& read, const PagePlace& place) const {
    // Under the page's tentative name: the storing names the files, and the
    // temporary files' names only need to be unique.
    try {
        page.image_written.emplace(target_.store->write_ahead(place.image, page_image_bytes(page.bytes, read)));
        if (read.review_jpeg)
            page.review_written.emplace(
                target_.store->write_ahead(jobs::review_image_path(place.image, place.page), *read.review_jpeg));
    } catch (const std::exception&) {
        // Memory ran out for a name: the storing writes the bytes itself.
        page.image_written.reset();
        page.review_written.reset();
    }
}

void PagePipeline::store_pages() {
    std::unique_lock guard(lock_);
    for (;;) {
        changed_.wait(guard, [this] {
            return stopped_ || (!pages_.empty() && pages_.front()->read) || (closing_ && pages_.empty());
        });
        if (stopped_ || pages_.empty()) return;
        // Every page read in a row from the front, stored in one go. They
        // leave the queue first: while their files wait for the disk, the
        // queue takes as many new pages and the workers read on.
        std::vector<PageHandle> batch;
        while (!pages_.empty() && pages_.front()->read) {
            batch.push_back(std::move(pages_.front()));
            pages_.pop_front();
        }
        changed_.notify_all();
        guard.unlock();
        // Short of the whole batch only after a failure or a cancellation, which stopped the pipeline.
        (void)store_batch(batch);
        guard.lock();
        if (stopped_) return;
    }
}

std::size_t PagePipeline::store_batch(const std::vector<PageHandle>& batch) {
    // The pages in turn, until the cancel flag is set. A dropped page is
    // passed over, and its place goes to the pages after it.
    std::vector<jobs::PageImages> images;
    std::vector<std::size_t> image_positions;  // where each page of `images` is in `batch`
    bool cancelled = false;
    std::size_t passed = 0;  // pages of `batch` handled before the loop ended
    for (; passed < batch.size(); ++passed) {
        const PageHandle& page = batch[passed];
        if (page->dropped) {
            ++dropped_;
            continue;
        }
        if (cancel_ && cancel_->load()) {
            cancelled = true;
            break;
        }
        PageInMemory& read = *page->read;
        const PagePlace place = page_place(page->index - dropped_);
        read.result.page = place.page;
        read.result.image = place.image.string();
        jobs::PageImages files{&read, page_image_bytes(page->bytes, read)};
        if (page->image_written) files.image_written = &*page->image_written;
        if (page->review_written) files.review_written = &*page->review_written;
        images.push_back(files);
        image_positions.push_back(passed);
    }

    // Their files together, then their briefs in one change: every file of a
    // page is on stable storage before the page hears of it.
    jobs::JobStore::NewPagesStored stored;
    try {
        if (!images.empty()) stored = target_.store->store_new_pages(target_.job_id, images);
    } catch (const std::exception& thrown) {
        stored = {0, Error(thrown.what()), false};
    }
    std::optional<jobs::PageResult> unwritten;
    std::optional<Error> failure;
    if (stored.error) {
        if (stored.image_failed) {
            const jobs::PageResult& failed = images[stored.count].read->result;
            unwritten = page_result({target_.job_id, failed.page, failed.image});
            unwritten->form_confident = false;
            unwritten->error = std::string(kImageNotSaved) + stored.error->chain().back();
            failure = Error(*unwritten->error);
        } else {
            // The failed page's image stays for the next start to take in;
            // nothing of the pages after it reached the disk.
            failure = Error(std::string(kPageNotStored) + stored.error->message());
        }
        cancelled = false;
        if (stored.count < images.size()) passed = image_positions[stored.count];
    }
    for (std::size_t i = 0; i < stored.count; ++i) {
        stored_.fetch_add(1);
        target_.events->page_stored_with_record(images[i].read->result, std::move(images[i].record));
    }
    settled_.fetch_add(passed);
    // A page whose image could not be written is announced with its error, in its place.
    if (unwritten) target_.events->page_stored(*unwritten);
    if (failure || cancelled) stop(std::move(failure), cancelled);
    return passed;
}

}  // namespace kavrin::sessions

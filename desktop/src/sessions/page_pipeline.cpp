#include "sessions/page_pipeline.hpp"

#include <algorithm>
#include <exception>
#include <utility>

#include "common/atomic_file.hpp"
#include "jobs/job_files.hpp"
#include "sessions/read_page.hpp"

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
};

unsigned default_page_workers() { return std::max(1u, std::thread::hardware_concurrency()); }

PagePipeline::PagePipeline(PageTarget target, unsigned workers, const std::atomic<bool>* cancel,
                           const ThreadStarter& start_thread)
    : target_(std::move(target)), cancel_(cancel), capacity_(kPagesHeldPerWorker * std::max(1u, workers)) {
    const auto start = [&start_thread](std::function<void()> body) {
        return start_thread ? start_thread(std::move(body)) : std::thread(std::move(body));
    };
    try {
        storer_ = start([this] { store_pages(); });
        for (unsigned i = 0; i < std::max(1u, workers); ++i) workers_.push_back(start([this] { read_pages(); }));
    } catch (...) {
        // The threads already started end at once; none may outlive the pipeline.
        stop(std::nullopt, false);
        if (storer_.joinable()) storer_.join();
        for (std::thread& worker : workers_) worker.join();
        throw;
    }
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
        if (kept) read = read_page_in_memory(target_.forms, target_.form, page->bytes, std::move(decoded), place);
        guard.lock();
        page->dropped = !kept;
        if (kept) page->read = std::move(read);
        else page->read.emplace();
        changed_.notify_all();
    }
}

void PagePipeline::store_pages() {
    std::unique_lock guard(lock_);
    for (;;) {
        changed_.wait(guard, [this] {
            return stopped_ || (!pages_.empty() && pages_.front()->read) || (closing_ && pages_.empty());
        });
        if (stopped_ || pages_.empty()) return;
        // Every page read in a row from the front, stored in one go.
        std::vector<PageHandle> batch;
        for (const PageHandle& page : pages_) {
            if (!page->read) break;
            batch.push_back(page);
        }
        guard.unlock();
        const std::size_t done = store_batch(batch);
        guard.lock();
        if (stopped_) return;
        pages_.erase(pages_.begin(), pages_.begin() + static_cast<std::ptrdiff_t>(done));
        changed_.notify_all();
    }
}

std::size_t PagePipeline::store_batch(const std::vector<PageHandle>& batch) {
    // The files of each page in turn, until the cancel flag is set or an
    // image cannot be written. A dropped page is passed over, and its place
    // goes to the pages after it.
    std::vector<jobs::StoredPage> records;
    std::vector<std::size_t> record_positions;  // where each record's page is in `batch`
    std::optional<jobs::PageResult> unwritten;
    std::optional<Error> failure;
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
        if (Status written = write_page_image(*page); !written) {
            unwritten = page_result({target_.job_id, read.result.page, read.result.image});
            unwritten->form_confident = false;
            unwritten->error = std::string(kImageNotSaved) + written.error().chain().back();
            failure = Error(*unwritten->error);
            break;
        }
        write_review_image(read);
        records.push_back(jobs::StoredPage{read.result, {}});
        record_positions.push_back(passed);
    }

    // Their records and briefs together; the records are on disk before the
    // page hears of them.
    jobs::JobStore::PagesStored stored{0, std::nullopt};
    try {
        if (!records.empty()) stored = target_.store->store_pages(target_.job_id, records);
    } catch (const std::exception& thrown) {
        stored = {0, Error(thrown.what())};
    }
    if (stored.error) {
        failure = Error(std::string(kPageNotStored) + stored.error->message());
        unwritten.reset();
        // The pages after the one that could not be stored are not stored
        // either: none of their files stays. The failed page's image stays
        // for the next start to take in.
        for (std::size_t i = stored.count + 1; i < records.size(); ++i) remove_page_files(records[i].result);
        if (stored.count < record_positions.size()) passed = record_positions[stored.count];
    }
    for (std::size_t i = 0; i < stored.count; ++i) {
        stored_.fetch_add(1);
        target_.events->emit(kScanPageEvent, records[i].result.to_json());
    }
    settled_.fetch_add(passed);
    // A page whose image could not be written is announced with its error, in its place.
    if (unwritten) target_.events->emit(kScanPageEvent, unwritten->to_json());
    if (failure || cancelled) stop(std::move(failure), cancelled);
    return passed;
}

Status PagePipeline::write_page_image(const Page& page) {
    const PageInMemory& read = *page.read;
    // The bytes go to disk as they came, whatever format they hold (the
    // reading decodes them by content), unless the page was turned: then the
    // turned picture. Whole or not at all, so that a page image on disk is
    // always one the next start can take in.
    const std::string_view bytes = read.turned_jpeg ? std::string_view(*read.turned_jpeg) : page.bytes;
    return write_file_whole(read.result.image, bytes);
}

void PagePipeline::remove_page_files(const jobs::PageResult& result) {
    std::error_code ignored;
    const std::filesystem::path image(result.image);
    std::filesystem::remove(image, ignored);
    std::filesystem::remove(review_image_path(image, result.page), ignored);
    std::filesystem::remove(image.parent_path() / jobs::page_record_name(result.page), ignored);
}

}  // namespace kavrin::sessions

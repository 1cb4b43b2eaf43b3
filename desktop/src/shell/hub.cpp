/*
 * Routes replies and events to registered sinks under one mutex. send_to reaches one sink,
 * broadcast reaches every page, and events are held until start_serving. Each delivering method
 * delivers under the lock and increments releasing_. It then drops its strong references after
 * unlocking, and done_releasing wakes close. close empties the sinks and held events, then waits
 * until releasing_ is zero, so no thread still holds a sink when it returns.
 */
#include "shell/hub.hpp"

namespace kavrin::shell {

Hub::SinkId Hub::attach_page(std::weak_ptr<Sink> page) {
    std::lock_guard guard(lock_);
    const SinkId id = next_id_++;
    // After close an id is still returned but nothing is registered, so later sends to it are
    // dropped.
    if (!closed_) sinks_[id] = Entry{std::move(page), nullptr};
    return id;
}

Hub::SinkId Hub::attach_waiting_call(std::shared_ptr<Sink> call) {
    std::lock_guard guard(lock_);
    const SinkId id = next_id_++;
    if (!closed_) sinks_[id] = Entry{{}, std::move(call)};
    return id;
}

void Hub::detach(SinkId id) {
    // Declared before the guard so that it is destroyed after the lock is released.
    Entry dropped;  // released after the lock
    std::lock_guard guard(lock_);
    if (auto found = sinks_.find(id); found != sinks_.end()) {
        dropped = std::move(found->second);
        sinks_.erase(found);
    }
}

void Hub::send_to(SinkId id, std::string message) {
    auto shared = std::make_shared<const std::string>(std::move(message));
    std::shared_ptr<Sink> sink;  // released after the lock: it may be the last owner
    {
        std::lock_guard guard(lock_);
        if (closed_) return;
        const auto found = sinks_.find(id);
        if (found == sinks_.end()) return;
        // A waiting call is removed on its first reply, so a second send_to with that id finds
        // nothing.
        if (found->second.waiting_call) {
            sink = std::move(found->second.waiting_call);
            sinks_.erase(found);
        } else {
            sink = found->second.page.lock();
        }
        if (!sink) return;
        sink->deliver(shared);
        // The count rises while the lock is still held. close waits under the same lock, so it
        // cannot return between this delivery and the release below.
        ++releasing_;
    }
    sink.reset();
    done_releasing();
}

void Hub::broadcast(std::string message) {
    auto shared = std::make_shared<const std::string>(std::move(message));
    std::vector<std::shared_ptr<Sink>> pages;  // released after the lock
    {
        std::lock_guard guard(lock_);
        if (closed_) return;
        if (!serving_) {
            held_.push_back(std::move(shared));
            return;
        }
        broadcast_locked(shared, pages);
        ++releasing_;
    }
    pages.clear();
    done_releasing();
}

void Hub::done_releasing() {
    {
        std::lock_guard guard(lock_);
        --releasing_;
    }
    released_.notify_all();
}

void Hub::broadcast_locked(const Message& message, std::vector<std::shared_ptr<Sink>>& pages) {
    for (auto& [id, entry] : sinks_)
        if (!entry.waiting_call)
            if (auto sink = entry.page.lock()) {
                sink->deliver(message);
                pages.push_back(std::move(sink));
            }
}

void Hub::start_serving() {
    std::vector<std::shared_ptr<Sink>> pages;  // released after the lock
    {
        std::lock_guard guard(lock_);
        if (serving_ || closed_) return;
        serving_ = true;
        for (const Message& message : held_) broadcast_locked(message, pages);
        held_.clear();
        ++releasing_;
    }
    pages.clear();
    done_releasing();
}

void Hub::close() {
    std::map<SinkId, Entry> dropped;  // released after the lock
    std::unique_lock guard(lock_);
    closed_ = true;
    dropped.swap(sinks_);
    held_.clear();
    released_.wait(guard, [this] { return releasing_ == 0; });
}

std::size_t Hub::page_count() const {
    std::lock_guard guard(lock_);
    std::size_t count = 0;
    // Waiting calls are not counted; page entries whose socket is already gone still are.
    for (const auto& [id, entry] : sinks_) count += entry.waiting_call ? 0 : 1;
    return count;
}

}  // namespace kavrin::shell

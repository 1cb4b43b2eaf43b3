#pragma once
// Where replies and events leave the program. Every open page socket (and
// every POST call waiting for its reply) is registered here as a sink; a
// reply goes to the sink of its call, an event to every page socket. Events
// emitted before the setup hook has returned wait here until serving starts.
// Once closed (at shutdown), everything is dropped, so that a background
// thread of the program that answers or emits late touches nothing gone.

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kavrin::shell {

using Message = std::shared_ptr<const std::string>;

class Sink {
public:
    virtual ~Sink() = default;
    // Called with the hub's lock held: must only queue the message.
    virtual void deliver(Message message) = 0;
};

class Hub {
public:
    using SinkId = std::uint64_t;

    // A page socket: receives events and the replies to its calls; it lives
    // as long as its connection, so the hub only observes it.
    SinkId attach_page(std::weak_ptr<Sink> page);
    // A single call waiting for its one reply (a POST): the hub keeps it alive
    // until the reply has been handed over, or until the hub closes.
    SinkId attach_waiting_call(std::shared_ptr<Sink> call);
    void detach(SinkId id);

    void send_to(SinkId id, std::string message);
    void broadcast(std::string message);

    // Sends the events held back so far; later events go out at once.
    void start_serving();
    // Drops everything from now on; returns once no other thread still
    // holds a sink it took from the hub, so that the server may then end the
    // network loop that every sink's connection lives on.
    void close();

    std::size_t page_count() const;

private:
    struct Entry {
        std::weak_ptr<Sink> page;
        std::shared_ptr<Sink> waiting_call;
    };
    void broadcast_locked(const Message& message, std::vector<std::shared_ptr<Sink>>& pages);
    // Sinks taken under the lock are let go after it (one may be the last
    // owner of its connection); these count the threads doing so.
    void done_releasing();

    mutable std::mutex lock_;
    std::map<SinkId, Entry> sinks_;
    SinkId next_id_ = 1;
    bool serving_ = false;
    bool closed_ = false;
    std::vector<Message> held_;
    int releasing_ = 0;
    std::condition_variable released_;
};

}  // namespace kavrin::shell

#pragma once
// The program-wide budget of decoded pixels. Every image a decoder makes
// holds a share of it for as long as the image lives, and a decoder waits
// for room before it allocates: pages read at once wait for each other
// instead of all taking their memory together, however many threads read
// them (the workers of a session, commands on the blocking pool).
//
// Waiting shares are given in the order they asked: when room comes, a share
// that fits goes only if no share waiting longer fits too. The workers of a
// session ask in page order, and the storing takes the pages in that order:
// given at random, room could go to the later pages again and again while the
// session's next page waits, nothing is stored and the session goes quiet
// until every page after it is read. A share that fits while the longer
// waiting ones do not still goes at once, as before: a thread that holds a
// share and asks for a small second one is not held up behind a large one
// that waits for room it holds itself.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

namespace kavrin {

// Five A4 pages at 300 dpi (8.7 million pixels each) at once: their pixels
// (3 bytes each) and ink maps (1 byte) take 175 MB, so that an import of such
// pages on eight workers, with the encoded pages in flight, stays under 300
// MB (a sixth page would take it past). 200 dpi pages (3.9 Mpx) are read
// twelve at once, more than an 8-core machine's workers. A page larger
// than the budget (up to the decoders' cap) is read alone.
inline constexpr std::uint64_t kDecodedPixelBudget = 48'000'000;

// A share waits at most this long for room, then is given all the same: a
// thread that already holds a share and waits for a second one could
// otherwise wait for itself. Reading a page takes a few seconds, so an
// ordinary wait ends long before.
inline constexpr std::chrono::seconds kLongestBudgetWait{60};

class PixelBudget {
public:
    PixelBudget(std::uint64_t capacity, std::chrono::milliseconds longest_wait);

    // A share of `pixels`, given back when the last copy of the handle goes.
    // Waits while the shares held and this one together exceed the capacity;
    // one larger than the whole budget is given once nothing else is held.
    std::shared_ptr<const void> take(std::uint64_t pixels);

    // The pixels of the shares held now.
    std::uint64_t in_use() const;
    // The shares waiting for room now.
    std::size_t waiting() const;

private:
    struct Waiter {
        std::uint64_t ticket = 0;
        std::uint64_t pixels = 0;
    };
    struct State {
        mutable std::mutex lock;
        std::condition_variable room;
        std::uint64_t used = 0;
        std::uint64_t next_ticket = 0;
        std::deque<Waiter> waiters;  // in the order they asked
    };
    std::uint64_t capacity_;
    std::chrono::milliseconds longest_wait_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// The budget every image decoder takes its shares from.
PixelBudget& decoded_pixel_budget();

}  // namespace kavrin

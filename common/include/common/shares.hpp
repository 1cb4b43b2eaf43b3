#pragma once
// Work on many independent items shared out among a few threads: each thread
// takes one contiguous share, so that results kept per share and joined in
// share order keep the items' order.

#include <cstddef>
#include <functional>
#include <vector>

namespace kavrin {

struct Share {
    std::size_t begin = 0;
    std::size_t end = 0;  // one past the last item
    bool operator==(const Share&) const = default;
};

// `count` items in at most `threads` contiguous shares of nearly equal size,
// none of fewer than `min_items` items (one share whatever the count, empty
// when there is nothing); in item order.
std::vector<Share> split_into_shares(std::size_t count, std::size_t min_items, unsigned threads);

// Threads for shared work: one per processor the program may use (usable_cpus.hpp).
unsigned share_threads();

// Calls work(i) for every i below `shares`: share 0 on the calling thread,
// every other on a thread of its own, and returns when all have ended. An
// exception of a share is thrown here once every share has ended (the first
// share's first); the thread that cannot be started throws std::system_error
// after the shares already started have ended.
void run_shares(std::size_t shares, const std::function<void(std::size_t share)>& work);

// Calls work(i) for every i below `pieces` on up to `threads` threads, each
// free thread taking the next piece, and then(i) for every i in order, one at
// a time, as soon as piece i and every piece before it have been worked: what
// a piece makes can be handed on in order and let go meanwhile. A piece is
// taken only while fewer than `ahead` pieces wait for their `then`, so that
// what the waiting pieces hold stays bounded. An exception of work or then
// stops the taking of pieces and is thrown here once every thread has ended.
void run_pieces_in_order(std::size_t pieces, unsigned threads, std::size_t ahead,
                         const std::function<void(std::size_t piece)>& work,
                         const std::function<void(std::size_t piece)>& then);

}  // namespace kavrin

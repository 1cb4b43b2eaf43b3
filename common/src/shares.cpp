/*
 * Splits a count of items into contiguous ranges and runs work on them across threads. run_shares
 * runs one callback per share: share 0 on the calling thread, the rest on their own threads.
 * run_pieces_in_order builds on run_shares: threads work pieces in parallel but hand each finished
 * piece to a second callback strictly in order, and never take a piece too far ahead of the last
 * one handed on.
 */
#include "common/shares.hpp"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "common/usable_cpus.hpp"

namespace kavrin {

// Ranges differ in size by at most one and cover 0..count with no gap. For example, count 10,
// min_items 4 and threads 8 give most_by_size 10/4 = 2, so the ranges are [0,5) and [5,10);
// threads 0 still gives one share.
std::vector<Share> split_into_shares(std::size_t count, std::size_t min_items, unsigned threads) {
    if (count == 0) return {};
    const std::size_t most_by_size = std::max<std::size_t>(1, count / std::max<std::size_t>(1, min_items));
    const std::size_t shares = std::clamp<std::size_t>(std::min<std::size_t>(threads, most_by_size), 1, count);
    std::vector<Share> split;
    split.reserve(shares);
    for (std::size_t i = 0; i < shares; ++i) split.push_back({count * i / shares, count * (i + 1) / shares});
    return split;
}

unsigned share_threads() { return usable_cpus(); }

void run_shares(std::size_t shares, const std::function<void(std::size_t share)>& work) {
    // Each slot is written only by its own share, so no lock is needed. The lowest-numbered
    // failure is the one rethrown.
    std::vector<std::exception_ptr> failures(shares);
    const auto guarded = [&](std::size_t share) {
        try {
            work(share);
        } catch (...) {
            failures[share] = std::current_exception();
        }
    };
    {
        // Leaving this block destroys the jthreads, which joins them, so every share has ended
        // before failures are read.
        std::vector<std::jthread> helpers;
        helpers.reserve(shares);
        for (std::size_t share = 1; share < shares; ++share) helpers.emplace_back(guarded, share);
        if (shares > 0) guarded(0);
    }
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);
}

void run_pieces_in_order(std::size_t pieces, unsigned threads, std::size_t ahead,
                         const std::function<void(std::size_t piece)>& work,
                         const std::function<void(std::size_t piece)>& then) {
    std::mutex lock;
    std::condition_variable moved_on;
    // vector<bool> packs bits into shared words, so every read and write of it stays under the
    // lock.
    std::vector<bool> worked(pieces, false);
    std::size_t next_taken = 0;
    std::size_t next_handed_on = 0;
    bool handing_on = false;  // one thread runs `then`, for every piece that is ready in order
    bool failed = false;
    // A piece is taken only while next_taken < next_handed_on + window. With ahead 2, pieces 0 and
    // 1 may run while piece 2 waits for piece 0 to be handed on.
    const std::size_t window = std::max<std::size_t>(1, ahead);
    const std::size_t helpers = std::clamp<std::size_t>(threads, 1, std::max<std::size_t>(1, pieces));
    run_shares(helpers, [&](std::size_t) {
        try {
            for (;;) {
                std::size_t piece = 0;
                {
                    std::unique_lock guard(lock);
                    moved_on.wait(guard, [&] {
                        return failed || next_taken >= pieces || next_taken < next_handed_on + window;
                    });
                    if (failed || next_taken >= pieces) return;
                    piece = next_taken++;
                }
                work(piece);
                std::unique_lock guard(lock);
                worked[piece] = true;
                // The thread already handing on rechecks worked under the lock in its loop, so it
                // picks this piece up when its turn comes.
                if (handing_on) continue;
                handing_on = true;
                while (!failed && next_handed_on < pieces && worked[next_handed_on]) {
                    const std::size_t ready = next_handed_on;
                    guard.unlock();
                    then(ready);
                    guard.lock();
                    ++next_handed_on;
                    moved_on.notify_all();
                }
                handing_on = false;
            }
        } catch (...) {
            {
                const std::lock_guard guard(lock);
                failed = true;
            }
            moved_on.notify_all();
            throw;
        }
    });
}

}  // namespace kavrin

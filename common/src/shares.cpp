#include "common/shares.hpp"

#include <algorithm>
#include <exception>
#include <thread>

#include "common/usable_cpus.hpp"

namespace kavrin {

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
    std::vector<std::exception_ptr> failures(shares);
    const auto guarded = [&](std::size_t share) {
        try {
            work(share);
        } catch (...) {
            failures[share] = std::current_exception();
        }
    };
    {
        std::vector<std::jthread> helpers;
        helpers.reserve(shares);
        for (std::size_t share = 1; share < shares; ++share) helpers.emplace_back(guarded, share);
        if (shares > 0) guarded(0);
    }
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);
}

}  // namespace kavrin

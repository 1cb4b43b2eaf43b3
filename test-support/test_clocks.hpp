#pragma once
// The clocks of the tests. Wall clocks for what stamps records with the time
// (the job store's clock): one that stands still where the test sets it, one
// that moves a second forward at every reading. And the scanner clients'
// clock, whose waits are recorded and never waited.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "scanner/http_client.hpp"

namespace kavrin::test {

using WallClock = std::function<std::chrono::system_clock::time_point()>;

// Stands at `millis` (Unix milliseconds) until the test stores another time.
struct FixedWallClock {
    std::shared_ptr<std::atomic<std::int64_t>> millis =
        std::make_shared<std::atomic<std::int64_t>>(1741170420123);  // 2025-03-05 10:27:00.123 UTC
    WallClock clock() const {
        return [m = millis] { return std::chrono::system_clock::time_point(std::chrono::milliseconds(m->load())); };
    }
};

// Stands at `seconds` (Unix seconds) for ever.
inline WallClock wall_clock_at(std::int64_t seconds) {
    return [seconds] { return std::chrono::system_clock::time_point(std::chrono::seconds(seconds)); };
}

// Moves one second forward at every reading; `last` is the last time read
// (Unix seconds), the one before `first` until the first reading.
struct SteppingWallClock {
    explicit SteppingWallClock(std::int64_t first) : last(std::make_shared<std::int64_t>(first - 1)) {}
    std::shared_ptr<std::int64_t> last;
    WallClock clock() const {
        return [last = last] {
            ++*last;
            return std::chrono::system_clock::time_point(std::chrono::seconds(*last));
        };
    }
};

// The scanner clients' clock: records every wait and moves its own time
// forward by it.
class FakeClock final : public scanner::Clock {
public:
    time_point now() override { return now_; }
    void sleep_for(std::chrono::milliseconds duration) override {
        waits.push_back(duration);
        now_ += duration;
    }
    std::vector<std::chrono::milliseconds> waits;

private:
    time_point now_{};
};

}  // namespace kavrin::test

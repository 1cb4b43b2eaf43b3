/*
 * Supplies the Clock that the rest of the code uses: steady-clock time and real thread sleeps,
 * from one static instance that every caller of real_clock shares.
 */
#include <thread>

#include "scanner/http_client.hpp"

namespace kavrin::scanner {

namespace {

class SteadyClock final : public Clock {
public:
    time_point now() override { return std::chrono::steady_clock::now(); }
    void sleep_for(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
};

}  // namespace

Clock& real_clock() {
    static SteadyClock clock;
    return clock;
}

}  // namespace kavrin::scanner

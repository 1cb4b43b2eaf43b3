/*
 * Runs a callable, turning any exception it throws into a logged line and a false return. Also
 * gives the text of the exception being handled.
 */
#include "common/guarded.hpp"

#include <cstdio>
#include <exception>

namespace kavrin {

std::string current_exception_text() {
    // Rethrows the exception in flight, so it must be called only inside a catch block.
    try {
        throw;
    } catch (const std::exception& failure) {
        return failure.what();
    } catch (...) {
        return "unknown failure";
    }
}

bool run_guarded(std::string_view where, const std::function<void()>& body) noexcept {
    try {
        body();
        return true;
    } catch (const std::exception& failure) {
        // Only the kind of failure: its text may quote a command's arguments.
        std::fprintf(stderr, "kavrin: %.*s: unexpected failure dropped (%s)\n", static_cast<int>(where.size()),
                     where.data(), dynamic_cast<const std::bad_alloc*>(&failure) ? "out of memory" : "exception");
    } catch (...) {
        // Exceptions not derived from std::exception carry no kind that could be reported.
        std::fprintf(stderr, "kavrin: %.*s: unexpected failure dropped\n", static_cast<int>(where.size()), where.data());
    }
    return false;
}

}  // namespace kavrin

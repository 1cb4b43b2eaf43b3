// kavrin-helper: runs the foreign code that the program must be able to stop
// (scanner drivers, PDF rendering) on the program's behalf, one service per
// process, talking over the socket pair the program left at descriptor 3.
//
//   kavrin-helper sane
//   kavrin-helper render ADDRESS-SPACE-BYTES CPU-SECONDS

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>
#include <thread>

#include "channel.hpp"
#include "helper/helper_process.hpp"
#include "render_service.hpp"
#include "sane_service.hpp"

namespace {

// Ends the helper as soon as the program is gone, even while a driver or the
// renderer holds the main thread: nobody is left to take its answers.
void end_with_the_program() {
    std::thread([] {
        pollfd hang_up{kavrin::helper::kChannelDescriptor, POLLRDHUP, 0};
        while (::poll(&hang_up, 1, -1) < 0) {
        }
        ::_exit(0);
    }).detach();
}

// A whole decimal number, or none.
std::optional<std::uint64_t> number_argument(std::string_view text) {
    std::uint64_t value = 0;
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
    if (parsed.ec != std::errc() || parsed.ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

int main(int argc, char** argv) {
    ::signal(SIGPIPE, SIG_IGN);
    if (argc < 2) return 2;
    const std::string_view mode = argv[1];
    kavrin::helper::Channel channel(kavrin::helper::kChannelDescriptor);
    if (mode == "sane" && argc == 2) {
        end_with_the_program();
        return kavrin::helper::serve_sane(channel);
    }
    if (mode == "render" && argc == 4) {
        const auto bytes = number_argument(argv[2]);
        const auto seconds = number_argument(argv[3]);
        if (!bytes || !seconds) return 2;
        end_with_the_program();
        return kavrin::helper::serve_render(channel, {*bytes, *seconds});
    }
    return 2;
}

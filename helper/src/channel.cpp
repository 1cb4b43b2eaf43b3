/*
 * Carries whole framed messages over the blocking socket descriptor: send writes one message's
 * frame until all of it is out, and receive keeps unread bytes in pending_ and reads more only
 * while they hold no whole frame, so bytes past one frame stay for the next call.
 */
#include "channel.hpp"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include "helper/helper_process.hpp"

namespace kavrin::helper {

namespace {

// A request is small: a path, a device name or one option value.
constexpr std::size_t kMaxRequestBody = 1 << 20;

}  // namespace

bool Channel::send(const Message& message) {
    const std::string frame = frame_of(message);
    std::size_t sent = 0;
    while (sent < frame.size()) {
        const ssize_t n = ::send(descriptor_, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

std::optional<Message> Channel::receive() {
    for (;;) {
        // None from the decoder ends the channel; a zero frame_bytes means more bytes are needed
        // first.
        const std::optional<Decoded> decoded = decode_frame(pending_, kMaxRequestBody);
        if (!decoded) return std::nullopt;
        if (decoded->frame_bytes > 0) {
            Message message = std::move(decoded->message);
            pending_.erase(0, decoded->frame_bytes);
            return message;
        }
        char chunk[4096];
        const ssize_t n = ::recv(descriptor_, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        pending_.append(chunk, static_cast<std::size_t>(n));
    }
}

bool Channel::request_waiting() {
    // Buffered bytes count, even part of a frame.
    if (!pending_.empty()) return true;
    pollfd ready{descriptor_, POLLIN, 0};
    return ::poll(&ready, 1, 0) > 0;
}

}  // namespace kavrin::helper

#pragma once
// The helper's end of the socket pair: whole messages in and out, blocking.
// The program bounds every wait on its side, so the helper never needs to.

#include <optional>

#include "helper/messages.hpp"

namespace kavrin::helper {

class Channel {
public:
    explicit Channel(int descriptor) : descriptor_(descriptor) {}
    // False when the program is gone.
    bool send(const Message& message);
    // The next request, or none when the program closed its end or wrote
    // something that is no request.
    std::optional<Message> receive();
    // Whether a request is waiting, without waiting for one.
    bool request_waiting();

private:
    int descriptor_;
    std::string pending_;
};

}  // namespace kavrin::helper

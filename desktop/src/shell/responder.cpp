/*
 * Hands one reply per request to its Deliver callback. The shared Slot's atomic flag lets only the
 * first resolve or reject through, from any copy or thread.
 */
#include "shell/host.hpp"

#include <atomic>

namespace kavrin::shell {

struct Responder::Slot {
    Deliver deliver;
    std::atomic<bool> used{false};
};

Responder::Responder(Deliver deliver) : slot_(std::make_shared<Slot>()) { slot_->deliver = std::move(deliver); }

void Responder::resolve(std::string json_value) const {
    if (!slot_->used.exchange(true)) slot_->deliver(true, std::move(json_value));
}

void Responder::reject(std::string message) const {
    if (!slot_->used.exchange(true)) slot_->deliver(false, std::move(message));
}

}  // namespace kavrin::shell

#pragma once
// An application handle for the in-process session tests: it records every
// event, and lets a test act at the moment an event is emitted (on the
// session's own thread, before the session goes on).

#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "shell/host.hpp"

namespace kavrin::sessions::test {

struct Event {
    std::string name;
    std::string payload;
};

class FakeApp final : public shell::AppHandle {
public:
    const shell::AppConfig& config() const override { return config_; }
    void emit(std::string_view event, std::string payload_json) override {
        Event recorded{std::string(event), std::move(payload_json)};
        {
            std::lock_guard guard(lock_);
            events_.push_back(recorded);
        }
        if (on_emit) on_emit(recorded);
    }
    void allow_asset_folder(const std::filesystem::path&) override {}
    void restart() override {}

    std::vector<Event> events() const {
        std::lock_guard guard(lock_);
        return events_;
    }
    std::vector<Event> events_named(std::string_view name) const {
        std::vector<Event> out;
        for (const Event& event : events())
            if (event.name == name) out.push_back(event);
        return out;
    }

    std::function<void(const Event&)> on_emit;

private:
    shell::AppConfig config_;
    mutable std::mutex lock_;
    std::vector<Event> events_;
};

}  // namespace kavrin::sessions::test

#pragma once
// The program's application handle without a window: it records every event
// and every folder given to the page, lets a test act at the moment an event
// is emitted (on the emitting thread, before it goes on), and can refuse its
// configuration.

#include <filesystem>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "shell/host.hpp"

namespace kavrin::test {

struct Event {
    std::string name;
    std::string payload;
};

class FakeApp final : public shell::AppHandle {
public:
    explicit FakeApp(std::filesystem::path data_dir = {}) {
        config_.product_name = "kavrin";
        config_.identifier = "com.tellan.kavrin";
        config_.version = "0.9.5";
        config_.data_dir = std::move(data_dir);
    }
    const shell::AppConfig& config() const override {
        if (throw_on_config) throw std::runtime_error(throw_on_config_text);
        return config_;
    }
    void emit(std::string_view event, std::string payload_json) override {
        Event recorded{std::string(event), std::move(payload_json)};
        {
            std::lock_guard guard(lock_);
            events_.push_back(recorded);
        }
        if (on_emit) on_emit(recorded);
    }
    void allow_asset_folder(const std::filesystem::path& folder) override {
        std::lock_guard guard(lock_);
        asset_folders_.push_back(folder);
    }
    void restart() override { ++restarts; }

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
    std::vector<std::filesystem::path> asset_folders() const {
        std::lock_guard guard(lock_);
        return asset_folders_;
    }

    std::function<void(const Event&)> on_emit;
    bool throw_on_config = false;
    std::string throw_on_config_text;
    int restarts = 0;

private:
    shell::AppConfig config_;
    mutable std::mutex lock_;
    std::vector<Event> events_;
    std::vector<std::filesystem::path> asset_folders_;
};

}  // namespace kavrin::test

#pragma once
// Fakes for the command tests: a runtime whose queues the test runs by hand, and
// answers that the test can inspect or wait for.

#include <deque>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>


#include "app/runtime.hpp"
#include "common/json.hpp"
#include "fake_app.hpp"
#include "shell/host.hpp"
#include "test_files.hpp"

namespace kavrin::app::testing {

using kavrin::test::FakeApp;
using kavrin::test::TempDir;

// Tasks and blocking jobs wait in queues until the test runs them.
class ManualRuntime final : public Runtime {
public:
    void spawn(Job job) override { tasks.push_back(std::move(job)); }
    void spawn_blocking(Job job, Job then) override {
        blocking.push_back([this, job = std::move(job), then = std::move(then)] {
            job();
            spawn(then);
        });
    }
    // Runs queued tasks (and whatever they queue) until none is left.
    void run_tasks() {
        while (!tasks.empty()) {
            Job job = std::move(tasks.front());
            tasks.pop_front();
            job();
        }
    }
    void run_blocking() {
        while (!blocking.empty()) {
            Job job = std::move(blocking.front());
            blocking.pop_front();
            job();
        }
    }
    std::deque<Job> tasks;
    std::deque<Job> blocking;
};

struct Answer {
    bool ok = false;
    std::string body;
    std::thread::id thread;
};

// Collects the one answer of a call; usable from any thread.
class AnswerBox {
public:
    AnswerBox() : state_(std::make_shared<State>()) {}

    shell::Responder responder() const {
        return shell::Responder([state = state_](bool ok, std::string body) {
            std::lock_guard lock(state->lock);
            ++state->count;
            if (state->count == 1) state->promise.set_value(Answer{ok, std::move(body), std::this_thread::get_id()});
        });
    }
    bool answered() const {
        std::lock_guard lock(state_->lock);
        return state_->count > 0;
    }
    int count() const {
        std::lock_guard lock(state_->lock);
        return state_->count;
    }
    // Waits for the answer.
    Answer wait() { return state_->future.get(); }

private:
    struct State {
        std::mutex lock;
        int count = 0;
        std::promise<Answer> promise;
        std::shared_future<Answer> future = promise.get_future().share();
    };
    std::shared_ptr<State> state_;
};

inline json::Value parse_or_die(std::string_view text) {
    auto value = json::parse(text);
    if (!value) throw std::runtime_error("bad test JSON: " + value.error().full());
    return std::move(value).value();
}

inline shell::Invocation invocation(std::string command, std::string_view args_json,
                                    std::shared_ptr<shell::AppHandle> app, const AnswerBox& box) {
    return shell::Invocation{std::move(command), parse_or_die(args_json), std::move(app), box.responder()};
}

// A small valid package: two profiles (the first without notes) and two
// fields (the first without `first_question`).
inline std::string test_package_text(const std::string& id = "deneme-1") {
    return R"({"id":")" + id + R"(","name":"Deneme Formu","publisher":"Yayınevi","version":7,)"
           R"("template":{"id":")" + id + R"(","name":"Deneme Formu","ref_width":2480,"ref_height":3508,"radius":20,)"
           R"("marks":[{"x":60,"y":100},{"x":60,"y":200}],)"
           R"("fields":[{"name":"ogrenci_no","kind":"columns","rect":[0,0,100,100],"rows":2,"cols":1,)"
           R"("values":["0","1"],"bubbles":[[0,0,10,10,1.5],[1,0,10,30,1.5]]},)"
           R"({"name":"cevaplar","kind":"answers","rect":[0,0,1,1],"rows":1,"cols":2,"values":["A","B"],)"
           R"("first_question":5,"bubbles":[[0,0,5,50,0],[0,1,9,50,0]]}]},)"
           R"("profiles":[{"name":"e-Okul","line_width":20,"encoding":"windows-1254","crlf":true,"blank":" ",)"
           R"("multi":"*","columns":[]},)"
           R"({"name":"İkinci","line_width":10,"encoding":"utf-8","crlf":false,"blank":" ","multi":"*",)"
           R"("columns":[],"notes":["not bir","not \"iki\""]}]})";
}

}  // namespace kavrin::app::testing

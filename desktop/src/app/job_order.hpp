#pragma once
// The changes of one job (a correction saved, a page read again, pages or
// the job deleted, the job renamed, its key saved) run off the main executor,
// one after another in the order they were called: the main executor hands
// them over in call order and never waits for a job's lock, and two changes
// of one job never overtake each other. Changes of different jobs run side
// by side on the blocking pool.

#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "app/runtime.hpp"

namespace kavrin::app {

class JobOrder : public std::enable_shared_from_this<JobOrder> {
public:
    // Runs `work` on the runtime's blocking pool once every work handed over
    // earlier for `job` has ended, then `then` as Runtime::spawn_blocking
    // does. `work` must not throw. Throws what the runtime throws when it
    // cannot take the first work of an idle job.
    void post(Runtime& runtime, const std::string& job, Runtime::Job work, Runtime::Job then);

    // How many jobs have work running or waiting; a job leaves when its last
    // work ends, so the order never grows with the jobs ever changed.
    std::size_t busy_jobs() const;

private:
    struct Step {
        Runtime::Job work;
        Runtime::Job then;
    };
    void start(Runtime& runtime, const std::string& job, Step step);
    void finished(Runtime& runtime, const std::string& job);

    mutable std::mutex lock_;
    // A job is present while one of its works runs; the steps wait behind it.
    std::map<std::string, std::deque<Step>, std::less<>> waiting_;
};

using JobOrderHandle = std::shared_ptr<JobOrder>;

}  // namespace kavrin::app

/*
 * Tests the command dispatcher, the command table, Call's answering rules, ThreadRuntime and the
 * assembled Program. slot_with_state builds an AppState whose folders do not exist and whose
 * account client points at an unreachable local address, so commands fail fast. Most tests
 * dispatch through a ManualRuntime and run queued tasks and blocking work by hand to see where and
 * when a command answers, and that it answers once. The ThreadRuntime tests use real threads, with
 * a WorkerStarter hook that counts or refuses each worker start.
 */
#include "app/dispatcher.hpp"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <system_error>
#include <thread>

#include "app/program.hpp"
#include "app/thread_runtime.hpp"
#include "common/usable_cpus.hpp"
#include "shell/call_router.hpp"
#include "test_support.hpp"

namespace kavrin::app {
namespace {

using testing::AnswerBox;
using testing::FakeApp;
using testing::ManualRuntime;

// Every path in this state is missing, so commands that read jobs, forms or settings fail with
// their not-found answers.
std::shared_ptr<StateSlot> slot_with_state() {
    auto slot = std::make_shared<StateSlot>();
    auto state = std::make_shared<AppState>();
    state->data_dir = "/nonexistent";
    state->forms = std::make_shared<forms::FormRegistry>("/nonexistent/formlar", std::vector<omr::FormPackage>{});
    state->jobs = std::make_shared<jobs::JobStore>("/nonexistent/taramalar");
    state->settings = scanner_settings::load_settings("/nonexistent");
    // A guest whose key would go to a folder of the test's; its client has nowhere to go.
    static const testing::TempDir keys("dispatcher-keys");
    // The client has a one-second timeout, which bounds how long a call to this address can wait.
    const net::VendorConfig vendor{"https://127.0.0.1:1", "127.0.0.1", {}};
    state->account = account::AccountSession::open(
        keys.path(), account::SecretBox(keys.path() / "anahtar"), vendor,
        net::ApiClient::create(std::chrono::seconds(1), vendor,
                               net::ProxySources{[](std::string_view) { return std::optional<std::string>(); }, {}}));
    slot->manage(state);
    return slot;
}

// Of the 41 commands, 14 run on the main thread, 6 are job changes and 21 are tasks. The tasks
// include 15 with the pool and 2 with the scan pool, and the remaining 4 are other task kinds.
TEST(CommandTable, HoldsTheFortyOneCommandsWithTheirPlaces) {
    std::set<std::string_view> names;
    int main_thread = 0, pool = 0, scan_pool = 0, tasks = 0, job_changes = 0;
    std::set<std::string_view> whole_chain;
    for (const Command& command : command_table()) {
        names.insert(command.name);
        if (command.runs_on == RunsOn::MainThread) ++main_thread;
        else if (command.runs_on == RunsOn::JobChange) ++job_changes;
        else ++tasks;
        if (command.runs_on == RunsOn::TaskWithPool) ++pool;
        if (command.runs_on == RunsOn::TaskWithPoolForScan) ++scan_pool;
        if (command.error_text == ErrorText::WholeChain) whole_chain.insert(command.name);
        // find_command must return a pointer into the table itself, so addresses are compared.
        EXPECT_EQ(find_command(command.name), &command);
    }
    EXPECT_EQ(names.size(), 41u);
    EXPECT_EQ(main_thread, 14);
    EXPECT_EQ(tasks, 21);
    EXPECT_EQ(pool, 15);
    // A file the user chose may never answer, the job list reads every job
    // file and an export may read a whole job's pages: none of them holds up
    // the main executor.
    for (const char* name : {"list_jobs", "export_txt", "preview_lines", "save_text"})
        EXPECT_EQ(find_command(name)->runs_on, RunsOn::TaskWithPool) << name;
    // Every change of a job may wait for the job's lock: each runs off the
    // main executor, in the job's call order.
    std::set<std::string_view> changes;
    for (const Command& command : command_table())
        if (command.runs_on == RunsOn::JobChange) changes.insert(command.name);
    EXPECT_EQ(changes, (std::set<std::string_view>{"rename_job", "delete_job", "delete_pages", "save_page",
                                                    "reread_page", "save_key"}));
    EXPECT_EQ(job_changes, 6);
    EXPECT_EQ(scan_pool, 2);
    EXPECT_EQ(whole_chain, (std::set<std::string_view>{"my_form_requests", "send_form_request", "tpl_test"}));
}

TEST(Dispatcher, LeavesUnknownNamesToTheShell) {
    // Names match exactly: a different case, spaces, a newline, the empty name, a name without its
    // underscore and a shell plugin name all fall through.
    const char* names[] = {"App_info", "app_info ", " app_info", "", "plugin:dialog|open", "appinfo", "app_info\n"};
    auto slot = slot_with_state();
    auto app = std::make_shared<FakeApp>("/nonexistent");
    for (const char* name : names) {
        ManualRuntime runtime;
        AnswerBox box;
        // false leaves the call to the shell: nothing is queued and nothing is answered.
        EXPECT_FALSE(dispatch(testing::invocation(name, "{}", app, box), slot, runtime)) << name;
        EXPECT_TRUE(runtime.tasks.empty()) << name;
        EXPECT_FALSE(box.answered()) << name;
    }
}

TEST(Dispatcher, MainThreadCommandsAnswerBeforeReturningAndTasksLater) {
    auto slot = slot_with_state();
    auto app = std::make_shared<FakeApp>("/nonexistent");
    for (const Command& command : command_table()) {
        ManualRuntime runtime;
        AnswerBox box;
        const std::string name(command.name);
        // Every command is called with an empty object, so most fail on a missing argument or a
        // missing job.
        ASSERT_TRUE(dispatch(testing::invocation(name, "{}", app, box), slot, runtime)) << name;
        // A change of a job reads its arguments on the main executor: without them it answers at once.
        if (command.runs_on == RunsOn::MainThread || command.runs_on == RunsOn::JobChange) {
            EXPECT_TRUE(box.answered()) << name;
            EXPECT_TRUE(runtime.tasks.empty()) << name;
        } else {
            EXPECT_FALSE(box.answered()) << name;
            // A task command queues exactly one task and answers only once that task has run.
            EXPECT_EQ(runtime.tasks.size(), 1u) << name;
            runtime.run_tasks();
            // The diagnosis and the form requests would reach for the build's
            // vendor address: only their hand-over to the blocking pool is checked here.
            if (name == "connection_test" || name == "my_form_requests") {
                EXPECT_EQ(runtime.blocking.size(), 1u);
                continue;
            }
            runtime.run_blocking();
            runtime.run_tasks();
            EXPECT_TRUE(box.answered()) << name;
        }
        EXPECT_EQ(box.count(), 1) << name;
    }
}

TEST(Dispatcher, LooksTheStateUpOnlyForCommandsThatTakeIt) {
    // Only commands that take the state answer "state not managed". save_text and scanner_status
    // fail on their first argument instead, which shows they never look the state up.
    const struct { const char* command; const char* args; bool ok; const char* answer; } cases[] = {
        {"app_info", "{}", false, "state not managed for field `state` on command `app_info`"},
        {"get_key", "{}", false, "state not managed for field `state` on command `get_key`"},
        {"open_job", "{}", false, "state not managed for field `state` on command `open_job`"},
        {"save_text", "{}", false, "invalid args `path` for command `save_text`: command save_text missing required key path"},
        {"scanner_status", "{}", false,
         "invalid args `scanner` for command `scanner_status`: command scanner_status missing required key scanner"},
    };
    // This slot never has a state to manage.
    auto empty = std::make_shared<StateSlot>();
    auto app = std::make_shared<FakeApp>("/nonexistent");
    for (const auto& c : cases) {
        ManualRuntime runtime;
        AnswerBox box;
        ASSERT_TRUE(dispatch(testing::invocation(c.command, c.args, app, box), empty, runtime));
        // Task commands answer only after their task runs.
        runtime.run_tasks();
        const auto answer = box.wait();
        EXPECT_EQ(answer.ok, c.ok) << c.command;
        EXPECT_EQ(answer.body, c.answer) << c.command;
    }
}

// What a command throws answers the call once: on the main executor through
// the shell's router, the catch-all of that part of the call, and in a task
// through the task's own on its worker.
TEST(Dispatcher, TurnsAnExceptionOfACommandIntoItsAnswer) {
    auto slot = slot_with_state();
    auto app = std::make_shared<FakeApp>("/nonexistent");
    // The fake app throws this text when its configuration is read, and both commands read it, one
    // on the main executor and one in a task.
    app->throw_on_config = true;
    app->throw_on_config_text = "yapılandırma okunamadı";
    for (const char* command : {"app_info", "check_update"}) {
        ManualRuntime runtime;
        const shell::CallRouter router(
            [&](shell::Invocation invocation) { return dispatch(std::move(invocation), slot, runtime); }, app);
        AnswerBox box;
        router.route(shell::PageRequest{command, testing::parse_or_die("{}"), box.responder()});
        runtime.run_tasks();
        const auto answer = box.wait();
        EXPECT_FALSE(answer.ok) << command;
        EXPECT_EQ(answer.body, "yapılandırma okunamadı") << command;
        EXPECT_EQ(box.count(), 1) << command;
    }
}

TEST(Call, FormsFailureTextsByTheCommandsRule) {
    // Each context wraps the chain in a new outer layer, so the last context added is the
    // outermost text.
    const Error chain = Error("bağlantı reddedildi").context("istek gönderilemedi").context("Form talepleri alınamadı");
    const struct { ErrorText form; const char* text; } cases[] = {
        {ErrorText::Outermost, "Form talepleri alınamadı"},
        {ErrorText::WholeChain, "Form talepleri alınamadı: istek gönderilemedi: bağlantı reddedildi"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_text(chain, c.form), c.text);
        // A single error gives the same text under both rules.
        EXPECT_EQ(error_text(Error("tek"), c.form), "tek");
        ManualRuntime runtime;
        AnswerBox box;
        // A Call with no app and no state, which is enough to answer.
        Call call(testing::invocation("tpl_test", "{}", nullptr, box), nullptr, runtime, c.form);
        call.answer(chain);
        // A second answer after the first is dropped, so the box still counts one.
        call.answer(std::string("\"later\""));
        EXPECT_EQ(box.count(), 1);
        EXPECT_EQ(box.wait().body, c.text);
    }
}

// Blocking work runs on the blocking pool and hands its result back to a
// worker; an exception on either side still answers the call once.
TEST(Call, BlockingWorkAnswersThroughAWorker) {
    enum class Throws { Nowhere, InWork, InThen };
    const struct { Throws throws; bool ok; const char* body; } cases[] = {
        {Throws::Nowhere, true, "42"},
        {Throws::InWork, false, "task failed: cihaz yanıt vermedi"},
        {Throws::InThen, false, "yanıt yazılamadı"},
    };
    for (const auto& c : cases) {
        ManualRuntime runtime;
        AnswerBox box;
        Call call(testing::invocation("open_job", "{}", nullptr, box), nullptr, runtime, ErrorText::Outermost);
        const Throws throws = c.throws;
        std::move(call).blocking<int>(
            [throws]() -> Result<int> {
                if (throws == Throws::InWork) throw std::runtime_error("cihaz yanıt vermedi");
                return 42;
            },
            [throws](Call& self, Result<int> result) {
                if (throws == Throws::InThen) throw std::runtime_error("yanıt yazılamadı");
                if (!result) self.answer(result.error());
                else self.answer(std::to_string(*result));
            });
        // blocking queues nothing as a task: the work goes to the blocking queue alone.
        EXPECT_TRUE(runtime.tasks.empty());
        ASSERT_EQ(runtime.blocking.size(), 1u);
        runtime.run_blocking();
        // After the work runs the call is still unanswered, because its result waits for a task to
        // hand it to the continuation.
        EXPECT_FALSE(box.answered());
        ASSERT_EQ(runtime.tasks.size(), 1u);
        runtime.run_tasks();
        const auto answer = box.wait();
        EXPECT_EQ(answer.ok, c.ok);
        EXPECT_EQ(answer.body, c.body);
    }
}

TEST(ThreadRuntime, WaitsForTasksAndTheirBlockingWorkBeforeEnding) {
    std::atomic<int> continuations{0};
    {
        // Each of the 50 tasks starts blocking work with a continuation; leaving this scope must
        // wait for every one of them.
        ThreadRuntime runtime;
        for (int i = 0; i < 50; ++i) {
            runtime.spawn([&runtime, &continuations] {
                runtime.spawn_blocking([] {}, [&continuations] { ++continuations; });
            });
        }
    }
    EXPECT_EQ(continuations.load(), 50);
}

// A program bound to fewer processors (taskset, a container's CPU set) starts
// as many workers as it has processors, not as many as the machine has.
TEST(ThreadRuntime, StartsAWorkerForEachProcessorItMayUse) {
    cpu_set_t all;
    CPU_ZERO(&all);
    // Reads the processors this process may run on.
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    std::vector<int> processors;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &all)) processors.push_back(cpu);
    // Bounds of 1, 2 and every processor; a bound above the processors available is skipped.
    for (const std::size_t bound : {std::size_t{1}, std::size_t{2}, processors.size()}) {
        if (bound > processors.size()) continue;
        SCOPED_TRACE(bound);
        std::size_t started = 0;
        unsigned usable = 0;
        // Threads inherit the CPU set of the thread that starts them, as the
        // program's do from its main thread.
        std::thread([&] {
            cpu_set_t set;
            CPU_ZERO(&set);
            for (std::size_t i = 0; i < bound; ++i) CPU_SET(processors[i], &set);
            ASSERT_EQ(sched_setaffinity(0, sizeof set, &set), 0);
            // Read in the narrowed thread, so it reflects that thread's processor set.
            usable = usable_cpus();
            const WorkerStarter counted = [&started](std::function<void()> body) {
                ++started;
                return std::thread(std::move(body));
            };
            // The runtime is built and destroyed in the narrowed thread, and the starter counts
            // each worker it starts.
            ThreadRuntime runtime(counted);
        }).join();
        EXPECT_EQ(started, usable);
        // A cgroup quota may lower it further, never raise it.
        EXPECT_GE(started, 1u);
        EXPECT_LE(started, bound);
    }
}

TEST(ThreadRuntime, AWorkerTheSystemRefusesEndsTheStartedOnesAndReportsTheRefusal) {
    const std::size_t workers = usable_cpus();
    // The refusal comes before any worker, after one, or after all but the last; with a single
    // processor the last case is the same as the first.
    for (const std::size_t started_before_refusal : {std::size_t{0}, std::size_t{1}, workers - 1}) {
        SCOPED_TRACE(started_before_refusal);
        std::atomic<std::size_t> ended{0};
        std::size_t started = 0;
        const WorkerStarter refuse_later = [&](std::function<void()> body) {
            // The throw comes before the count grows, so started counts only threads that were
            // actually created.
            if (started == started_before_refusal)
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            ++started;
            return std::thread([&ended, body = std::move(body)] {
                body();
                ++ended;
            });
        };
        try {
            ThreadRuntime runtime(refuse_later);
            ADD_FAILURE() << "the refusal was swallowed";
        } catch (const std::system_error& refused) {
            EXPECT_EQ(refused.code(), std::errc::resource_unavailable_try_again);
        }
        // ended counts workers whose body returned, so equality shows that the constructor ended
        // every started worker before the refusal reached the caller.
        EXPECT_EQ(ended.load(), started) << "every worker started before the refusal has ended";
    }
}

TEST(Program, RunsTasksOnOtherThreadsAndMainCommandsInPlace) {
    testing::TempDir dir("program");
    // The data folder sits inside the temporary folder and is removed with it.
    auto app = std::make_shared<FakeApp>(dir.path() / "com.tellan.kavrin");
    Program program = make_program();
    ASSERT_TRUE(program.setup(app));

    AnswerBox info;
    ASSERT_TRUE(program.invoke(testing::invocation("app_info", "{}", app, info)));
    ASSERT_TRUE(info.answered());
    // A main-thread command answers on the calling thread before invoke returns.
    EXPECT_EQ(info.wait().thread, std::this_thread::get_id());

    const char* tasks[] = {"open_job", "tpl_open", "tpl_scan", "tpl_test"};
    std::vector<AnswerBox> boxes(std::size(tasks));
    for (std::size_t i = 0; i < std::size(tasks); ++i)
        ASSERT_TRUE(program.invoke(testing::invocation(tasks[i], R"({"id":"1","path":"p"})", app, boxes[i])));
    for (std::size_t i = 0; i < std::size(tasks); ++i) {
        const auto answer = boxes[i].wait();
        EXPECT_NE(answer.thread, std::this_thread::get_id()) << tasks[i];
        EXPECT_FALSE(answer.ok);
    }
    // tpl_open cannot open the image at the given path.
    EXPECT_EQ(boxes[1].wait().body, "Görüntü açılamadı: dosya ya da klasör yok");
    EXPECT_EQ(boxes[2].wait().body,
              "invalid args `scanner` for command `tpl_scan`: command tpl_scan missing required key scanner");
    AnswerBox unknown;
    // An unknown name is left to the shell, so invoke returns false.
    EXPECT_FALSE(program.invoke(testing::invocation("App_info", "{}", app, unknown)));
}

}  // namespace
}  // namespace kavrin::app

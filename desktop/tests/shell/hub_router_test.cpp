/*
 * Covers three parts of the shell's message plumbing. The hub holds page sinks and waiting-call
 * sinks. It holds back broadcasts until start_serving, delivers to a single sink by id, and after
 * close delivers nothing and holds no pages. The main executor runs posted jobs in order on one
 * background thread until stop. The call router sends "plugin:name|operation" commands to a
 * registered service and everything else to a handler, and refuses arguments that repeat a key in
 * any object before either sees them.
 */
#include <gtest/gtest.h>

#include <future>

#include "shell/call_router.hpp"
#include "shell/hub.hpp"
#include "shell/main_executor.hpp"

namespace kavrin::shell {
namespace {

// Keeps the text of every delivered message in arrival order; deliver dereferences the message to
// get that text.
struct RecordingSink : Sink {
    std::vector<std::string> got;
    void deliver(Message message) override { got.push_back(*message); }
};

TEST(ShellHub, EventsWaitForServingAndStopAtClose) {
    Hub hub;
    auto page = std::make_shared<RecordingSink>();
    auto other = std::make_shared<RecordingSink>();
    const Hub::SinkId page_id = hub.attach_page(page);
    hub.attach_page(other);
    // A broadcast before start_serving is held back, not dropped. It arrives once serving starts,
    // ahead of later messages, to every page attached by then.
    hub.broadcast("erken");
    EXPECT_TRUE(page->got.empty());
    hub.start_serving();
    hub.broadcast("sonra");
    // send_to reaches only the sink with that id, so the other page sees only the broadcasts.
    hub.send_to(page_id, "yanıt");
    EXPECT_EQ(page->got, (std::vector<std::string>{"erken", "sonra", "yanıt"}));
    EXPECT_EQ(other->got, (std::vector<std::string>{"erken", "sonra"}));

    // A waiting call is kept alive by the hub until its one reply.
    auto waiting = std::make_shared<RecordingSink>();
    std::weak_ptr<RecordingSink> watch = waiting;
    // The hub now holds the only strong reference, so the weak_ptr shows whether the hub keeps the
    // call sink alive.
    const Hub::SinkId call_id = hub.attach_waiting_call(std::move(waiting));
    // A waiting call receives no broadcasts; only send_to reaches it.
    hub.broadcast("olay");
    ASSERT_FALSE(watch.expired());
    EXPECT_TRUE(watch.lock()->got.empty());
    // keep holds a reference because the hub may release the sink once its reply is delivered.
    auto keep = watch.lock();
    hub.send_to(call_id, "tek yanıt");
    // This second reply is dropped, so a waiting call gets exactly one message.
    hub.send_to(call_id, "ikinci");
    EXPECT_EQ(keep->got, std::vector<std::string>{"tek yanıt"});

    hub.close();
    hub.broadcast("kapandıktan sonra");
    hub.send_to(page_id, "kapandıktan sonra");
    // Nothing after close arrives, so the count stays at the four messages delivered earlier.
    EXPECT_EQ(page->got.size(), 4u);
    EXPECT_EQ(hub.page_count(), 0u);
}

TEST(ShellMainExecutor, JobsRunOneAtATimeInOrderOnOneThread) {
    MainExecutor executor;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    std::promise<void> done;
    for (int i = 0; i < 100; ++i)
        executor.post([&, i] {
            order.push_back(i);
            threads.push_back(std::this_thread::get_id());
            if (i == 99) done.set_value();
        });
    done.get_future().wait();
    executor.stop();
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
    for (const auto& id : threads) EXPECT_EQ(id, threads.front());
    EXPECT_NE(threads.front(), std::this_thread::get_id());
    // A job posted after stop must not run; if it did, FAIL would mark the test failed.
    executor.post([] { FAIL() << "ran after stop"; });
}

// Counts every call it receives, including those it declines. It answers only ping and returns
// false for any other operation, which the router turns into a not-found reply.
class CountingService : public Service {
public:
    int calls = 0;
    bool handle(std::string_view operation, const json::Value&, const Responder& responder) override {
        ++calls;
        if (operation != "ping") return false;
        responder.resolve("\"pong\"");
        return true;
    }
};

TEST(ShellRouter, ServiceNamesGoToServicesAndTheRestToTheHandler) {
    std::vector<std::string> handled;
    // The handler records each command it sees and declines only "bilinmeyen"; the router's second
    // argument is null here.
    CallRouter router(
        [&handled](Invocation invocation) {
            handled.push_back(invocation.command);
            if (invocation.command == "bilinmeyen") return false;
            invocation.responder.resolve("1");
            return true;
        },
        nullptr);
    auto service = std::make_shared<CountingService>();
    router.add_service("deneme", service);

    // A "plugin:name|op" command reaches the service. An unknown operation, a missing "|op" or an
    // unregistered service name ends in not found without reaching the handler. Plain commands,
    // and a prefix in different case, go to the handler.
    const std::vector<std::pair<std::string, std::pair<bool, std::string>>> cases = {
        {"plugin:deneme|ping", {true, "\"pong\""}},
        {"plugin:deneme|yok", {false, "Command plugin:deneme|yok not found"}},
        {"plugin:deneme", {false, "Command plugin:deneme not found"}},
        {"plugin:başka|ping", {false, "Command plugin:başka|ping not found"}},
        {"app_info", {true, "1"}},
        {"bilinmeyen", {false, "Command bilinmeyen not found"}},
        {"Plugin:deneme|ping", {true, "1"}},
    };
    for (const auto& [command, expected] : cases) {
        std::pair<bool, std::string> reply;
        router.route(PageRequest{command, {}, Responder([&reply](bool ok, std::string body) { reply = {ok, body}; })});
        EXPECT_EQ(reply, expected) << command;
    }
    // Only the three non-plugin commands reach the handler. The service is called twice, for ping
    // and yok; plugin:deneme with no operation never reaches it.
    EXPECT_EQ(handled, (std::vector<std::string>{"app_info", "bilinmeyen", "Plugin:deneme|ping"}));
    EXPECT_EQ(service->calls, 2);
}

// Two readers of one call could each take another of two equal keys (a check
// one, the use the other): such arguments reach neither a service nor the
// program.
TEST(ShellRouter, ArgumentsThatGiveAKeyTwiceReachNobody) {
    int handled = 0;
    CallRouter router(
        [&handled](Invocation invocation) {
            ++handled;
            invocation.responder.resolve("1");
            return true;
        },
        nullptr);
    auto service = std::make_shared<CountingService>();
    router.add_service("deneme", service);
    struct Case {
        std::string command;
        std::string args;
        std::string refusal;
    };
    // Repeats at top level, in a nested object and in an object inside a list are all refused. The
    // refusal names the top-level argument holding the repeat and the repeated key, and plugin
    // calls are checked the same way.
    const std::vector<Case> cases = {
        {"save_text", R"({"path":"/a","text":"x","path":"/b"})",
         "invalid args `path` for command `save_text`: duplicate field `path`"},
        {"save_key", R"({"id":"1","key":{"a":{"b":1,"b":2}}})",
         "invalid args `key` for command `save_key`: duplicate field `b`"},
        {"save_key", R"({"id":"1","key":[{"c":1},{"d":1,"d":1}]})",
         "invalid args `key` for command `save_key`: duplicate field `d`"},
        {"plugin:deneme|ping", R"({"url":"https://a","url":"file:///etc"})",
         "invalid args `url` for command `plugin:deneme|ping`: duplicate field `url`"},
    };
    for (const Case& c : cases) {
        std::pair<bool, std::string> reply;
        router.route(PageRequest{c.command, json::parse(c.args).value(),
                                 Responder([&reply](bool ok, std::string body) { reply = {ok, body}; })});
        EXPECT_EQ(reply, std::make_pair(false, c.refusal)) << c.args;
    }
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(service->calls, 0);

    // The same keys in different objects are no repetition.
    std::pair<bool, std::string> reply;
    // id appears at top level, inside key, and inside a nested object and a list element; each is
    // a different object, so the call reaches the handler.
    router.route(PageRequest{"save_key", json::parse(R"({"id":"1","key":{"id":{"id":1},"x":[{"id":2}]}})").value(),
                             Responder([&reply](bool ok, std::string body) { reply = {ok, body}; })});
    EXPECT_EQ(reply, std::make_pair(true, std::string("1")));
}

}  // namespace
}  // namespace kavrin::shell

// The loopback server end to end, in process: who may call, in which order
// calls arrive, where replies and events go, what the asset route serves,
// and the one-time boot address.

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

#include "common/json.hpp"
#include "shell/application.hpp"
#include "shell/opener_service.hpp"
#include "shell/page_dialogs.hpp"
#include "shell/port_memory.hpp"
#include "shell/scripted_dialogs.hpp"
#include "shell_fixture.hpp"
#include "test_client.hpp"

namespace kavrin::test {
namespace {

namespace fs = std::filesystem;

std::string own_origin(std::uint16_t port) { return "http://127.0.0.1:" + std::to_string(port); }

// One way a sender can be wrong; the call it makes must never reach the handler.
struct Intruder {
    std::string name;
    std::function<RequestHeaders(std::uint16_t port, const std::string& key)> headers;
};

std::vector<Intruder> intruders(const std::string& earlier_key) {
    return {
        {"no key", [](auto, auto&) { return RequestHeaders{}; }},
        // The first character changed; a key may itself begin with "x".
        {"wrong key", [](auto, const std::string& key) {
             return RequestHeaders{.key = (key.starts_with('x') ? "y" : "x") + key.substr(1)}; }},
        {"key of an earlier launch", [earlier_key](auto, auto&) { return RequestHeaders{.key = earlier_key}; }},
        {"key with one more character", [](auto, const std::string& key) { return RequestHeaders{.key = key + "a"}; }},
        {"host localhost", [](std::uint16_t p, const std::string& key) {
             return RequestHeaders{.host = "localhost:" + std::to_string(p), .key = key}; }},
        {"host without port", [](auto, const std::string& key) { return RequestHeaders{.host = "127.0.0.1", .key = key}; }},
        {"host of another port", [](std::uint16_t p, const std::string& key) {
             return RequestHeaders{.host = "127.0.0.1:" + std::to_string(p + 1), .key = key}; }},
        {"rebinding name", [](std::uint16_t p, const std::string& key) {
             return RequestHeaders{.host = "kavrin.attacker.invalid:" + std::to_string(p), .key = key}; }},
        {"foreign origin", [](auto, const std::string& key) {
             return RequestHeaders{.origin = "http://attacker.invalid", .key = key}; }},
        {"origin null", [](auto, const std::string& key) { return RequestHeaders{.origin = "null", .key = key}; }},
        {"origin of another port", [](std::uint16_t p, const std::string& key) {
             return RequestHeaders{.origin = "http://127.0.0.1:" + std::to_string(p + 1), .key = key}; }},
        {"origin localhost", [](std::uint16_t p, const std::string& key) {
             return RequestHeaders{.origin = "http://localhost:" + std::to_string(p), .key = key}; }},
        {"cross-site fetch", [](auto, const std::string& key) {
             return RequestHeaders{.fetch_site = "cross-site", .key = key}; }},
        {"same-site fetch (another local port)", [](auto, const std::string& key) {
             return RequestHeaders{.fetch_site = "same-site", .key = key}; }},
    };
}

TEST(ShellServer, CallsFromWrongSendersNeverReachTheHandler) {
    ShellFixture earlier;
    ShellFixture shell;
    ASSERT_TRUE(shell.start());
    for (const Intruder& intruder : intruders(earlier.key())) {
        SCOPED_TRACE(intruder.name);
        RequestHeaders headers = intruder.headers(shell.port(), shell.key());
        const HttpReply post = http_request(shell.port(), "POST", "/ipc/echo", headers, "{}");
        EXPECT_TRUE(post.status == 403 || post.status == 421) << post.status;
        EXPECT_FALSE(post.has("access-control-allow-origin"));

        std::optional<std::string> socket_key = headers.key;
        headers.key.reset();
        auto page = PageClient::connect(shell.port(), socket_key, headers);
        EXPECT_EQ(page, nullptr) << "the page socket was opened";
        if (page) page->call(1, "echo");
    }
    EXPECT_EQ(shell.call_count(), 0u);

    // The same calls with everything right do arrive.
    const HttpReply post = http_request(shell.port(), "POST", "/ipc/echo",
                                        {.origin = own_origin(shell.port()), .fetch_site = "same-origin", .key = shell.key()},
                                        R"({"a":1})");
    EXPECT_EQ(post.status, 200);
    EXPECT_EQ(post.body, R"({"ok":{"a":1}})");
    auto page = PageClient::connect(shell.port(), shell.key(), {.origin = own_origin(shell.port())});
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->call(7, "echo", R"({"b":"ş"})"), R"({"id":7,"ok":{"b":"ş"}})");
    EXPECT_EQ(shell.call_count(), 2u);
}

TEST(ShellServer, CallsReachTheHandlerInTheOrderSentOnOneSerialThread) {
    ShellFixture shell;
    ASSERT_TRUE(shell.start());
    auto first = PageClient::connect(shell.port(), shell.key());
    ASSERT_NE(first, nullptr);
    constexpr int kCalls = 300;
    for (int i = 0; i < kCalls; ++i)
        first->send("{\"id\":" + std::to_string(i) + ",\"cmd\":\"echo\",\"args\":{\"n\":" + std::to_string(i) + "}}");
    for (int i = 0; i < kCalls; ++i)
        EXPECT_EQ(first->receive(), "{\"id\":" + std::to_string(i) + ",\"ok\":{\"n\":" + std::to_string(i) + "}}");

    const std::vector<RecordedCall> calls = shell.recorded();
    ASSERT_EQ(calls.size(), static_cast<std::size_t>(kCalls));
    for (int i = 0; i < kCalls; ++i) EXPECT_EQ(calls[i].args_json, "{\"n\":" + std::to_string(i) + "}");
    for (const RecordedCall& call : calls) EXPECT_EQ(call.thread, calls.front().thread);
    EXPECT_NE(calls.front().thread, std::this_thread::get_id());
}

TEST(ShellServer, AnEventReachesEveryConnectedPage) {
    ShellFixture shell;
    ASSERT_TRUE(shell.start());
    auto first = PageClient::connect(shell.port(), shell.key());
    auto second = PageClient::connect(shell.port(), shell.key());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // A reply proves the socket is registered with the server.
    ASSERT_EQ(first->call(1, "echo"), R"({"id":1,"ok":{}})");
    ASSERT_EQ(second->call(1, "echo"), R"({"id":1,"ok":{}})");

    shell.app().handle()->emit("forms-changed", "");
    shell.app().handle()->emit("scan-page", R"({"sayfa":3})");
    shell.app().handle()->emit("geçersiz ad", "null");  // not a valid event name: dropped
    for (PageClient* page : {first.get(), second.get()}) {
        EXPECT_EQ(page->receive(), R"({"event":"forms-changed","payload":null})");
        EXPECT_EQ(page->receive(), R"({"event":"scan-page","payload":{"sayfa":3}})");
    }
    // A POST caller is no page: it gets its reply and no events.
    const HttpReply post = http_request(shell.port(), "POST", "/ipc/echo", {.key = shell.key()});
    EXPECT_EQ(post.body, R"({"ok":{}})");
}

TEST(ShellServer, NoCommandRunsBeforeTheSetupHookHasReturned) {
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    auto setup_done = std::make_shared<std::atomic<bool>>(false);
    std::atomic<bool> saw_setup_unfinished{false};
    ShellFixture shell(
        [&](shell::Invocation& invocation) {
            if (!setup_done->load()) saw_setup_unfinished = true;
            invocation.responder.resolve("null");
            return true;
        },
        [released, setup_done](const std::shared_ptr<shell::AppHandle>& app) {
            app->emit("early", "1");
            released.wait();
            setup_done->store(true);
            return ok_status();
        });
    std::thread starter([&] { EXPECT_TRUE(shell.start()); });
    auto page = PageClient::connect(shell.port(), shell.key());
    ASSERT_NE(page, nullptr);
    page->send(R"({"id":1,"cmd":"x","args":{}})");
    release->set_value();
    starter.join();
    // The event emitted during setup waited for it, and so did the call.
    const std::string first = page->receive();
    const std::string second = page->receive();
    EXPECT_TRUE((first == R"({"event":"early","payload":1})" && second == R"({"id":1,"ok":null})") ||
                (second == R"({"event":"early","payload":1})" && first == R"({"id":1,"ok":null})"))
        << first << " / " << second;
    EXPECT_FALSE(saw_setup_unfinished);
}

TEST(ShellServer, AFailedSetupServesNothing) {
    ShellFixture shell({}, [](const std::shared_ptr<shell::AppHandle>&) { return Status(Error("kurulum bozuk")); });
    const Status status = shell.start();
    ASSERT_FALSE(status);
    EXPECT_EQ(shell::setup_failure_text(status.error()), "Failed to setup app: kurulum bozuk");
    auto page = PageClient::connect(shell.port(), shell.key());
    ASSERT_NE(page, nullptr);
    page->send(R"({"id":1,"cmd":"echo","args":{}})");
    // The program ends here; until it has, the call stays unanswered.
    shell.app().stop();
    EXPECT_EQ(page->receive(), "");
    EXPECT_EQ(shell.call_count(), 0u);
}

TEST(ShellServer, FailuresOfTheHandlerBecomeTheCallsErrorText) {
    ShellFixture shell([](shell::Invocation& invocation) {
        if (invocation.command == "unknown") return false;
        if (invocation.command == "throws") throw std::runtime_error("beklenmeyen durum");
        if (invocation.command == "throws-nothing-standard") throw 42;
        if (invocation.command == "twice") {
            invocation.responder.reject("ilk");
            invocation.responder.resolve("\"ikinci\"");
            return true;
        }
        if (invocation.command == "later") {
            std::thread([responder = invocation.responder] { responder.resolve("\"sonra\""); }).detach();
            return true;
        }
        return false;
    });
    ASSERT_TRUE(shell.start());
    auto page = PageClient::connect(shell.port(), shell.key());
    ASSERT_NE(page, nullptr);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"unknown", R"({"id":1,"err":"Command unknown not found"})"},
        {"throws", R"({"id":1,"err":"beklenmeyen durum"})"},
        {"throws-nothing-standard", R"({"id":1,"err":"unknown failure"})"},
        {"twice", R"({"id":1,"err":"ilk"})"},
        {"later", R"({"id":1,"ok":"sonra"})"},
        {"plugin:nothing|open", R"({"id":1,"err":"Command plugin:nothing|open not found"})"},
        {"plugin:dialog|explode", R"({"id":1,"err":"Command plugin:dialog|explode not found"})"},
        {"plugin:dialog", R"({"id":1,"err":"Command plugin:dialog not found"})"},
    };
    for (const auto& [command, reply] : cases) EXPECT_EQ(page->call(1, command), reply) << command;
    // Shell services never reach the program's handler.
    for (const RecordedCall& call : shell.recorded()) EXPECT_NE(call.command.rfind("plugin:", 0), 0u);

    // Messages that are not calls: without a usable id nothing can be answered.
    page->send("not json");
    page->send(R"({"cmd":"echo"})");
    page->send(R"({"id":2.5,"cmd":"echo"})");
    page->send(R"({"id":3,"cmd":7})");
    EXPECT_EQ(page->receive(), R"({"id":3,"err":"invalid call: `cmd` must be a string"})");
}

TEST(ShellServer, PageFilesCarryThePolicyAndNothingElseIsServed) {
    ShellFixture shell;
    ASSERT_TRUE(shell.start());
    const HttpReply index = http_request(shell.port(), "GET", "/");
    EXPECT_EQ(index.status, 200);
    EXPECT_EQ(index.body, "<!doctype html><title>Kavrin</title>");
    EXPECT_EQ(index.header("content-security-policy"),
              "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; frame-ancestors 'none'");
    EXPECT_EQ(index.header("x-content-type-options"), "nosniff");
    EXPECT_EQ(http_request(shell.port(), "GET", "/assets/app.js").header("content-type"), "text/javascript; charset=utf-8");

    const std::vector<std::pair<std::string, std::string>> refused = {
        {"GET", "/assets/none.js"}, {"GET", "/ipc/echo"}, {"OPTIONS", "/ipc/echo"}, {"PUT", "/index.html"},
        {"DELETE", "/"}, {"GET", "/../../etc/passwd"},
    };
    for (const auto& [method, target] : refused) {
        const HttpReply reply = http_request(shell.port(), method, target, {.origin = "http://attacker.invalid"});
        EXPECT_TRUE(reply.status == 404 || reply.status == 405) << method << " " << target << " " << reply.status;
        EXPECT_FALSE(reply.has("access-control-allow-origin"));
        EXPECT_TRUE(reply.has("content-security-policy"));
    }
    EXPECT_EQ(http_request(shell.port(), "GET", "/", {.host = "localhost:" + std::to_string(shell.port())}).status, 421);
    EXPECT_EQ(shell.call_count(), 0u);
}

TEST(ShellServer, TheBootAddressGivesTheKeyOnce) {
    ShellFixture shell;
    ASSERT_TRUE(shell.start());
    const std::string boot = shell.app().boot_address();
    const std::string path = boot.substr(boot.find("/boot/"));
    std::string wrong = path;
    wrong[6] = wrong[6] == '0' ? '1' : '0';  // another token of the same length
    EXPECT_EQ(http_request(shell.port(), "GET", wrong).status, 404);
    EXPECT_EQ(http_request(shell.port(), "GET", "/boot/").status, 404);

    const HttpReply first = http_request(shell.port(), "GET", path);
    EXPECT_EQ(first.status, 303);
    EXPECT_EQ(first.header("location"), "/");
    std::string cookie_key;
    for (const char c : shell.key()) cookie_key += c == '%' ? std::string("%25") : std::string(1, c);
    EXPECT_EQ(first.header("set-cookie"), "kavrin-key=" + cookie_key + "; Path=/; SameSite=Strict");

    const HttpReply second = http_request(shell.port(), "GET", path);
    EXPECT_EQ(second.status, 404);
    EXPECT_FALSE(second.has("set-cookie"));
}

// Writes `bytes` to `path`, making its folders.
void write_file(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string encode_path(const fs::path& path) {
    std::string out;
    for (const char c : path.string()) {
        const auto byte = static_cast<unsigned char>(c);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_')
            out += c;
        else {
            constexpr char kHex[] = "0123456789ABCDEF";
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0xf];
        }
    }
    return out;
}

constexpr std::string_view kPng = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR";

TEST(ShellServer, TheAssetRouteServesImagesOfTheAllowedFoldersOnly) {
    TempFolder root;
    const fs::path data = root.path() / "veri";
    ShellFixture shell({}, {}, data);
    ASSERT_TRUE(shell.start());
    write_file(data / "taramalar" / "sınav 1" / "sayfa-001.png", std::string(kPng.data(), kPng.size()));
    write_file(root.path() / "dışarıda.png", std::string(kPng.data(), kPng.size()));
    write_file(root.path() / "veri-kopya" / "sayfa.png", std::string(kPng.data(), kPng.size()));

    const HttpReply inside = http_request(shell.port(), "GET", "/asset/" + encode_path(data / "taramalar" / "sınav 1" / "sayfa-001.png"));
    EXPECT_EQ(inside.status, 200);
    EXPECT_EQ(inside.header("content-type"), "image/png");
    EXPECT_EQ(inside.body, std::string(kPng.data(), kPng.size()));
    // The page's encoding keeps "/" escaped; a raw one works as well.
    EXPECT_EQ(http_request(shell.port(), "GET", "/asset/" + (data / "taramalar" / "s%C4%B1nav%201" / "sayfa-001.png").string()).status, 200);

    const std::vector<std::pair<std::string, std::string>> refused = {
        {"dot-dot", encode_path(data / ".." / "dışarıda.png")},
        {"escaped dot-dot", encode_path(data) + "%2F%2e%2e%2Fd%C4%B1%C5%9Far%C4%B1da.png"},
        {"sibling with the same prefix", encode_path(root.path() / "veri-kopya" / "sayfa.png")},
        {"relative path", "veri%2Fsayfa.png"},
        {"bad escape", encode_path(data) + "%2Fx%zz.png"},
    };
    for (const auto& [name, encoded] : refused)
        EXPECT_EQ(http_request(shell.port(), "GET", "/asset/" + encoded).status, 404) << name;

    // A folder the program allows later is served too.
    shell.app().handle()->allow_asset_folder(root.path() / "veri-kopya");
    EXPECT_EQ(http_request(shell.port(), "GET", "/asset/" + encode_path(root.path() / "veri-kopya" / "sayfa.png")).status, 200);

    // Only our own page may embed them.
    const std::string target = "/asset/" + encode_path(data / "taramalar" / "sınav 1" / "sayfa-001.png");
    EXPECT_EQ(http_request(shell.port(), "GET", target, {.fetch_site = "cross-site"}).status, 403);
    EXPECT_EQ(http_request(shell.port(), "GET", target, {.origin = "http://attacker.invalid"}).status, 403);
    EXPECT_EQ(http_request(shell.port(), "GET", target, {.host = "localhost:" + std::to_string(shell.port())}).status, 421);
    EXPECT_EQ(http_request(shell.port(), "GET", target, {.fetch_site = "same-origin"}).status, 200);
}

TEST(ShellServer, ThePortIsRememberedAndAnotherIsTakenWhenItIsBusy) {
    TempFolder root;
    const fs::path data = root.path() / "veri";
    std::uint16_t first_port = 0;
    {
        ShellFixture first({}, {}, data);
        ASSERT_TRUE(first.start());
        first_port = first.port();
        EXPECT_EQ(shell::read_remembered_port(data), first_port);
    }
    ShellFixture again({}, {}, data);
    EXPECT_EQ(again.port(), first_port);
    ASSERT_TRUE(again.start());
    ShellFixture busy({}, {}, data);
    EXPECT_NE(busy.port(), first_port);
    ASSERT_TRUE(busy.start());
    EXPECT_EQ(shell::read_remembered_port(data), busy.port());
}

TEST(ShellServer, ScriptedDialogsAnswerThroughTheDialogService) {
    ShellFixture shell;
    Result<std::shared_ptr<shell::ScriptedDialogs>> script = shell::ScriptedDialogs::from_text(
        R"([{"kind":"open","result":["/tmp/a.png","/tmp/b.png"]},{"kind":"message","result":true}])");
    ASSERT_TRUE(script);
    shell.dialogs().set(script.value());
    ASSERT_TRUE(shell.start());
    auto page = PageClient::connect(shell.port(), shell.key());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->call(1, "plugin:dialog|open", R"({"multiple":true,"filters":[{"name":"Görüntü","extensions":["png"]}]})"),
              R"({"id":1,"ok":["/tmp/a.png","/tmp/b.png"]})");
    EXPECT_EQ(page->call(2, "plugin:dialog|save", "{}"),
              R"({"id":2,"err":"dialog script: expected a message dialog, not save"})");
    EXPECT_EQ(page->call(3, "plugin:dialog|message", R"({"message":"Tamam mı?","buttons":"yes_no"})"),
              R"({"id":3,"ok":true})");
    EXPECT_EQ(page->call(4, "plugin:dialog|message", R"({"message":"Bir daha?"})"),
              R"({"id":4,"err":"dialog script: no step left for a message dialog"})");
    EXPECT_EQ(page->call(5, "plugin:dialog|message", R"({"title":"x"})"),
              R"({"id":5,"err":"invalid args `message`: expected a string"})");
    EXPECT_EQ(shell.call_count(), 0u);
}

TEST(ShellServer, PageDialogsGoToEveryPageAndTheFirstAnswerWins) {
    ShellFixture shell;
    auto emit_through = [&shell](std::string_view event, std::string payload) {
        shell.app().handle()->emit(event, std::move(payload));
    };
    shell.dialogs().set(std::make_shared<shell::PageDialogs>(emit_through, "/"));
    ASSERT_TRUE(shell.start());
    auto asking = PageClient::connect(shell.port(), shell.key());
    auto other = PageClient::connect(shell.port(), shell.key());
    ASSERT_NE(asking, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(other->call(1, "echo"), R"({"id":1,"ok":{}})");

    asking->send(R"({"id":9,"cmd":"plugin:dialog|message","args":{"message":"Silinsin mi?","buttons":{"yes":"Sil","no":"Vazgeç"}}})");
    const std::string request =
        R"({"event":"dialog-request","payload":{"request":1,"dialog":{"kind":"message","message":"Silinsin mi?","title":"","level":"info","buttons":["Sil","Vazgeç"]}}})";
    EXPECT_EQ(asking->receive(), request);
    EXPECT_EQ(other->receive(), request);

    EXPECT_EQ(other->call(2, "plugin:dialog|answer", R"({"request":1,"result":true})"), R"({"id":2,"ok":null})");
    EXPECT_EQ(other->events, std::vector<std::string>{R"({"event":"dialog-closed","payload":{"request":1}})"});
    // The asking page gets its answer and the closing event, in either order.
    std::vector<std::string> got = {asking->receive(), asking->receive()};
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{R"({"event":"dialog-closed","payload":{"request":1}})", R"({"id":9,"ok":true})"}));
    EXPECT_EQ(asking->call(3, "plugin:dialog|answer", R"({"request":1,"result":false})"),
              R"({"id":3,"err":"Bu pencere artık açık değil."})");
}

TEST(ShellServer, TheOpenerServiceOpensOnlyAllowedAddresses) {
    TempFolder folder;
    const fs::path record = folder.path() / "açılan.txt";
    ShellFixture shell;
    ASSERT_TRUE(shell.start());
    // Stands in for xdg-open: writes its argument to a file.
    shell::OpenerService opener({"/bin/sh", "-c", "printf '%s' \"$1\" > \"$0\"", record.string()});
    std::vector<std::pair<std::string, std::optional<std::string>>> results;
    for (const std::string url : {"javascript:alert(1)", "file:///etc/passwd", "https://kavrin.invalid/yardım?a=1&b=2"}) {
        std::promise<std::pair<bool, std::string>> reply;
        shell::Responder responder([&reply](bool ok, std::string body) { reply.set_value({ok, body}); });
        json::Value args = json::parse("{\"url\":\"" + url + "\"}").value();
        ASSERT_TRUE(opener.handle("open_url", args, responder));
        auto [ok, body] = reply.get_future().get();
        results.emplace_back(url, ok ? std::nullopt : std::optional<std::string>(body));
    }
    EXPECT_EQ(results[0].second, "Bu adres açılamaz: javascript:alert(1)");
    EXPECT_EQ(results[1].second, "Bu adres açılamaz: file:///etc/passwd");
    EXPECT_EQ(results[2].second, std::nullopt);
    // The opener runs on its own; wait for its file, with an upper bound.
    for (int i = 0; i < 500 && !(fs::exists(record) && fs::file_size(record) > 0); ++i) usleep(10'000);
    std::ifstream file(record);
    std::string opened((std::istreambuf_iterator<char>(file)), {});
    EXPECT_EQ(opened, "https://kavrin.invalid/yardım?a=1&b=2");
}

}  // namespace
}  // namespace kavrin::test

// The loopback server end to end, in process: who may call, in which order
// calls arrive, where replies and events go, what the asset route serves,
// and the one-time boot address.

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

#include "common/json.hpp"
#include "platform/link_opener.hpp"
#include "shell/application.hpp"
#include "shell/asset_access.hpp"
#include "shell/ipc_message.hpp"
#include "shell/opener_service.hpp"
#include "shell/page_dialogs.hpp"
#include "shell/port_memory.hpp"
#include "shell/request_rules.hpp"
#include "shell/scripted_dialogs.hpp"
#include "shell/server_internal.hpp"
#include "shell_fixture.hpp"
#include "test_client.hpp"

namespace kavrin::test {
namespace {

namespace fs = std::filesystem;

std::string own_origin(std::uint16_t port) { return "http://127.0.0.1:" + std::to_string(port); }

// One way a sender can be wrong; the call it makes must never reach the handler.
struct Intruder {
    std::string name;
    // Builds one wrong sender's headers from the running server's port and current key.
    std::function<RequestHeaders(std::uint16_t port, const std::string& key)> headers;
};

std::vector<Intruder> intruders(const std::string& earlier_key) {
    return {
        {"no key", [](auto, auto&) { return RequestHeaders{}; }},
        // The first character changed; a key may itself begin with "x".
        {"wrong key", [](auto, const std::string& key) {
             // A key starting with x gets y in its place and any other key gets x. The result
             // always differs in its first character and keeps its length.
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
    // Each wrong sender is tried both as a POST call and as a page socket; afterwards the
    // handler's count must still be 0.
    for (const Intruder& intruder : intruders(earlier.key())) {
        SCOPED_TRACE(intruder.name);
        RequestHeaders headers = intruder.headers(shell.port(), shell.key());
        const HttpReply post = http_request(shell.port(), "POST", "/ipc/echo", headers, "{}");
        // Either refusal code is accepted, and neither reply may carry CORS permission.
        EXPECT_TRUE(post.status == 403 || post.status == 421) << post.status;
        EXPECT_FALSE(post.has("access-control-allow-origin"));

        // The socket takes its key apart from the other headers, so the key is moved out before
        // connecting.
        std::optional<std::string> socket_key = headers.key;
        headers.key.reset();
        auto page = PageClient::connect(shell.port(), socket_key, headers);
        EXPECT_EQ(page, nullptr) << "the page socket was opened";
        // If a socket did open, one call is sent so that any call reaching the handler would show
        // in call_count.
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
    // The page's replies come in ASCII alone: the letter as its escape.
    EXPECT_EQ(page->call(7, "echo", R"({"b":"ş"})"), R"({"id":7,"ok":{"b":"\u015f"}})");
    // One call came by POST and one by socket.
    EXPECT_EQ(shell.call_count(), 2u);
}

TEST(ShellServer, CallsReachTheHandlerInTheOrderSentOnOneSerialThread) {
    ShellFixture shell;
    ASSERT_TRUE(shell.start());
    auto first = PageClient::connect(shell.port(), shell.key());
    ASSERT_NE(first, nullptr);
    constexpr int kCalls = 300;
    // All 300 calls are sent before any reply is read, so they queue in the server together.
    for (int i = 0; i < kCalls; ++i)
        first->send("{\"id\":" + std::to_string(i) + ",\"cmd\":\"echo\",\"args\":{\"n\":" + std::to_string(i) + "}}");
    for (int i = 0; i < kCalls; ++i)
        EXPECT_EQ(first->receive(), "{\"id\":" + std::to_string(i) + ",\"ok\":{\"n\":" + std::to_string(i) + "}}");

    const std::vector<RecordedCall> calls = shell.recorded();
    ASSERT_EQ(calls.size(), static_cast<std::size_t>(kCalls));
    for (int i = 0; i < kCalls; ++i) EXPECT_EQ(calls[i].args_json, "{\"n\":" + std::to_string(i) + "}");
    // Every call ran on the same single thread, and that thread is not the test's own.
    for (const RecordedCall& call : calls) EXPECT_EQ(call.thread, calls.front().thread);
    EXPECT_NE(calls.front().thread, std::this_thread::get_id());
}

// A page socket that the server has registered (a reply proves it); null
// when it could not connect or had no reply.
std::unique_ptr<PageClient> registered_page(const ShellFixture& shell) {
    auto page = PageClient::connect(shell.port(), shell.key());
    if (page == nullptr || page->call(1, "echo") != R"({"id":1,"ok":{}})") return nullptr;
    return page;
}

TEST(ShellServer, AnEventReachesEveryConnectedPage) {
    ShellFixture shell;
    ASSERT_TRUE(shell.start());
    auto first = registered_page(shell);
    auto second = registered_page(shell);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);

    shell.app().handle()->emit("forms-changed", "");
    shell.app().handle()->emit("scan-page", R"({"sayfa":3})");
    shell.app().handle()->emit("geçersiz ad", "null");  // not a valid event name: dropped
    // Each page receives both valid events in the order they were emitted; an empty payload
    // arrives as null.
    for (PageClient* page : {first.get(), second.get()}) {
        EXPECT_EQ(page->receive(), R"({"event":"forms-changed","payload":null})");
        EXPECT_EQ(page->receive(), R"({"event":"scan-page","payload":{"sayfa":3}})");
    }
    // A POST caller is no page: it gets its reply and no events.
    const HttpReply post = http_request(shell.port(), "POST", "/ipc/echo", {.key = shell.key()});
    EXPECT_EQ(post.body, R"({"ok":{}})");
}

TEST(ShellServer, NoCommandRunsBeforeTheSetupHookHasReturned) {
    // The setup hook blocks on released until the test calls set_value, which holds the program
    // mid-setup while a page connects and sends a call.
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    // Shared with the hook by pointer. The handler reads it to tell whether setup had returned
    // when a call ran.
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
    // start runs on its own thread because it does not return until the hook does.
    std::thread starter([&] { EXPECT_TRUE(shell.start()); });
    // The port and key are usable while setup is held, so the page connects and sends its call
    // before the release.
    auto page = PageClient::connect(shell.port(), shell.key());
    ASSERT_NE(page, nullptr);
    page->send(R"({"id":1,"cmd":"x","args":{}})");
    release->set_value();
    starter.join();
    // The event emitted during setup waited for it, and so did the call.
    const std::string first = page->receive();
    const std::string second = page->receive();
    // The event and the reply may arrive in either order, but both must arrive.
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
    // The socket still opens after a failed setup.
    auto page = PageClient::connect(shell.port(), shell.key());
    ASSERT_NE(page, nullptr);
    page->send(R"({"id":1,"cmd":"echo","args":{}})");
    // The program ends here; until it has, the call stays unanswered.
    shell.app().stop();
    // The call was never answered, and the socket ends with nothing received.
    EXPECT_EQ(page->receive(), "");
    EXPECT_EQ(shell.call_count(), 0u);
}

TEST(ShellServer, FailuresOfTheHandlerBecomeTheCallsErrorText) {
    ShellFixture shell([](shell::Invocation& invocation) {
        // Returning false means the command was not handled, which becomes the not-found text.
        if (invocation.command == "unknown") return false;
        if (invocation.command == "throws") throw std::runtime_error("beklenmeyen durum");
        if (invocation.command == "throws-nothing-standard") throw 42;
        // The call rejects first and then resolves; only the first answer is sent.
        if (invocation.command == "twice") {
            invocation.responder.reject("ilk");
            invocation.responder.resolve("\"ikinci\"");
            return true;
        }
        if (invocation.command == "later") {
            // The responder is copied into a detached thread and answers after handle has
            // returned.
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
    // Names starting with plugin: are answered by the shell itself, not-found replies included.
    for (const auto& [command, reply] : cases) EXPECT_EQ(page->call(1, command), reply) << command;
    // Shell services never reach the program's handler.
    for (const RecordedCall& call : shell.recorded()) EXPECT_NE(call.command.rfind("plugin:", 0), 0u);

    // Messages that are not calls: without a usable id nothing can be answered.
    page->send("not json");
    page->send(R"({"cmd":"echo"})");
    page->send(R"({"id":2.5,"cmd":"echo"})");
    page->send(R"({"id":3,"cmd":7})");
    // The next message read must be the error for id 3, so none of the three messages before it
    // produced a reply.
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
    // Scripts are served as JavaScript in UTF-8.
    EXPECT_EQ(http_request(shell.port(), "GET", "/assets/app.js").header("content-type"), "text/javascript; charset=utf-8");

    // A missing file, a GET or OPTIONS on a call path, other methods, and a path climbing out of
    // the root. Each must get 404 or 405 and still carry the security policy.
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
    // A foreign host is refused with 421, even for the root page.
    EXPECT_EQ(http_request(shell.port(), "GET", "/", {.host = "localhost:" + std::to_string(shell.port())}).status, 421);
    EXPECT_EQ(shell.call_count(), 0u);
}

TEST(ShellServer, PageFilesAndTheBootAddressGoOnlyToOurPageAndToNavigations) {
    ShellFixture shell;
    ASSERT_TRUE(shell.start());
    const std::uint16_t port = shell.port();
    const std::string boot = shell.app().boot_address();
    // The path part of the boot address, from /boot/ onwards.
    const std::string boot_path = boot.substr(boot.find("/boot/"));
    struct Case {
        std::string name;
        std::string target;
        RequestHeaders headers;
        int status;
    };
    // The headers of a top-level navigation from another site. They are accepted for the root page
    // and the boot address and refused for every other file.
    const RequestHeaders tab_from_elsewhere{.fetch_site = "cross-site", .fetch_mode = "navigate", .fetch_dest = "document"};
    const std::vector<Case> cases = {
        {"a script tag of another site", "/assets/app.js",
         {.fetch_site = "cross-site", .fetch_mode = "no-cors", .fetch_dest = "script"}, 403},
        {"a fetch of another site", "/", {.origin = "http://attacker.invalid", .fetch_site = "cross-site",
                                          .fetch_mode = "cors", .fetch_dest = "empty"}, 403},
        {"a frame of another site", "/", {.fetch_site = "cross-site", .fetch_mode = "navigate", .fetch_dest = "iframe"},
         403},
        {"another local port's page", "/index.html", {.fetch_site = "same-site", .fetch_mode = "no-cors",
                                                      .fetch_dest = "image"}, 403},
        {"the page by another name, opened in a tab from elsewhere", "/index.html", tab_from_elsewhere,
         403},
        {"the script opened in a tab from elsewhere", "/assets/app.js", tab_from_elsewhere, 403},
        {"the boot address loaded by another site", boot_path,
         {.fetch_site = "cross-site", .fetch_mode = "no-cors", .fetch_dest = "image"}, 403},
        {"our page's script", "/assets/app.js", {.origin = own_origin(port), .fetch_site = "same-origin",
                                                 .fetch_mode = "cors", .fetch_dest = "script"}, 200},
        {"the page typed by the user", "/", {.fetch_site = "none", .fetch_mode = "navigate", .fetch_dest = "document"},
         200},
        {"the page from a link elsewhere", "/", tab_from_elsewhere, 200},
        {"a program without a browser's headers", "/assets/app.js", {}, 200},
        // Last: the address works once.
        {"the boot address from the private start file", boot_path, tab_from_elsewhere, 303},
    };
    for (const Case& c : cases) {
        const HttpReply reply = http_request(port, "GET", c.target, c.headers);
        EXPECT_EQ(reply.status, c.status) << c.name;
        if (c.status == 403) {
            EXPECT_EQ(reply.body, "forbidden") << c.name;
        }
    }
}

TEST(ShellServer, TheBootAddressGivesTheKeyOnce) {
    ShellFixture shell;
    ASSERT_TRUE(shell.start());
    const std::string boot = shell.app().boot_address();
    const std::string path = boot.substr(boot.find("/boot/"));
    std::string wrong = path;
    wrong[6] = wrong[6] == '0' ? '1' : '0';  // another token of the same length
    // Both a wrong token and an empty one get 404.
    EXPECT_EQ(http_request(shell.port(), "GET", wrong).status, 404);
    EXPECT_EQ(http_request(shell.port(), "GET", "/boot/").status, 404);

    const HttpReply first = http_request(shell.port(), "GET", path);
    EXPECT_EQ(first.status, 303);
    // The key travels percent-encoded in the fragment, which a browser does not send to the
    // server.
    EXPECT_EQ(first.header("location"), "/#kavrin-key=" + shell::percent_encode(shell.key()));
    EXPECT_FALSE(first.has("set-cookie")) << "a cookie would reach every port of 127.0.0.1";

    const HttpReply second = http_request(shell.port(), "GET", path);
    // Requesting the same path again gives 404 because the first use spent the token.
    EXPECT_EQ(second.status, 404);
    EXPECT_FALSE(second.has("location"));
}

// Writes `bytes` to `path`, making its folders.
void write_file(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// The address the page makes for an image: the path escaped, and its capability.
std::string asset_target(const ShellFixture& shell, const std::string& path) {
    // The capability depends on both the key and the path, as the refusals in the next test
    // require.
    return "/asset/" + shell::percent_encode(path) + "?cap=" + shell::asset_capability(shell.key(), path);
}

constexpr std::string_view kPng = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR";

TEST(ShellServer, TheAssetRouteServesImagesOfTheAllowedFoldersOnly) {
    TempDir root;
    const fs::path data = root.path() / "veri";
    // Images under data are served. The sibling folder veri-kopya is not served until it is
    // allowed.
    ShellFixture shell({}, {}, data);
    ASSERT_TRUE(shell.start());
    const fs::path page = data / "taramalar" / "sınav 1" / "sayfa-001.png";
    write_file(page, std::string(kPng.data(), kPng.size()));
    write_file(root.path() / "dışarıda.png", std::string(kPng.data(), kPng.size()));
    write_file(root.path() / "veri-kopya" / "sayfa.png", std::string(kPng.data(), kPng.size()));

    const HttpReply inside = http_request(shell.port(), "GET", asset_target(shell, page));
    EXPECT_EQ(inside.status, 200);
    EXPECT_EQ(inside.header("content-type"), "image/png");
    EXPECT_EQ(inside.body, std::string(kPng.data(), kPng.size()));
    // The page's encoding keeps "/" escaped; a raw one works as well.
    EXPECT_EQ(http_request(shell.port(), "GET", "/asset/" + (data / "taramalar" / "s%C4%B1nav%201" / "sayfa-001.png").string() +
                                                    "?cap=" + shell::asset_capability(shell.key(), page.string())).status,
              200);

    // Each address signed by the key, but naming no allowed image.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"dot-dot", (data / ".." / "dışarıda.png").string()},
        {"sibling with the same prefix", (root.path() / "veri-kopya" / "sayfa.png").string()},
        {"relative path", "veri/sayfa.png"},
    };
    // dot-dot leaves data, the sibling only shares data's name as a prefix, and the relative path
    // is not absolute. Each is correctly signed, yet gets 404.
    for (const auto& [name, path] : refused)
        EXPECT_EQ(http_request(shell.port(), "GET", asset_target(shell, path)).status, 404) << name;

    // A folder the program allows later is served too.
    shell.app().handle()->allow_asset_folder(root.path() / "veri-kopya");
    EXPECT_EQ(http_request(shell.port(), "GET", asset_target(shell, (root.path() / "veri-kopya" / "sayfa.png").string())).status, 200);

    // Only our own page may embed them.
    const std::string target = asset_target(shell, page.string());
    // A cross-site fetch and a foreign origin get 403, a foreign host 421, and a same-origin fetch
    // 200.
    EXPECT_EQ(http_request(shell.port(), "GET", target, {.fetch_site = "cross-site"}).status, 403);
    EXPECT_EQ(http_request(shell.port(), "GET", target, {.origin = "http://attacker.invalid"}).status, 403);
    EXPECT_EQ(http_request(shell.port(), "GET", target, {.host = "localhost:" + std::to_string(shell.port())}).status, 421);
    EXPECT_EQ(http_request(shell.port(), "GET", target, {.fetch_site = "same-origin"}).status, 200);
}

TEST(ShellServer, AnImageWithoutItsCapabilityIsRefused) {
    TempDir root;
    const fs::path data = root.path() / "veri";
    ShellFixture shell({}, {}, data);
    // A second fixture supplies a key from another launch.
    ShellFixture earlier;
    ASSERT_TRUE(shell.start());
    const std::string page = (data / "taramalar" / "1700000000000" / "sayfa-001.png").string();
    const std::string other = (data / "taramalar" / "1700000000000" / "sayfa-002.png").string();
    write_file(page, std::string(kPng.data(), kPng.size()));
    write_file(other, std::string(kPng.data(), kPng.size()));
    const std::string encoded = "/asset/" + shell::percent_encode(page);
    std::string flipped = shell::asset_capability(shell.key(), page);
    // Changes the first character, so the capability differs in exactly one place.
    flipped[0] = flipped[0] == '0' ? '1' : '0';

    const std::vector<std::pair<std::string, std::string>> refused = {
        {"no capability", encoded},
        {"empty capability", encoded + "?cap="},
        {"the key itself", encoded + "?cap=" + shell::percent_encode(shell.key())},
        {"one digit changed", encoded + "?cap=" + flipped},
        {"capability of another page", encoded + "?cap=" + shell::asset_capability(shell.key(), other)},
        {"capability of an earlier launch", encoded + "?cap=" + shell::asset_capability(earlier.key(), page)},
        {"capability cut short", encoded + "?cap=" + shell::asset_capability(shell.key(), page).substr(0, 32)},
        {"bad escape", "/asset/" + shell::percent_encode(page) + "%zz?cap=" + shell::asset_capability(shell.key(), page)},
    };
    for (const auto& [name, target] : refused) {
        // Each request also carries the key header, which does not replace the capability.
        const HttpReply reply = http_request(shell.port(), "GET", target, {.key = shell.key()});
        EXPECT_EQ(reply.status, 403) << name;
        EXPECT_NE(reply.body, std::string(kPng.data(), kPng.size())) << name;
    }
    EXPECT_EQ(http_request(shell.port(), "GET", asset_target(shell, page)).status, 200);
}

// A request head as raw text, with the host this server expects.
std::string head(std::uint16_t port, const std::string& request_line, const std::string& more_headers = {}) {
    return request_line + "\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n" + more_headers + "\r\n";
}

TEST(ShellServer, RequestsAreJudgedOnTheirHeadBeforeAnyBodyIsRead) {
    ShellFixture shell;
    ASSERT_TRUE(shell.start());
    const std::uint16_t port = shell.port();
    const std::string key_header = "Kavrin-Key: " + shell.key() + "\r\n";
    // Announces 64 << 20 bytes, or 64 MiB, of body without sending any of it.
    const std::string huge_body = "Content-Length: " + std::to_string(64u << 20) + "\r\n";
    std::string many_short_headers;
    constexpr int kShortHeaderLines = 20000;  // 8 bytes each: 160 KB in all
    for (int i = 0; i < kShortHeaderLines; ++i) many_short_headers += "X-a: b\r\n";
    struct Case {
        std::string name;
        std::string bytes;  // a head only: a server that waited for the body would never answer
        int status;
    };
    const std::vector<Case> cases = {
        {"no key, 64 MB announced", head(port, "POST /ipc/echo HTTP/1.1", huge_body), 403},
        {"wrong key, 64 MB announced", head(port, "POST /ipc/echo HTTP/1.1", "Kavrin-Key: x\r\n" + huge_body), 403},
        {"wrong host, 64 MB announced",
         "POST /ipc/echo HTTP/1.1\r\nHost: localhost\r\n" + key_header + huge_body + "\r\n", 421},
        {"the key, a body over any call", head(port, "POST /ipc/echo HTTP/1.1", key_header + huge_body), 413},
        {"a body on a page file", head(port, "GET / HTTP/1.1", "Content-Length: 1000\r\n"), 413},
        {"socket without key, with a body",
         head(port, "GET /ipc HTTP/1.1", "Connection: Upgrade\r\nUpgrade: websocket\r\n" + huge_body), 403},
        {"two hosts", head(port, "POST /ipc/echo HTTP/1.1", "Host: attacker.invalid\r\n" + key_header), 400},
        {"two origins",
         head(port, "POST /ipc/echo HTTP/1.1",
              "Origin: http://127.0.0.1:" + std::to_string(port) + "\r\nOrigin: http://attacker.invalid\r\n" + key_header),
         400},
        {"two keys", head(port, "POST /ipc/echo HTTP/1.1", key_header + "Kavrin-Key: x\r\n"), 400},
        {"a header over the limit", head(port, "GET / HTTP/1.1", "X-Fill: " + std::string(16u << 10, 'a') + "\r\n"), 431},
        {"many short headers over the limit together", head(port, "GET / HTTP/1.1", many_short_headers), 431},
    };
    // The expected codes are 403 for a bad key, 421 for a bad host, and 413 for a body the head
    // does not allow. They are also 400 for a repeated Host, Origin or key header, and 431 for
    // headers over the limit, whether one 16 KiB line or 20000 short ones.
    for (const Case& c : cases) {
        const std::string reply = raw_exchange(port, c.bytes);
        EXPECT_EQ(status_of(reply), c.status) << c.name << ": " << reply.substr(0, 200);
    }
    EXPECT_EQ(shell.call_count(), 0u);
    // After every refusal, a proper call still works and reaches the handler as the first call.
    EXPECT_EQ(http_request(port, "POST", "/ipc/echo", {.key = shell.key()}, R"({"a":1})").body, R"({"ok":{"a":1}})");
}

TEST(ShellServer, IdleConnectionsArePushedOutAndThePageIsStillServed) {
    ShellFixture shell;
    ASSERT_TRUE(shell.start());
    auto page = PageClient::connect(shell.port(), shell.key());
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->call(1, "echo"), R"({"id":1,"ok":{}})");

    // Far more than may wait for a head; none of them says a word.
    constexpr int kIdle = 300;
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < kIdle; ++i) idle.push_back(std::make_unique<RawConnection>(shell.port()));
    for (const auto& connection : idle) ASSERT_TRUE(connection->connected());
    // Accepted in order, so the first ones have been pushed out.
    EXPECT_TRUE(idle.front()->closed_by_server());

    // The page socket opened before the flood still works, and new POST and socket connections are
    // still accepted.
    EXPECT_EQ(page->call(2, "echo"), R"({"id":2,"ok":{}})");
    EXPECT_EQ(http_request(shell.port(), "POST", "/ipc/echo", {.key = shell.key()}).status, 200);
    auto another = PageClient::connect(shell.port(), shell.key());
    ASSERT_NE(another, nullptr);
    EXPECT_EQ(another->call(1, "echo"), R"({"id":1,"ok":{}})");
}

TEST(ShellServer, OneCallIsBoundedRefusedInTurkishAndNoReplyEchoesAHugeArgument) {
    ShellFixture shell;
    ASSERT_TRUE(shell.start());
    auto page = PageClient::connect(shell.port(), shell.key());
    ASSERT_NE(page, nullptr);
    // Names of shell services are answered by the shell itself, "not found" included.
    const std::string long_name = "plugin:" + std::string(1u << 20, 'x');
    const std::string reply = page->call(1, long_name);
    EXPECT_LT(reply.size(), 200u);
    // The expected text keeps plugin: and 57 x's, which are the name's first 64 bytes, followed by
    // an ellipsis.
    EXPECT_EQ(reply, R"({"id":1,"err":"Command plugin:)" + std::string(57, 'x') + R"(… not found"})");
    // Here 7 + 56 bytes come before ş, whose two bytes would end at byte 65. So ş is dropped
    // whole, leaving 63 bytes and the ellipsis.
    EXPECT_EQ(page->call(2, "plugin:" + std::string(56, 'x') + "ş"),
              R"({"id":2,"err":"Command plugin:)" + std::string(56, 'x') + R"(… not found"})")
        << "cut at a character boundary";

    // A message over the bound is refused in Turkish by its id, however far
    // over; the socket goes on serving.
    for (const std::size_t over : {std::size_t{1}, shell::kMaxCallBytes * 3}) {
        const std::string call = R"({"id":3,"cmd":"echo","args":{"a":")" + std::string(shell::kMaxCallBytes + over, 'a') + R"("}})";
        page->send(call);
        EXPECT_EQ(page->receive(),
                  R"({"id":3,"err":")" + shell::call_too_large_text(call.size(), shell::kMaxCallBytes) + R"("})");
        // The socket goes on to serve the next call.
        EXPECT_EQ(page->call(4, "echo"), R"({"id":4,"ok":{}})");
    }
    // Without an id at its head there is no one to answer; the socket stays.
    page->send(R"({"cmd":"echo","id":5,"args":{"a":")" + std::string(shell::kMaxCallBytes, 'a') + R"("}})");
    EXPECT_EQ(page->call(6, "echo"), R"({"id":6,"ok":{}})");
}

// The largest buffer the kernel gives a TCP socket for one direction
// ("tcp_wmem" or "tcp_rmem"): the third number of its setting; 32 MiB when it
// cannot be read.
std::size_t tcp_buffer_limit(const std::string& setting) {
    std::ifstream file("/proc/sys/net/ipv4/" + setting);
    std::size_t least = 0, initial = 0, most = 0;
    // The setting holds three numbers and the third is the largest; for 4096 131072 6291456 it
    // returns 6291456.
    if (file >> least >> initial >> most) return most;
    return std::size_t{32} << 20;
}

// A page that stops reading: what waits for it grows to the bound, then its
// socket is closed and reported, while a page that reads gets every event.
TEST(ShellServer, APageThatStopsReadingLosesItsSocketAtTheBound) {
    ShellFixture shell;
    ASSERT_TRUE(shell.start());
    auto stuck = registered_page(shell);
    auto live = registered_page(shell);
    ASSERT_NE(stuck, nullptr);
    ASSERT_NE(live, nullptr);

    // Past the bound with room for the most the kernel may buffer on both
    // ends of the connection (its TCP send and receive limits), and a
    // quarter more.
    constexpr std::size_t kEventBytes = std::size_t{256} << 10;
    const std::size_t kernel_buffers = tcp_buffer_limit("tcp_wmem") + tcp_buffer_limit("tcp_rmem");
    // With both kernel limits at the 32 MiB fallback, kernel_buffers is 64 MiB. That alone gives
    // 64 MiB * 5/4 / 256 KiB = 320 events, plus kMaxQueuedBytes * 5/4 / 256 KiB more.
    const std::size_t kEvents = (shell::server_detail::kMaxQueuedBytes + kernel_buffers) * 5 / 4 / kEventBytes;
    // Each payload is a JSON string of 256 KiB of x.
    const std::string payload = '"' + std::string(kEventBytes, 'x') + '"';
    const std::string event = R"({"event":"scan-page","payload":)" + payload + "}";
    ::testing::internal::CaptureStderr();
    for (std::size_t i = 0; i < kEvents; ++i) {
        shell.app().handle()->emit("scan-page", payload);
        // In step with the live page, so that nothing waits for it.
        ASSERT_EQ(live->receive(), event) << i;
    }
    const std::string reported = ::testing::internal::GetCapturedStderr();
    // The closing is reported on standard error, which was captured while the events were sent.
    EXPECT_NE(reported.find("kavrin: network: page socket: "), std::string::npos) << reported;
    EXPECT_NE(reported.find("does not read; closed"), std::string::npos) << reported;

    // What the kernel held still arrives, then the end: never every event.
    std::size_t received = 0;
    while (stuck->receive() == event) ++received;
    EXPECT_LT(received, kEvents);

    // The live page keeps working, and a new page can still register.
    EXPECT_EQ(live->call(2, "echo"), R"({"id":2,"ok":{}})");
    EXPECT_NE(registered_page(shell), nullptr);
}

// A message larger than the bound (a 10,000-page job's list) is read while
// events gather behind it: the page that reads keeps its socket and has them all.
TEST(ShellServer, APageReadingAMessageLargerThanTheBoundKeepsItsSocket) {
    ShellFixture shell;
    ASSERT_TRUE(shell.start());
    auto page = registered_page(shell);
    ASSERT_NE(page, nullptr);

    // Larger than the kernel's buffers can take too, so that it is still
    // being written when the next events come.
    const std::size_t kernel_buffers = tcp_buffer_limit("tcp_wmem") + tcp_buffer_limit("tcp_rmem");
    // The payload exceeds the bound plus both kernel buffers.
    const std::string large = '"' + std::string(shell::server_detail::kMaxQueuedBytes + kernel_buffers, 'x') + '"';
    constexpr int kSmallEvents = 8;
    ::testing::internal::CaptureStderr();
    shell.app().handle()->emit("scan-page", large);
    // Eight small events are queued behind it while it is still being written.
    for (int i = 0; i < kSmallEvents; ++i) shell.app().handle()->emit("scan-page", std::to_string(i));

    EXPECT_EQ(page->receive(), R"({"event":"scan-page","payload":)" + large + "}");
    for (int i = 0; i < kSmallEvents; ++i)
        EXPECT_EQ(page->receive(), R"({"event":"scan-page","payload":)" + std::to_string(i) + "}");
    EXPECT_EQ(page->call(2, "echo"), R"({"id":2,"ok":{}})");
    const std::string reported = ::testing::internal::GetCapturedStderr();
    // No closing was reported for this page.
    EXPECT_EQ(reported.find("does not read"), std::string::npos) << reported;
}

// Failures are reported in one line; the ordinary ends of a connection are not.
TEST(ShellServer, NetworkFailuresAreReportedAndOrdinaryEndsAreNot) {
    namespace net = boost::asio;
    namespace beast = boost::beast;
    using shell::server_detail::network_failure_line;
    const struct {
        beast::error_code error;
        std::optional<std::string> line;
    } cases[] = {
        {{}, std::nullopt},
        {net::error::operation_aborted, std::nullopt},
        {net::error::eof, std::nullopt},
        {net::error::not_connected, std::nullopt},
        {beast::http::error::end_of_stream, std::nullopt},
        {beast::websocket::error::closed, std::nullopt},
        {beast::error::timeout, std::nullopt},
        {net::error::connection_reset, "kavrin: network: page socket read: Connection reset by peer"},
        {net::error::no_descriptors, "kavrin: network: page socket read: Too many open files"},
        {beast::websocket::error::message_too_big, "kavrin: network: page socket read: The WebSocket message exceeded the locally configured limit"},
        {beast::http::error::partial_message, "kavrin: network: page socket read: partial message"},
    };
    // Ordinary ends give nullopt: no error, a cancelled operation, end of stream, not connected, a
    // closed socket or a timeout. Real failures give one line naming the place and the error's
    // message.
    for (const auto& c : cases) EXPECT_EQ(network_failure_line("page socket read", c.error), c.line) << c.error.message();
}

TEST(ShellServer, ThePortIsRememberedAndAnotherIsTakenWhenItIsBusy) {
    TempDir root;
    const fs::path data = root.path() / "veri";
    std::uint16_t first_port = 0;
    {
        ShellFixture first({}, {}, data);
        ASSERT_TRUE(first.start());
        first_port = first.port();
        // The port is stored in the data folder once start has succeeded.
        EXPECT_EQ(shell::read_remembered_port(data), first_port);
    }
    ShellFixture again({}, {}, data);
    // A new fixture on the same folder picks up the stored port before it starts.
    EXPECT_EQ(again.port(), first_port);
    ASSERT_TRUE(again.start());
    ShellFixture busy({}, {}, data);
    // While that port is taken, another one is chosen and stored in its place.
    EXPECT_NE(busy.port(), first_port);
    ASSERT_TRUE(busy.start());
    EXPECT_EQ(shell::read_remembered_port(data), busy.port());
}

TEST(ShellServer, ScriptedDialogsAnswerThroughTheDialogService) {
    ShellFixture shell;
    // The script lists the dialogs expected, in order, with the result each one gives.
    Result<std::shared_ptr<shell::ScriptedDialogs>> script = shell::ScriptedDialogs::from_text(
        R"([{"kind":"open","result":["/tmp/a.png","/tmp/b.png"]},{"kind":"message","result":true}])");
    ASSERT_TRUE(script);
    shell.dialogs().set(script.value());
    ASSERT_TRUE(shell.start());
    auto page = PageClient::connect(shell.port(), shell.key());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->call(1, "plugin:dialog|open", R"({"multiple":true,"filters":[{"name":"Görüntü","extensions":["png"]}]})"),
              R"({"id":1,"ok":["/tmp/a.png","/tmp/b.png"]})");
    // A save dialog where a message dialog is expected gives an error and does not use up the
    // step, so call 3 still gets it.
    EXPECT_EQ(page->call(2, "plugin:dialog|save", "{}"),
              R"({"id":2,"err":"dialog script: expected a message dialog, not save"})");
    EXPECT_EQ(page->call(3, "plugin:dialog|message", R"({"message":"Tamam mı?","buttons":"yes_no"})"),
              R"({"id":3,"ok":true})");
    // No steps are left in the script.
    EXPECT_EQ(page->call(4, "plugin:dialog|message", R"({"message":"Bir daha?"})"),
              R"({"id":4,"err":"dialog script: no step left for a message dialog"})");
    // A message dialog without a message string is refused.
    EXPECT_EQ(page->call(5, "plugin:dialog|message", R"({"title":"x"})"),
              R"({"id":5,"err":"invalid args `message`: expected a string"})");
    // Dialog calls never reach the program's handler.
    EXPECT_EQ(shell.call_count(), 0u);
}

TEST(ShellServer, PageDialogsGoToEveryPageAndTheFirstAnswerWins) {
    ShellFixture shell;
    auto emit_through = [&shell](std::string_view event, std::string payload) {
        shell.app().handle()->emit(event, std::move(payload));
    };
    // PageDialogs sends its requests as events through the app's emit.
    shell.dialogs().set(std::make_shared<shell::PageDialogs>(emit_through, "/"));
    ASSERT_TRUE(shell.start());
    auto asking = PageClient::connect(shell.port(), shell.key());
    auto other = PageClient::connect(shell.port(), shell.key());
    ASSERT_NE(asking, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(other->call(1, "echo"), R"({"id":1,"ok":{}})");

    // The asking page gets no reply until some page answers.
    asking->send(R"({"id":9,"cmd":"plugin:dialog|message","args":{"message":"Silinsin mi?","buttons":{"yes":"Sil","no":"Vazgeç"},"destructive":true}})");
    const std::string request =
        R"({"event":"dialog-request","payload":{"request":1,"dialog":{"kind":"message","message":"Silinsin mi?","title":"","level":"info","buttons":["Sil","Vazgeç"],"destructive":true}}})";
    EXPECT_EQ(asking->receive(), request);
    // The request reaches both pages as request 1, with the buttons in the order given.
    EXPECT_EQ(other->receive(), request);

    EXPECT_EQ(other->call(2, "plugin:dialog|answer", R"({"request":1,"result":true})"), R"({"id":2,"ok":null})");
    // The answering page received dialog-closed as an event next to its reply.
    EXPECT_EQ(other->events, std::vector<std::string>{R"({"event":"dialog-closed","payload":{"request":1}})"});
    // The asking page gets its answer and the closing event, in either order.
    std::vector<std::string> got = {asking->receive(), asking->receive()};
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{R"({"event":"dialog-closed","payload":{"request":1}})", R"({"id":9,"ok":true})"}));
    // A second answer to a closed request is refused.
    EXPECT_EQ(asking->call(3, "plugin:dialog|answer", R"({"request":1,"result":false})"),
              R"({"id":3,"err":"Bu pencere artık açık değil."})");
}

TEST(ShellServer, TheOpenerServiceOpensOnlyAllowedAddresses) {
    TempDir folder;
    const fs::path record = folder.path() / "açılan.txt";
    ShellFixture shell;
    ASSERT_TRUE(shell.start());
    // Stands in for xdg-open: writes its argument to a file.
    shell::OpenerService opener([record](std::string_view url) {
        // sh -c assigns the words after its script to $0 and $1, so $0 is the record path and $1
        // the URL.
        return platform::open_url(url, {"/bin/sh", "-c", "printf '%s' \"$1\" > \"$0\"", record.string()});
    });
    std::vector<std::pair<std::string, std::optional<std::string>>> results;
    // The javascript: and file: addresses are refused with their text, and the https address is
    // opened.
    for (const std::string url : {"javascript:alert(1)", "file:///etc/passwd", "https://kavrin.invalid/yardım?a=1&b=2"}) {
        std::promise<std::pair<bool, std::string>> reply;
        shell::Responder responder([&reply](bool ok, std::string body) { reply.set_value({ok, body}); });
        json::Value args = json::parse("{\"url\":\"" + url + "\"}").value();
        ASSERT_TRUE(opener.handle("open_url", args, responder));
        // Blocks until the responder has been called.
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

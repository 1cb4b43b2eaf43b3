/*
 * Tests how messages from the page are read and how replies are written. parse_call returns the id
 * as raw JSON text apart from the call. A call refused for a bad command or a repeated member can
 * still be answered by id, while a missing, fractional, null or repeated id leaves nothing to
 * answer. For calls over the size bound, leading_call_id recovers the id from the unparsed start,
 * and call_too_large_text writes the refusal. Replies and events are built around payloads that
 * are already JSON text.
 */
#include <gtest/gtest.h>

#include "common/json_write.hpp"
#include "shell/ipc_message.hpp"

namespace kavrin::shell {
namespace {

TEST(ShellIpcMessage, CallsAreReadWithTheirIdCommandAndArguments) {
    struct Case {
        std::string message;
        std::optional<std::string> id;
        std::optional<std::string> command;  // none: the call is refused
        std::string args;
    };
    // The id is kept as written, so a string id keeps its quotes. Missing args become an empty
    // object, while an explicit null stays null.
    const std::vector<Case> cases = {
        {R"({"id":1,"cmd":"app_info","args":{}})", "1", "app_info", "{}"},
        {R"({"cmd":"get_key","args":{"id":"ş"},"id":"a-7"})", "\"a-7\"", "get_key", R"({"id":"ş"})"},
        {R"({"id":2,"cmd":"list_jobs"})", "2", "list_jobs", "{}"},
        {R"({"id":3,"cmd":"save_key","args":null})", "3", "save_key", "null"},
        {R"({"id":4,"cmd":5})", "4", std::nullopt, ""},
        {R"({"id":5})", "5", std::nullopt, ""},
        {R"({"id":1.5,"cmd":"x"})", std::nullopt, std::nullopt, ""},
        {R"({"id":null,"cmd":"x"})", std::nullopt, std::nullopt, ""},
        {R"({"cmd":"x"})", std::nullopt, std::nullopt, ""},
        {R"([1,2])", std::nullopt, std::nullopt, ""},
        {"{", std::nullopt, std::nullopt, ""},
        // Of two ids neither is answered.
        {R"({"id":6,"id":7,"cmd":"x"})", std::nullopt, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const CallParse parse = parse_call(c.message);
        EXPECT_EQ(parse.id, c.id);
        // ASSERT stops the case here, so later lines never read the call of a refused parse.
        ASSERT_EQ(parse.call.ok(), c.command.has_value());
        if (!c.command) continue;
        EXPECT_EQ(parse.call->command, *c.command);
        std::string args;
        json::write_value(args, parse.call->args);
        EXPECT_EQ(args, c.args);
    }
}

TEST(ShellIpcMessage, ACallThatGivesAMemberTwiceIsRefused) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"id":8,"cmd":"delete_job","cmd":"app_info"})", "Geçersiz çağrı: `cmd` iki kez verilmiş."},
        {R"({"id":8,"cmd":"x","args":{"a":1},"args":{"a":2}})", "Geçersiz çağrı: `args` iki kez verilmiş."},
        {R"({"id":8,"cmd":"x","args":{},"yeni":1,"yeni":2})", "Geçersiz çağrı: `yeni` iki kez verilmiş."},
    };
    // A repeated member refuses the call, but its single id is still returned. This holds for the
    // known members cmd and args and for unknown ones alike.
    for (const auto& [message, refusal] : cases) {
        const CallParse parse = parse_call(message);
        EXPECT_EQ(parse.id, "8") << message;
        ASSERT_FALSE(parse.call) << message;
        EXPECT_EQ(parse.call.error().message(), refusal);
    }
}

// A call over the bound is not parsed: its id comes from its head, where the
// page writes it first, so that the refusal reaches the caller.
TEST(ShellIpcMessage, TheIdOfACallTooLargeIsTakenFromItsHead) {
    // The id is read only when it is the first member and a complete integer or string followed by
    // a comma or closing brace. Spaces around it are allowed. A truncated value, a fraction, null,
    // a bad string or an array start gives no id.
    const struct { std::string_view head; std::optional<std::string> id; } cases[] = {
        {R"({"id":12,"cmd":"export_txt","args":{"sheets":[{"fie)", "12"},
        {R"(  { "id" : -3 , "cmd")", "-3"},
        {R"({"id":"a-1","cmd":"x")", R"("a-1")"},
        {R"({"id":12})", "12"},
        {R"({"cmd":"x","id":12,)", std::nullopt},
        {R"({"id":"a"b","cmd")", std::nullopt},
        {R"({"id":1.5,"cmd")", std::nullopt},
        {R"({"id":12)", std::nullopt},
        {R"({"id":"abc)", std::nullopt},
        {R"({"id":null,"cmd")", std::nullopt},
        {R"([{"id":1}])", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(leading_call_id(c.head), c.id) << c.head;
}

TEST(ShellIpcMessage, ACallTooLargeIsRefusedInTurkishWithItsSize) {
    // The size is shown in MB with one decimal and a comma: (8 << 20) + 1 bytes is barely over 8
    // MB yet prints 8,1, so the value is rounded up, while 31 << 20 prints 31,0.
    const struct { std::size_t bytes; std::string text; } cases[] = {
        {(8u << 20) + 1, "Programa gönderilen istek çok büyük (8,1 MB; bir istek en çok 8 MB olabilir). İşlem yapılmadı."},
        {std::size_t{31} << 20, "Programa gönderilen istek çok büyük (31,0 MB; bir istek en çok 8 MB olabilir). İşlem yapılmadı."},
    };
    for (const auto& c : cases) EXPECT_EQ(call_too_large_text(c.bytes, 8u << 20), c.text);
}

TEST(ShellIpcMessage, RepliesAndEventsAreWrittenAsJson) {
    // The payload is inserted as given, and an empty payload becomes null. The id is inserted raw,
    // so a quoted id stays a string.
    EXPECT_EQ(reply_ok("7", R"({"a":1})"), R"({"id":7,"ok":{"a":1}})");
    EXPECT_EQ(reply_ok("\"x\"", ""), R"({"id":"x","ok":null})");
    // The error text is escaped as a JSON string, so quotes and the newline come out escaped.
    EXPECT_EQ(reply_err("8", "invalid args `id` for command `get_key`: \"kötü\"\n"),
              R"({"id":8,"err":"invalid args `id` for command `get_key`: \"kötü\"\n"})");
    EXPECT_EQ(event_message("scan-page", R"({"n":1})"), R"({"event":"scan-page","payload":{"n":1}})");
    EXPECT_EQ(event_message("forms-changed", ""), R"({"event":"forms-changed","payload":null})");
}

TEST(ShellIpcMessage, EventNamesAreLettersDigitsAndFewMarks) {
    // Letters, digits, hyphen, underscore, slash and colon are accepted. Empty names, spaces,
    // quotes, dots and non-ASCII letters are not.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"forms-changed", true}, {"scan_page", true}, {"a/b:c", true}, {"", false},
        {"with space", false},   {"şık", false},      {"x\"y", false},  {"a.b", false},
    };
    for (const auto& [name, valid] : cases) EXPECT_EQ(event_name_valid(name), valid) << name;
}

TEST(ShellIpcMessage, PostBodiesAreTheArguments) {
    // An empty or whitespace-only POST body counts as an empty argument object; a body that is not
    // JSON is refused.
    EXPECT_EQ(parse_post_args("")->kind, json::Kind::Object);
    EXPECT_EQ(parse_post_args(" \n")->kind, json::Kind::Object);
    EXPECT_EQ(parse_post_args(R"({"a":1})")->members.size(), 1u);
    EXPECT_FALSE(parse_post_args("a=1"));
}

}  // namespace
}  // namespace kavrin::shell

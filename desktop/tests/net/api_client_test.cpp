/*
 * Checks ApiClient against two scripted agents: which agent a call goes to and when it falls back,
 * that the agent that answered is tried first afterwards, how get turns statuses and failures into
 * errors, how api_error takes the service's detail out of a body, and the header json_post sets.
 * Each Scripted fixture builds a fresh client, so counters start at zero and the order at {0, 1}
 * in every case.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "net/api_client.hpp"

namespace kavrin::net {
namespace {

// The three kinds of exchange: an HTTP answer, a transport failure that allows fallback, and any
// other failure that does not.
Exchange answer(int status, std::string body = "") { return Answer{status, std::move(body), std::nullopt}; }
Exchange transport(std::string text) { return RequestFailure{true, std::move(text)}; }
Exchange other(std::string text) { return RequestFailure{false, std::move(text)}; }

// An agent that gives what it is told and counts its requests.
class ScriptedAgent final : public Agent {
public:
    ScriptedAgent(Exchange reply, std::atomic<int>& sent) : reply_(std::move(reply)), sent_(sent) {}
    // Every call returns the same reply and increments the counter it shares with the fixture.
    Exchange send(const Request&) override {
        ++sent_;
        return reply_;
    }

private:
    Exchange reply_;
    std::atomic<int>& sent_;
};

struct Scripted {
    // The counters are declared before the client, so they are destroyed after it and the agents'
    // references stay valid for the client's whole life.
    std::atomic<int> sent0{0};
    std::atomic<int> sent1{0};
    ApiClient client;
    Scripted(Exchange first, Exchange second)
        : client({std::make_unique<ScriptedAgent>(std::move(first), sent0),
                  std::make_unique<ScriptedAgent>(std::move(second), sent1)}) {}
    Exchange call() {
        return client.call([](Agent& agent) { return agent.send(Request{}); });
    }
};

// Anything that is not an answer is taken to be a failure; the prefix shows which kind.
std::string describe(const Exchange& exchange) {
    if (const Answer* a = answer_of(exchange)) return "HTTP " + std::to_string(a->status);
    const RequestFailure* f = failure_of(exchange);
    return (f->transport ? "transport: " : "other: ") + f->description;
}

TEST(ApiClientCall, FallsBackOnlyAfterATransportFailure) {
    struct Case {
        const char* name;
        Exchange agent0;
        Exchange agent1;
        std::string result;
        int sent1;
        // order is the pair of agent indices in the order the client will try them next.
        std::pair<int, int> order;
    };
    const Case cases[] = {
        {"preferred answers", answer(200), answer(500), "HTTP 200", 0, {0, 1}},
        {"preferred answers an error status", answer(503), answer(200), "HTTP 503", 0, {0, 1}},
        {"preferred times out, other answers 404", transport("timeout"), answer(404), "HTTP 404", 1, {1, 0}},
        {"both transport failures: the second", transport("first"), transport("second"), "transport: second", 1, {0, 1}},
        {"too many redirects: not retried", other("çok fazla yönlendirme"), answer(200), "other: çok fazla yönlendirme", 0, {0, 1}},
        {"other fails otherwise: its failure", transport("first"), other("bad proxy"), "other: bad proxy", 1, {0, 1}},
    };
    // E.g. the timeout case: agent 0 fails in transport, agent 1 answers 404, which is returned as
    // is, and agent 1 moves to the front, giving {1, 0}; when agent 1 also fails in transport the
    // order stays {0, 1}.
    for (const auto& c : cases) {
        Scripted scripted(c.agent0, c.agent1);
        EXPECT_EQ(describe(scripted.call()), c.result) << c.name;
        EXPECT_EQ(scripted.sent0.load(), 1) << c.name;
        EXPECT_EQ(scripted.sent1.load(), c.sent1) << c.name;
        EXPECT_EQ(scripted.client.order(), c.order) << c.name;
    }
}

TEST(ApiClientCall, TheAgentThatAnsweredIsTriedFirstNextTime) {
    Scripted scripted(transport("down"), answer(200));
    (void)scripted.call();
    (void)scripted.call();
    // The second call goes straight to agent 1, so agent 0 is not asked again.
    EXPECT_EQ(scripted.sent0.load(), 1);
    EXPECT_EQ(scripted.sent1.load(), 2);
}

TEST(ApiClientGet, OnlyStatus200Counts) {
    const std::pair<Exchange, std::string> cases[] = {
        {answer(200, "gövde"), ""},
        {answer(204), "sunucu hatası (HTTP 204)"},
        {answer(404), "sunucu hatası (HTTP 404)"},
        {other("geçersiz adres"), "Sunucuya bağlanılamadı. İnternet bağlantınızı kontrol edin. (geçersiz adres)"},
    };
    for (const auto& [reply, error] : cases) {
        // Agent 1 answers 500 so that reaching it would change the result; none of these cases
        // falls back.
        Scripted scripted(reply, answer(500));
        auto got = scripted.client.get("https://127.0.0.1:1/v1/forms");
        if (error.empty()) {
            ASSERT_TRUE(got) << got.error().message();
            EXPECT_EQ(got->body, "gövde");
        } else {
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error().message(), error);
        }
    }
}

TEST(ApiClientGet, NoAnswerOnEitherAgentIsTheServiceSentenceWithTheLastDetail) {
    Scripted scripted(transport("Failed to connect to 127.0.0.1 port 1"), transport("Connection timed out after 15000 ms"));
    auto got = scripted.client.get("https://127.0.0.1:1/v1/forms");
    ASSERT_FALSE(got);
    // The detail in parentheses is agent 1's, the last one tried.
    EXPECT_EQ(got.error().message(),
              "Sunucuya bağlanılamadı. İnternet bağlantınızı kontrol edin. (Connection timed out after 15000 ms)");
}

TEST(ApiError, TheServiceDetailElseTheStatus) {
    struct Case {
        int status;
        std::string body;
        bool body_failed;
        std::string expected;
    };
    const Case cases[] = {
        {401, R"({"detail":"E-posta veya şifre hatalı."})", false, "E-posta veya şifre hatalı."},
        {422, R"( {"detail":[{"loc":["body","email"],"msg":"field required"}]} )", false,
         R"([{"loc":["body","email"],"msg":"field required"}])"},
        {400, R"({"detail":null,"x":1})", false, "null"},
        {400, R"({"detail":12.50})", false, "12.50"},
        {400, R"({"detail":{"b":1,"a":"ş"}})", false, R"({"b":1,"a":"ş"})"},
        {422, R"({"error":"x"})", false, "Sunucu hatası (HTTP 422)"},
        {422, R"({"detail":"a","detail":"b"})", false, "Sunucu hatası (HTTP 422)"},
        {502, "<html><body>Bad gateway</body></html>", false, "Sunucu hatası (HTTP 502)"},
        {500, R"({"detail":"x"} {"detail":"y"})", false, "Sunucu hatası (HTTP 500)"},
        {500, R"(["detail"])", false, "Sunucu hatası (HTTP 500)"},
        {500, R"({"detail":"kesik)", true, "Sunucu hatası (HTTP 500)"},
    };
    // A string detail is given unquoted; any other detail value is given as its JSON text, keeping
    // number form and key order. A missing or repeated detail, a body that is not a single JSON
    // object, or a body that failed to read gives the status sentence.
    for (const auto& c : cases) {
        Answer answer{c.status, c.body, std::nullopt};
        if (c.body_failed) answer.body_error = Error("yanıt gövdesi 10485760 bayttan uzun");
        const Error error = api_error(answer);
        EXPECT_EQ(error.message(), c.expected) << c.body;
        // The message stands alone, with no cause chained under it.
        EXPECT_EQ(error.chain().size(), 1u);
    }
}

TEST(JsonPost, CarriesTheJsonContentType) {
    const Request request = json_post("https://127.0.0.1:1/v1/auth/login", R"({"email":"a"})");
    EXPECT_EQ(request.method, "POST");
    // The POST carries exactly one header, the content type with its charset.
    ASSERT_EQ(request.headers.size(), 1u);
    EXPECT_EQ(request.headers[0].second, "application/json; charset=utf-8");
}

}  // namespace
}  // namespace kavrin::net

/*
 * Checks soap_post against a fake HTTP server on loopback. Each case serves one scripted reply,
 * and the test compares the SoapReply built from it with the one request the server recorded.
 * printable_content_type is tested on its own first, since the reply's Content-Type goes through
 * it. Two paths fail: a port where nothing answers, and a body shorter than announced. They are
 * told apart by whether the message names a connection error.
 */
#include "scanner/soap_post.hpp"

#include <gtest/gtest.h>

#include "fake_http_server.hpp"
#include "fake_ws_scan_device.hpp"

namespace kavrin::scanner {
namespace {

using testing::FakeHttpServer;
using testing::FakeReply;
using testing::FakeRequest;

// Short overall timeout of the requests here: every peer is on loopback and answers at once.
constexpr std::chrono::milliseconds kTestTimeout{5000};

// One byte outside visible ASCII, space and tab empties the whole value rather than being
// stripped. So 0x01, 0x7F and the UTF-8 pair C3 A7 each give an empty string, as does a null
// pointer.
TEST(PrintableContentType, VisibleAsciiSpaceAndTabOnly) {
    const std::string plain = "application/soap+xml; charset=utf-8";
    const std::string tabbed = "multipart/related;\tboundary=x";
    const std::string accented = "text/xml; name=\xC3\xA7";
    const std::string control = std::string("text/xml\x01");
    const std::string deleted = "text/xml\x7F";
    EXPECT_EQ(printable_content_type(nullptr), "");
    EXPECT_EQ(printable_content_type(&plain), plain);
    EXPECT_EQ(printable_content_type(&tabbed), tabbed);
    EXPECT_EQ(printable_content_type(&accented), "");
    EXPECT_EQ(printable_content_type(&control), "");
    EXPECT_EQ(printable_content_type(&deleted), "");
}

TEST(SoapPost, EveryStatusIsAReply) {
    struct Case {
        const char* name;
        FakeReply reply;
        SoapReply expected;
    };
    const std::string fault_body = testing::soap_fault_reply("wscn:ServerErrorInternalError", "boom").body;
    // A status other than 2xx is still a reply, not an error: 500 and 404 come back with their
    // bodies, and reading the fault is left to the caller.
    const std::vector<Case> cases = {
        {"fault with status 500",
         FakeReply{500, {{"Content-Type", "application/soap+xml"}}, fault_body, {}, false, {}},
         SoapReply{500, "application/soap+xml", {fault_body.begin(), fault_body.end()}}},
        {"status 404 without content type", FakeReply{404, {}, "nope", {}, false, {}},
         SoapReply{404, "", {'n', 'o', 'p', 'e'}}},
        {"content type with other bytes is dropped",
         FakeReply{200, {{"Content-Type", "text/xml; x=\xC3\xA7"}}, "ok", {}, false, {}},
         SoapReply{200, "", {'o', 'k'}}},
    };
    for (const Case& c : cases) {
        FakeHttpServer server("127.0.0.1", [&](const FakeRequest&) { return c.reply; });
        HttpAgent client(kTestTimeout);
        const std::string url = server.origin() + "/scan";
        const auto reply = soap_post(client, url, "<envelope/>");
        ASSERT_TRUE(reply) << c.name << ": " << reply.error().full();
        EXPECT_EQ(*reply, c.expected) << c.name;
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 1u) << c.name;
        EXPECT_EQ(requests[0].method, "POST");
        EXPECT_EQ(requests[0].target, "/scan");
        EXPECT_EQ(requests[0].body, "<envelope/>");
        // The request's content type is fixed, whatever the reply carries.
        ASSERT_NE(requests[0].header("content-type"), nullptr);
        EXPECT_EQ(*requests[0].header("content-type"), "application/soap+xml; charset=utf-8");
    }
}

TEST(SoapPost, NoResponseIsAConnectionError) {
    HttpAgent client(kTestTimeout);
    // Nothing answers on this port, so the message is the URL followed by the Turkish
    // connection-error text. The HttpAgent's own error stays beneath it in the chain, which is why
    // there are at least two entries.
    const std::string url = "http://127.0.0.1:" + std::to_string(testing::closed_loopback_port()) + "/scan";
    const auto reply = soap_post(client, url, "<envelope/>");
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().message(), url + ": bağlantı hatası");
    EXPECT_GE(reply.error().chain().size(), 2u) << "the client's error is kept as the cause";
}

TEST(SoapPost, ABodyCutShortIsTheClientsOwnError) {
    FakeHttpServer server("127.0.0.1", [](const FakeRequest&) {
        // The five-byte body falls short of the 1000 given to the fake server, and soap_post must
        // pass the agent's error on rather than call it a connection error.
        return FakeReply{200, {{"Content-Type", "application/soap+xml"}}, "short", std::size_t{1000}, false, {}};
    });
    HttpAgent client(kTestTimeout);
    const auto reply = soap_post(client, server.origin() + "/", "<envelope/>");
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().message().find("bağlantı hatası"), std::string::npos) << reply.error().message();
}

}  // namespace
}  // namespace kavrin::scanner

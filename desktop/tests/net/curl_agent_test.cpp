// The agents against the fake vendor service over real HTTPS on loopback.

#include <gtest/gtest.h>

#include "fake_vendor.hpp"
#include "net/agent.hpp"
#include "vendor_fixture.hpp"

namespace kavrin::net {
namespace {

using vendor_fake::FakeConnectProxy;
using vendor_fake::FakeVendor;
using vendor_fake::VendorReply;
using vendor_fake::VendorRequest;

std::unique_ptr<Agent> agent(TlsStack stack = TlsStack::System, std::string proxy = "",
                             std::chrono::seconds limit = std::chrono::seconds(5)) {
    AgentOptions options;
    options.limit = limit;
    options.stack = stack;
    options.proxy.proxy = std::move(proxy);
    options.trust_file = vendor_fake::shared_trust_file();
    return make_curl_agent(std::move(options));
}

Request get(std::string url) {
    Request request;
    request.url = std::move(url);
    return request;
}

Request post(std::string url, std::string body) {
    Request request;
    request.method = "POST";
    request.url = std::move(url);
    request.body = std::move(body);
    return request;
}

Answer expect_answer(const Exchange& exchange) {
    if (const RequestFailure* failure = failure_of(exchange)) ADD_FAILURE() << failure->description;
    const Answer* answer = answer_of(exchange);
    return answer != nullptr ? *answer : Answer{};
}

RequestFailure expect_failure(const Exchange& exchange) {
    const RequestFailure* failure = failure_of(exchange);
    if (failure == nullptr) ADD_FAILURE() << "answered " << answer_of(exchange)->status;
    return failure != nullptr ? *failure : RequestFailure{};
}

TEST(CurlAgent, BothStacksReachTheServiceTheyTrust) {
    FakeVendor vendor(vendor_fake::shared_test_ca());
    for (TlsStack stack : {TlsStack::System, TlsStack::Portable}) {
        const Answer answer = expect_answer(agent(stack)->send(get(vendor.base() + "/health")));
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.body, "ok");
    }
}

TEST(CurlAgent, AnUntrustedCertificateIsATransportFailureAndNothingIsSent) {
    FakeVendor stranger(vendor_fake::stranger_ca());
    const RequestFailure failure = expect_failure(agent()->send(post(stranger.base() + "/v1/auth/login", "{}")));
    EXPECT_TRUE(failure.transport);
    EXPECT_TRUE(stranger.requests().empty());
}

TEST(CurlAgent, ARedirectToPlainHttpIsRefusedBeforeAnythingReachesIt) {
    FakeVendor vendor(vendor_fake::shared_test_ca());
    auto plain = FakeVendor::plain();
    vendor.on("POST", "/v1/auth/login", [&](const VendorRequest&) {
        return VendorReply::redirect(307, plain->base() + "/v1/auth/login");
    });
    vendor.on("GET", "/v1/forms", [&](const VendorRequest&) { return VendorReply::redirect(302, plain->base() + "/v1/forms"); });
    for (const Request& request : {post(vendor.base() + "/v1/auth/login", R"({"password":"gizli"})"),
                                   get(vendor.base() + "/v1/forms")}) {
        const RequestFailure failure = expect_failure(agent()->send(request));
        EXPECT_FALSE(failure.transport);
        EXPECT_NE(failure.description.find("yalnızca https"), std::string::npos) << failure.description;
    }
    EXPECT_EQ(plain->connections(), 0u);
}

TEST(CurlAgent, ARequestWithABodyNeverFollowsARedirectToAnotherHost) {
    FakeVendor vendor(vendor_fake::shared_test_ca());
    vendor.on("POST", "/v1/auth/login", [&](const VendorRequest&) {
        return VendorReply::redirect(307, vendor.base_by_name() + "/v1/auth/login2");
    });
    const RequestFailure failure = expect_failure(agent()->send(post(vendor.base() + "/v1/auth/login", "{}")));
    EXPECT_FALSE(failure.transport);
    EXPECT_NE(failure.description.find("başka bir sunucuya"), std::string::npos) << failure.description;
    EXPECT_TRUE(vendor.requests_to("/v1/auth/login2").empty());
}

TEST(CurlAgent, RedirectsThatStayWithinTheRulesAreFollowed) {
    FakeVendor vendor(vendor_fake::shared_test_ca());
    vendor.on("POST", "/eski", [&](const VendorRequest&) { return VendorReply::redirect(307, "/yeni"); });
    vendor.on("POST", "/yeni", [&](const VendorRequest& r) { return VendorReply::text(200, "aldım " + r.body); });
    vendor.on("GET", "/paket", [&](const VendorRequest&) { return VendorReply::redirect(302, vendor.base_by_name() + "/health"); });

    EXPECT_EQ(expect_answer(agent()->send(post(vendor.base() + "/eski", "gövde"))).body, "aldım gövde");
    EXPECT_EQ(expect_answer(agent()->send(get(vendor.base() + "/paket"))).body, "ok");
}

TEST(CurlAgent, ARedirectLoopEndsAfterTenHops) {
    FakeVendor vendor(vendor_fake::shared_test_ca());
    vendor.on("GET", "/dongu", [&](const VendorRequest&) { return VendorReply::redirect(302, "/dongu"); });
    const RequestFailure failure = expect_failure(agent()->send(get(vendor.base() + "/dongu")));
    EXPECT_FALSE(failure.transport);
    EXPECT_EQ(vendor.requests().size(), 11u);
}

TEST(CurlAgent, ABodyOverTheLimitIsABodyFailureOfAnAnswer) {
    FakeVendor vendor(vendor_fake::shared_test_ca());
    constexpr std::size_t kElevenMiB = 11u << 20;
    vendor.on("GET", "/buyuk", [&](const VendorRequest&) { return VendorReply::text(200, std::string(kElevenMiB, 'x')); });
    const Answer answer = expect_answer(agent()->send(get(vendor.base() + "/buyuk")));
    EXPECT_EQ(answer.status, 200);
    ASSERT_TRUE(answer.body_error.has_value());
    EXPECT_FALSE(answer.text());
}

TEST(CurlAgent, ASilentServerRunsOutTheTimeLimit) {
    FakeVendor vendor(vendor_fake::shared_test_ca());
    vendor.on("GET", "/health", [](const VendorRequest&) {
        VendorReply reply;
        reply.silent = true;
        return reply;
    });
    const RequestFailure& failure =
        expect_failure(agent(TlsStack::System, "", std::chrono::seconds(1))->send(get(vendor.base() + "/health")));
    EXPECT_TRUE(failure.transport);
}

TEST(CurlAgent, GoesThroughAConnectProxyWithCredentialsAndNeverShowsThem) {
    FakeVendor vendor(vendor_fake::shared_test_ca());
    FakeConnectProxy proxy("ogretmen:Pr0xy-Sifre");
    EXPECT_EQ(expect_answer(agent(TlsStack::System, proxy.address(true))->send(get(vendor.base() + "/health"))).body, "ok");
    ASSERT_EQ(proxy.tunnels().size(), 1u);
    EXPECT_EQ(proxy.tunnels()[0].target, "127.0.0.1:" + std::to_string(vendor.port()));

    const std::string wrong = "http://ogretmen:Yanlis-Sifre@127.0.0.1:" + std::to_string(proxy.port());
    const RequestFailure failure = expect_failure(agent(TlsStack::System, wrong)->send(get(vendor.base() + "/health")));
    EXPECT_FALSE(failure.transport);
    EXPECT_EQ(failure.description.find("Yanlis-Sifre"), std::string::npos) << failure.description;
}

TEST(CurlAgent, OnlyHttpsAddressesAreSent) {
    auto plain = FakeVendor::plain();
    const RequestFailure failure = expect_failure(agent()->send(get(plain->base() + "/health")));
    EXPECT_FALSE(failure.transport);
    EXPECT_EQ(plain->connections(), 0u);
}

TEST(RefuseRedirect, HttpsOnlyAndTheSameServerForABody) {
    const Origin first{"https", "api.example", "443"};
    EXPECT_EQ(refuse_redirect(false, first, {"https", "cdn.example", "443"}), std::nullopt);
    EXPECT_EQ(refuse_redirect(true, first, {"https", "api.example", "443"}), std::nullopt);
    EXPECT_NE(refuse_redirect(false, first, {"http", "api.example", "80"}), std::nullopt);
    EXPECT_NE(refuse_redirect(true, first, {"https", "cdn.example", "443"}), std::nullopt);
    EXPECT_NE(refuse_redirect(true, first, {"https", "api.example", "8443"}), std::nullopt);
}

}  // namespace
}  // namespace kavrin::net

// The account session against the fake vendor service over real HTTPS.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <netinet/in.h>
#include <unistd.h>

#include <future>

#include "account/account_session.hpp"
#include "fake_vendor.hpp"
#include "test_files.hpp"
#include "vendor_fixture.hpp"

namespace kavrin::account {
namespace {

using vendor_fake::FakeVendor;
using vendor_fake::VendorReply;
using vendor_fake::VendorRequest;

constexpr const char* kEmail = "ogretmen@okul.test";
// The leading, inner and trailing spaces check that the password reaches the service exactly as
// typed, untrimmed.
constexpr const char* kPassword = "  Parola 1 ";

// No proxy variable and no desktop settings: the tests never depend on the machine's proxy.
net::ProxySources no_environment() {
    // An environment lookup that finds nothing plus an empty second source, so no proxy is ever
    // chosen.
    return {[](std::string_view) { return std::optional<std::string>(); }, {}};
}

class AccountSessionTest : public ::testing::Test {
protected:
    // Each call makes a fresh session over the same data and key folders, as after a restart. The
    // default five-second limit is shortened where a silent server must time out.
    std::shared_ptr<AccountSession> open(const std::string& base, std::chrono::seconds limit = std::chrono::seconds(5)) {
        net::VendorConfig config{base, "127.0.0.1", vendor_fake::shared_trust_file()};
        return AccountSession::open(data(), SecretBox(keys()), config, net::ApiClient::create(limit, config, no_environment()));
    }
    std::shared_ptr<AccountSession> open() { return open(vendor.base()); }
    std::filesystem::path data() const { return home.path() / "veri"; }
    // The key folder lies apart from the data folder, so a test can remove the key while the
    // sealed file stays.
    std::filesystem::path keys() const { return home.path() / "durum" / "com.tellan.kavrin"; }
    std::filesystem::path secrets() const { return data() / kSecretsFile; }
    // Reads the secrets back through the same loader and key. A failed load is recorded as a test
    // failure and then compared as empty Secrets.
    Secrets stored() const {
        auto loaded = load_secrets(data(), SecretBox(keys()));
        EXPECT_TRUE(loaded) << loaded.error().message();
        return loaded ? *loaded : Secrets{};
    }
    // Only the data folder is made here. The key folder must appear with the first seal, which the
    // first test checks.
    void SetUp() override {
        std::filesystem::create_directories(data());
        vendor.add_account(kEmail, kPassword);
    }

    test::TempDir home;
    FakeVendor vendor{vendor_fake::shared_test_ca()};
};

TEST_F(AccountSessionTest, SignInSurvivesARestartAndSignOutForgetsIt) {
    auto first = open();
    // A fresh home starts as guest, with neither the secrets file nor the key on disk.
    EXPECT_EQ(first->status().to_json(), R"({"mode":"guest","name":null,"email":null,"online":false,"last_sync":null})");
    EXPECT_FALSE(std::filesystem::exists(secrets()));
    EXPECT_FALSE(std::filesystem::exists(keys())) << "no key before the first write";

    auto signed_in = first->login(kEmail, kPassword);
    ASSERT_TRUE(signed_in) << signed_in.error().message();
    EXPECT_EQ(signed_in->to_json(),
              R"({"mode":"account","name":null,"email":"ogretmen@okul.test","online":true,"last_sync":null})");
    ASSERT_EQ(vendor.requests_to("/v1/auth/login").size(), 1u);
    EXPECT_EQ(vendor.requests_to("/v1/auth/login")[0].body, R"({"email":"ogretmen@okul.test","password":"  Parola 1 "})");
    EXPECT_EQ(*vendor.requests_to("/v1/auth/login")[0].header("Content-Type"), "application/json; charset=utf-8");

    const std::string token = vendor.issued_tokens().at(0);
    const std::string on_disk = test::read_file(secrets());
    // The file is sealed: neither the issued token nor the e-mail address appears in its bytes.
    EXPECT_EQ(on_disk.find(token), std::string::npos) << "the token is never on disk in the clear";
    EXPECT_EQ(on_disk.find(kEmail), std::string::npos);
    struct stat info {};
    ASSERT_EQ(::stat(secrets().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Only the secrets file is in the data folder; no other file is left beside it after the
    // write.
    EXPECT_EQ(test::file_names(data()), std::vector<std::string>{"gizli.bin"}) << "no temporary file left";

    auto restarted = open();
    // After a restart the account is known from the sealed file, but online stays false until this
    // session reaches the service.
    EXPECT_EQ(restarted->status().to_json(),
              R"({"mode":"account","name":null,"email":"ogretmen@okul.test","online":false,"last_sync":null})");

    auto signed_out = restarted->logout();
    ASSERT_TRUE(signed_out) << signed_out.error().message();
    EXPECT_EQ(signed_out->mode, "guest");
    ASSERT_EQ(vendor.requests_to("/v1/auth/logout").size(), 1u);
    // Logout sends the stored refresh token. The stored record then keeps the key with a null
    // value instead of disappearing.
    EXPECT_EQ(vendor.requests_to("/v1/auth/logout")[0].body, R"({"refresh_token":")" + token + "\"}");
    EXPECT_EQ(stored().to_json(), R"({"refresh_token":null})");
    EXPECT_EQ(open()->status().mode, "guest");
}

TEST_F(AccountSessionTest, AFailedSignInKeepsThePreviousStateAndShowsNoSecret) {
    // 11 << 20 is 11,534,336 bytes, which is above the 10,485,760-byte limit named in the expected
    // error.
    constexpr std::size_t kElevenMiB = 11u << 20;
    struct Case {
        const char* name;
        VendorReply reply;
        std::string text;  // the error, or its beginning
    };
    const Case cases[] = {
        {"wrong password", VendorReply::json(401, R"({"detail":"E-posta veya şifre hatalı."})"), "E-posta veya şifre hatalı."},
        {"detail list", VendorReply::json(422, R"({"detail":[{"msg":"x"}]})"), R"([{"msg":"x"}])"},
        {"HTML page", VendorReply::text(502, "<html>Bad Gateway</html>"), "Sunucu hatası (HTTP 502)"},
        {"no refresh token", VendorReply::json(200, R"({"access_token":"a"})"), "sunucunun yanıtı okunamadı"},
        {"not JSON", VendorReply::text(200, "<html>ok</html>"), "sunucunun yanıtı okunamadı"},
        {"eleven MiB", VendorReply::json(200, std::string(kElevenMiB, ' ')), "yanıt gövdesi 10485760 bayttan uzun"},
    };
    auto session = open();
    ASSERT_TRUE(session->login(kEmail, kPassword));
    const Secrets before = stored();
    for (const auto& c : cases) {
        // The login handler is set again before each sign-in attempt, so each attempt gets its own
        // case's reply.
        vendor.on("POST", "/v1/auth/login", [&](const VendorRequest&) { return c.reply; });
        auto failed = session->login("baska@okul.test", "Sifre-Gizli");
        ASSERT_FALSE(failed) << c.name;
        EXPECT_TRUE(failed.error().message().starts_with(c.text)) << c.name << ": " << failed.error().message();
        // full() holds the whole error chain, and the attempted password must not appear anywhere
        // in it.
        EXPECT_EQ(failed.error().full().find("Sifre-Gizli"), std::string::npos) << c.name;
        EXPECT_EQ(session->status().email, std::optional<std::string>(kEmail)) << c.name;
        // A failed sign-in leaves both the in-memory account and the sealed file exactly as the
        // first sign-in left them.
        EXPECT_EQ(stored(), before) << c.name;
    }
}

TEST_F(AccountSessionTest, AServerThatCannotBeReachedIsSaidSoWithTheClientsReason) {
    // A port with nothing listening gives a refused connection. The message ends with the client's
    // own reason in parentheses.
    auto unreachable = open("https://127.0.0.1:" + std::to_string(vendor_fake::closed_loopback_port()));
    auto refused = unreachable->login(kEmail, kPassword);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().message().starts_with("Sunucuya bağlanılamadı. Giriş için internet gerekli. ("))
        << refused.error().message();
    EXPECT_EQ(unreachable->status().mode, "guest");

    vendor.on("POST", "/v1/auth/login", [](const VendorRequest&) {
        VendorReply reply;
        reply.silent = true;
        return reply;
    });
    // The silent server takes the request and never answers, so only the one-second limit ends the
    // attempt. It is reported with the same cannot-connect wording.
    auto silent = open(vendor.base(), std::chrono::seconds(1))->login(kEmail, kPassword);
    ASSERT_FALSE(silent);
    EXPECT_NE(silent.error().message().find("bağlanılamadı"), std::string::npos);
}

TEST_F(AccountSessionTest, AStatusQueryNeverWaitsForASignInOnTheWay) {
    vendor.on("POST", "/v1/auth/login", [](const VendorRequest&) {
        VendorReply reply = VendorReply::json(200, R"({"refresh_token":"rt-yavas"})");
        reply.delay = std::chrono::seconds(3);
        return reply;
    });
    auto session = open();
    // The sign-in runs on another thread, against a reply delayed by three seconds.
    auto signing_in = std::async(std::launch::async, [&] { return session->login(kEmail, kPassword); });
    // Waiting until the request has arrived makes sure the sign-in is in flight before the status
    // is read.
    ASSERT_TRUE(vendor.wait_for_requests(1, std::chrono::seconds(10)));
    EXPECT_EQ(session->status().mode, "guest");
    session->record_sync(false);
    // Had status or record_sync waited for the sign-in, the delayed reply would have come in and
    // the future would be ready here.
    EXPECT_EQ(signing_in.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
        << "the sign-in was still on its way while the status was read";
    ASSERT_EQ(signing_in.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_TRUE(signing_in.get());
    EXPECT_EQ(session->status().mode, "account");
}

TEST_F(AccountSessionTest, SignOutIsLocalWhateverTheServiceDoes) {
    auto session = open();
    ASSERT_TRUE(session->login(kEmail, kPassword));
    // record_sync(true) sets last_sync, which the logout below must keep.
    session->record_sync(true);
    const auto last_sync = session->status().last_sync;
    ASSERT_TRUE(last_sync.has_value());
    vendor.on("POST", "/v1/auth/logout", [](const VendorRequest&) { return VendorReply::json(500, "{}"); });
    auto out = session->logout();
    ASSERT_TRUE(out);
    // A 500 from the service does not stop the local sign-out, and both online and last_sync are
    // kept.
    EXPECT_EQ(out->to_json(), R"({"mode":"guest","name":null,"email":null,"online":true,"last_sync":)" +
                                  std::to_string(*last_sync) + "}");

    auto again = session->logout();
    ASSERT_TRUE(again);
    // The second logout, made while already a guest, sends no request.
    EXPECT_EQ(vendor.requests_to("/v1/auth/logout").size(), 1u) << "nothing is sent while a guest";
    EXPECT_EQ(stored().to_json(), R"({"refresh_token":null})");
}

TEST_F(AccountSessionTest, ACorruptOrForeignSecretsFileMeansGuestAndIsLeftAlone) {
    auto session = open();
    ASSERT_TRUE(session->login(kEmail, kPassword));
    const std::string sealed = test::read_file(secrets());
    // Each damaged form is written in turn: the sealed file cut by one byte, plain unsealed JSON,
    // and an empty file.
    const std::pair<const char*, std::string> cases[] = {
        {"truncated", sealed.substr(0, sealed.size() - 1)},
        {"not ours", "{\"refresh_token\":\"rt-acik\"}"},
        {"empty", ""},
    };
    for (const auto& [name, bytes] : cases) {
        test::write_file(secrets(), bytes);
        EXPECT_EQ(open()->status().mode, "guest") << name;
        // The unreadable file is left byte for byte as it was, neither removed nor rewritten.
        EXPECT_EQ(test::read_file(secrets()), bytes) << name;
    }
    test::write_file(secrets(), sealed);
    // With the key gone, the sealed file looks like another user's: the session opens as guest and
    // keeps the file.
    std::filesystem::remove(keys() / kKeyFileName);
    EXPECT_EQ(open()->status().mode, "guest") << "another user's file (a key that is not there)";
    EXPECT_EQ(test::read_file(secrets()), sealed);
}

TEST_F(AccountSessionTest, AKeyOthersCanReadIsNeverUsed) {
    auto session = open();
    ASSERT_TRUE(session->login(kEmail, kPassword));
    ::chmod((keys() / kKeyFileName).c_str(), 0640);
    // The key was just made readable by its group (0640), and a new session refuses it and opens
    // as guest.
    EXPECT_EQ(open()->status().mode, "guest");
    auto refused = session->logout();
    ASSERT_FALSE(refused);
    // The already open session cannot seal the cleared record with that key either, so logout
    // reports the failure.
    EXPECT_TRUE(refused.error().message().starts_with("DPAPI işlemi başarısız (")) << refused.error().message();
    // Although the write failed, the session has still dropped to guest in memory.
    EXPECT_EQ(session->status().mode, "guest") << "the token stays out of the record";
}

TEST(AccountStatusJson, MembersInOrder) {
    AccountStatus status{"account", "Ayşe", "a@b.test", true, 1700000000};
    // to_json writes the members in a fixed order: mode, name, email, online, last_sync.
    EXPECT_EQ(status.to_json(), R"({"mode":"account","name":"Ayşe","email":"a@b.test","online":true,"last_sync":1700000000})");
}

TEST(SecretsJson, ReadsAnyObjectAndIgnoresTheRest) {
    // Any JSON object parses, and a refresh_token that is missing or not a string reads as none.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {R"({"refresh_token":"t"})", "t"},
        {R"({"refresh_token":null})", std::nullopt},
        {R"({"x":1})", std::nullopt},
        {R"({"refresh_token":5})", std::nullopt},
    };
    for (const auto& [text, token] : cases) {
        auto secrets = Secrets::from_json(text);
        ASSERT_TRUE(secrets) << text;
        EXPECT_EQ(secrets->refresh_token, token) << text;
    }
    // Text after the object and a top-level array are both refused.
    EXPECT_FALSE(Secrets::from_json(R"({"refresh_token":"t"} x)"));
    EXPECT_FALSE(Secrets::from_json(R"(["t"])"));
}

}  // namespace
}  // namespace kavrin::account

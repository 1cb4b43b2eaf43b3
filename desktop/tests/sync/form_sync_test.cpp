// The forms synchronisation and its background worker against the fake
// vendor service over real HTTPS, with a forms key made for the test.

#include "sync/form_sync.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "app/app_info.hpp"
#include "fake_vendor.hpp"
#include "form_signer.hpp"
#include "fake_app.hpp"
#include "sync/background_sync.hpp"
#include "test_files.hpp"
#include "vendor_fixture.hpp"

namespace kavrin::sync {
namespace {

namespace fs = std::filesystem;
using vendor_fake::FakeVendor;
using vendor_fake::VendorReply;
using vendor_fake::VendorRequest;

// No proxy variable and no desktop settings: the tests never depend on the machine's proxy.
net::ProxySources no_environment() {
    // The variable reader finds nothing for any name, and the second source is empty.
    return {[](std::string_view) { return std::optional<std::string>(); }, {}};
}

// Wraps the signed text in {"signed":"…"} as it is, without escaping.
std::string signed_reply(const std::string& text) { return R"({"signed":")" + text + R"("})"; }

class FormSyncTest : public ::testing::Test {
protected:
    // The registry starts with the built-in kavrin-40 at version 1. The "formlar" folder is not
    // created here, which the failure tests rely on.
    void SetUp() override {
        std::vector<omr::FormPackage> builtin;
        builtin.push_back(*omr::FormPackage::from_json(vendor_fake::test_package_json("kavrin-40", 1)));
        registry = std::make_shared<forms::FormRegistry>(forms_dir(), std::move(builtin));
    }

    fs::path forms_dir() const { return home.path() / "formlar"; }
    net::VendorConfig config() const { return {vendor.base(), "127.0.0.1", vendor_fake::shared_trust_file()}; }

    // Each run builds a new client with a 5 s timeout and no proxy, and verifies with the test
    // signer's public key.
    SyncOutcome run() {
        auto client = net::ApiClient::create(std::chrono::seconds(5), config(), no_environment());
        return sync_forms(*registry, SyncSource{*client, vendor.base(), signer.public_key()});
    }

    void offer(const std::string& list) {
        vendor.on("GET", "/v1/forms", [list](const VendorRequest&) { return VendorReply::json(200, list); });
    }
    // Serves `text` as the signed form at the (already encoded) path.
    void serve(const std::string& path, const std::string& text) {
        vendor.on("GET", path, [text](const VendorRequest&) { return VendorReply::json(200, signed_reply(text)); });
    }
    std::string package(const std::string& id, std::uint32_t version) const {
        return signer.sign(vendor_fake::test_package_json(id, version));
    }

    // The services of a running program, with this test's vendor and key.
    SyncServices services() {
        SyncServices services;
        services.forms = registry;
        services.account = account::AccountSession::open(
            home.path(), account::SecretBox(home.path() / "anahtar"), config(),
            net::ApiClient::create(std::chrono::seconds(5), config(), no_environment()));
        // The worker ignores its registry argument and calls `run()`, which uses the same shared
        // `registry`.
        services.sync = std::make_shared<BackgroundSync>([this](forms::FormRegistry&) { return run(); });
        services.background = std::make_shared<shell::BackgroundThreads>();
        return services;
    }

    test::TempDir home;
    vendor_fake::FormSigner signer;
    FakeVendor vendor{vendor_fake::shared_test_ca()};
    std::shared_ptr<forms::FormRegistry> registry;
};

TEST_F(FormSyncTest, ANewFormIsInstalledStoredAndAnnouncedAfterTheStatus) {
    // The list holds the installed kavrin-40 at version 1 and a new form at version 2 with an
    // unknown member. Only the new form needs fetching.
    offer(R"([{"id":"kavrin-40","version":1},{"id":"yeni-form","version":2,"extra":true}])");
    const std::string text = package("yeni-form", 2);
    serve("/v1/forms/yeni-form", text);
    const SyncServices services = this->services();
    kavrin::test::FakeApp app;

    sync_task(app, services);

    EXPECT_TRUE(vendor.requests_to("/v1/forms/kavrin-40").empty()) << "an installed form is not fetched again";
    // The stored file holds exactly the signed text that was served.
    EXPECT_EQ(test::read_file(forms_dir() / "yeni-form.imzali"), text);
    EXPECT_EQ(test::file_names(forms_dir()), std::vector<std::string>{"yeni-form.imzali"});
    const auto events = app.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].name, "account-status");
    EXPECT_NE(events[0].payload.find(R"("online":true)"), std::string::npos);
    EXPECT_EQ(events[1].name, "forms-changed");
    EXPECT_EQ(events[1].payload, "null");
    const std::string info = app::app_info_json("0.9.5", vendor.base(), registry->list());
    // New forms are listed after the built-in ones.
    EXPECT_LT(info.find(R"("id":"kavrin-40")"), info.find(R"("id":"yeni-form")"));
    EXPECT_EQ(registry->list().back()->id, "yeni-form");

    // Nothing new the next time: the status, and no second announcement.
    sync_task(app, services);
    // The second task adds only the status event, and the new form is still fetched once in all.
    ASSERT_EQ(app.events().size(), 3u);
    EXPECT_EQ(app.events()[2].name, "account-status");
    EXPECT_EQ(vendor.requests_to("/v1/forms/yeni-form").size(), 1u);
}

TEST_F(FormSyncTest, AnIdNeverReshapesTheRequestOrLeavesTheFormsFolder) {
    // Three ids that could bend a path or URL. "../x?y#z" is fetched as ..%2Fx%3Fy%23z and stored
    // as "xyz.imzali". Neither ".." nor "şğü" leaves a file name, so neither is requested.
    offer(R"([{"id":"../x?y#z","version":1},{"id":"..","version":1},{"id":"şğü","version":1}])");
    serve("/v1/forms/..%2Fx%3Fy%23z", package("../x?y#z", 1));
    serve("/v1/forms/%2E%2E", package("..", 1));

    const auto outcome = run();

    ASSERT_FALSE(outcome.error) << outcome.error->full();
    EXPECT_TRUE(outcome.changed);
    EXPECT_EQ(vendor.requests_to("/v1/forms/..%2Fx%3Fy%23z").size(), 1u);
    EXPECT_EQ(vendor.requests_to("/v1/forms/%2E%2E").size(), 0u) << "'..' alone leaves no file name";
    // Two requests in all: the list and the one form with a usable file name.
    EXPECT_EQ(vendor.requests().size(), 2u) << "the list and one form: ids without a file name are passed over";
    EXPECT_EQ(test::file_names(forms_dir()), std::vector<std::string>{"xyz.imzali"});
    EXPECT_EQ(test::file_names(home.path()), (std::vector<std::string>{"formlar"}));
    EXPECT_NE(registry->find("../x?y#z"), nullptr);
    EXPECT_EQ(registry->find(".."), nullptr);
    // The address escapes '/', '?' and '#' as %2F, %3F and %23.
    EXPECT_EQ(form_address("https://h", "a/b?c#d"), "https://h/v1/forms/a%2Fb%3Fc%23d");
}

TEST_F(FormSyncTest, AnOlderPackageNeverOverwritesTheStoredNewerOne) {
    offer(R"([{"id":"kavrin-40","version":3}])");
    const std::string newer = package("kavrin-40", 3);
    serve("/v1/forms/kavrin-40", newer);
    ASSERT_TRUE(run().changed);
    ASSERT_EQ(test::read_file(forms_dir() / "kavrin-40.imzali"), newer);

    // A valid but older package replayed under a greater announced version.
    offer(R"([{"id":"kavrin-40","version":5}])");
    serve("/v1/forms/kavrin-40", package("kavrin-40", 2));
    const auto outcome = run();

    EXPECT_FALSE(outcome.error);
    EXPECT_FALSE(outcome.changed);
    EXPECT_EQ(test::read_file(forms_dir() / "kavrin-40.imzali"), newer);
    EXPECT_EQ(test::file_names(forms_dir()), std::vector<std::string>{"kavrin-40.imzali"}) << "no temporary file left";
    EXPECT_EQ(registry->find("kavrin-40")->version, 3u);
}

TEST_F(FormSyncTest, ATamperedPackageWritesNothingAndLeavesTheAccountOffline) {
    offer(R"([{"id":"a","version":1},{"id":"b","version":1}])");
    serve("/v1/forms/a", package("a", 1));
    std::string tampered = package("b", 1);
    // Flips one character of the signed text to break its signature, whatever that character was.
    tampered[4] = tampered[4] == 'A' ? 'B' : 'A';
    serve("/v1/forms/b", tampered);
    const SyncServices services = this->services();
    // A successful sync is recorded first, so the unchanged `last_sync` proves the failed run did
    // not update it.
    services.account->record_sync(true);
    const auto last_sync = services.account->status().last_sync;
    kavrin::test::FakeApp app;

    sync_task(app, services);

    EXPECT_FALSE(fs::exists(forms_dir() / "b.imzali"));
    EXPECT_EQ(registry->find("b"), nullptr);
    EXPECT_FALSE(services.account->status().online);
    EXPECT_EQ(services.account->status().last_sync, last_sync);
    // The form installed before the failure is announced all the same.
    const auto events = app.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].name, "account-status");
    EXPECT_EQ(events[1].name, "forms-changed");
    // A fresh run reproduces the error, whose text starts with the failing form's id.
    EXPECT_EQ(run().error->full().rfind("b paketi doğrulanamadı: ", 0), 0u);
}

TEST_F(FormSyncTest, FailuresOfTheServiceEndTheRunWithoutChanges) {
    // A null `error` means no error is expected, and an empty one means an error whose message is
    // not checked. The empty list counts as a success with nothing to change.
    const struct { const char* what; int status; const char* list; const char* error; } cases[] = {
        {"empty list", 200, "[]", nullptr},
        {"server error", 500, "{}", "sunucu hatası (HTTP 500)"},
        {"not a list", 200, R"({"id":"a"})", ""},
        {"negative version", 200, R"([{"id":"a","version":-1}])", ""},
        {"id twice", 200, R"([{"id":"a","id":"b","version":1}])", ""},
    };
    for (const auto& c : cases) {
        // Captures `c` by reference; it points into `cases`, which lives for the whole test.
        vendor.on("GET", "/v1/forms", [&c](const VendorRequest&) { return VendorReply::json(c.status, c.list); });
        const auto outcome = run();
        EXPECT_FALSE(outcome.changed) << c.what;
        EXPECT_EQ(outcome.error.has_value(), c.error != nullptr) << c.what;
        if (c.error && *c.error) {
            EXPECT_EQ(outcome.error->message(), c.error) << c.what;
        }
        // No case creates the forms folder.
        EXPECT_FALSE(fs::exists(forms_dir())) << c.what;
    }
    // One list request per case, and never a form request.
    EXPECT_EQ(vendor.requests().size(), std::size(cases)) << "no form requested";
}

TEST_F(FormSyncTest, APackageUnderAnotherIdIsRefused) {
    offer(R"([{"id":"a","version":1}])");
    serve("/v1/forms/a", package("b", 1));
    const auto outcome = run();
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->message(), "paket kimliği uyuşmuyor");
    EXPECT_FALSE(fs::exists(forms_dir()));
}

TEST(FormSyncDown, AServerThatIsDownLeavesTheAccountOffline) {
    test::TempDir home;
    const net::VendorConfig config{"https://127.0.0.1:" + std::to_string(vendor_fake::closed_loopback_port()),
                                   "127.0.0.1", vendor_fake::shared_trust_file()};
    auto client = net::ApiClient::create(std::chrono::seconds(5), config, no_environment());
    forms::FormRegistry registry(home.path() / "formlar", {});
    // The port is closed, so the run fails before any key is used; the key is left empty.
    const auto outcome = sync_forms(registry, SyncSource{*client, config.base, ""});
    EXPECT_TRUE(outcome.error);
    EXPECT_FALSE(outcome.changed);
}

// At most one worker and one pending run: requests made while a worker is busy fold into a single
// extra run.
TEST(SyncGate, OneRunsAndOneWaits) {
    SyncGate gate;
    EXPECT_TRUE(gate.request()) << "the first request starts a worker";
    EXPECT_FALSE(gate.request());
    EXPECT_FALSE(gate.request()) << "further requests fold into the one waiting run";
    EXPECT_TRUE(gate.run_again()) << "the worker runs once more";
    EXPECT_FALSE(gate.run_again()) << "and then ends";
    EXPECT_TRUE(gate.request()) << "after which a request starts a worker again";
}

TEST_F(FormSyncTest, ManyRequestsStartOneWorkerAtATime) {
    std::atomic<int> running{0}, most{0}, runs{0};
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    SyncServices services;
    services.forms = registry;
    // The account comes from a `services()` bundle; only `forms`, `account` and `sync` are set
    // here.
    services.account = this->services().account;
    // Each run blocks on `released` and records the highest number of runs active at once.
    services.sync = std::make_shared<BackgroundSync>([&](forms::FormRegistry&) {
        const int now = ++running;
        most = std::max(most.load(), now);
        released.wait();
        --running;
        ++runs;
        return SyncOutcome{};
    });
    auto app = std::make_shared<kavrin::test::FakeApp>();
    // Five requests while the first run is still blocked should yield one worker plus one folded
    // rerun.
    for (int i = 0; i < 5; ++i) spawn_sync(app, services);
    release.set_value();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // One account-status event per run, so two events mean both runs ended. The 10 s deadline
    // bounds the wait.
    while (app->events_named("account-status").size() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The gate opens once the worker has gone; a request then starts a new one.
    while (!services.sync->gate.request() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Two runs in all, never two at once.
    EXPECT_EQ(runs.load(), 2);
    EXPECT_EQ(most.load(), 1);
}

}  // namespace
}  // namespace kavrin::sync

namespace kavrin::sync {
namespace {

TEST(SpawnSync, NoRunStartsOnceTheProgramQuits) {
    SyncServices services;
    int runs = 0;
    services.sync = std::make_shared<BackgroundSync>([&](forms::FormRegistry&) {
        ++runs;
        return SyncOutcome{};
    });
    services.background = std::make_shared<shell::BackgroundThreads>();
    // Closes the background threads first, with no wait.
    ASSERT_TRUE(services.background->close_and_wait(std::chrono::milliseconds(0)));
    spawn_sync(std::make_shared<kavrin::test::FakeApp>(), services);
    // A request that starts a new worker shows that no worker took the gate.
    EXPECT_TRUE(services.sync->gate.request()) << "no worker was started";
    EXPECT_EQ(runs, 0);
}

}  // namespace
}  // namespace kavrin::sync

// The updater against the fake vendor service over real HTTPS: the check, the
// download with its limits, the verification and the start of a stub
// installer that leaves a marker file with the arguments it was given.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "fake_vendor.hpp"
#include "test_files.hpp"
#include "update/pending_update_slot.hpp"
#include "update/updater.hpp"
#include "update_signing.hpp"
#include "vendor_fixture.hpp"
#include "zip_builder.hpp"

namespace kavrin::update {
namespace {

using vendor_fake::FakeVendor;
using vendor_fake::VendorReply;
using vendor_fake::VendorRequest;

// The check path carries the platform and the version 0.9.5 that settings() reports as current, so
// every check this fixture makes lands on this one route.
constexpr const char* kCheckPath = "/v1/updates/linux/x86_64/0.9.5";
constexpr const char* kPackagePath = "/paket/kavrin-1.0.0";
constexpr auto kMarkerDeadline = std::chrono::seconds(10);

// Each test gets a fresh home directory, an HTTPS fake vendor built on the shared test CA, and a
// newly made update key pair. Routes are set per test with vendor.on, and a later call for the
// same method and path replaces the earlier handler.
class Updater : public ::testing::Test {
protected:
    // data() is created up front, and the installer folders checked later are expected to sit
    // directly inside it.
    void SetUp() override { std::filesystem::create_directories(data()); }

    std::filesystem::path data() const { return home.path() / "veri"; }
    std::filesystem::path marker() const { return home.path() / "kurulum-izi"; }
    // The stub installer writes its arguments, one a line, into the marker.
    std::string stub_installer() const {
        // The script writes the arguments under a temporary name and then renames it, so the
        // marker appears only when it is complete and wait_for_marker never reads a half-written
        // file.
        return "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + marker().string() + ".yazılıyor'\nmv '" + marker().string() +
               ".yazılıyor' '" + marker().string() + "'\n";
    }

    UpdaterSettings settings() const {
        UpdaterSettings settings;
        settings.vendor = {vendor.base(), "127.0.0.1", vendor_fake::shared_trust_file()};
        settings.current_version = "0.9.5";
        settings.public_key = keys.public_text;
        settings.install_id = "0123456789abcdef0123456789abcdef";
        settings.work_parent = data();
        // One argument holds a space. The marker shows it as a single line, so the program command
        // reaches the installer without being split.
        settings.program_command = {"/opt/kavrin/kavrin", "--headless", "--data-dir", "/tmp/veri klasörü"};
        settings.check_limit = std::chrono::seconds(5);
        settings.download_limit = std::chrono::seconds(20);
        // A stall limit of one second is far below the twenty-second download limit, which lets
        // AStalledDownloadFailsWithinItsLimit tell which limit ended the download.
        settings.stall_limit = std::chrono::seconds(1);
        // The lookup returns an empty optional for every URL it is asked about, and the second
        // member is left empty.
        settings.proxies = {[](std::string_view) { return std::optional<std::string>(); }, {}};
        return settings;
    }

    // The endpoint offers `version`, to be downloaded from `url` with `signature`.
    void offer(const std::string& version, const std::string& url, const std::string& signature,
               const char* notes = "\"Yeni sürüm\"") {
        // The release names one platform, linux-x86_64. The notes are spliced in raw, so the
        // default is a quoted JSON string and a caller may pass null instead.
        const std::string body = R"({"version":")" + version + R"(","notes":)" + notes +
                                 R"(,"pub_date":"2026-12-01T10:00:00Z","platforms":{"linux-x86_64":{"url":")" + url +
                                 R"(","signature":")" + signature + R"("}}})";
        // Each offer replaces the check route, so a loop may offer one version after another
        // against the same vendor.
        vendor.on("GET", kCheckPath, [body](const VendorRequest&) { return VendorReply::json(200, body); });
    }
    void serve_package(std::string bytes) {
        vendor.on("GET", kPackagePath, [bytes](const VendorRequest&) {
            VendorReply reply = VendorReply::text(200, bytes);
            reply.headers = {{"Content-Type", "application/octet-stream"}};
            return reply;
        });
    }
    std::string package_url() const { return vendor.base() + kPackagePath; }
    // Signs exactly the given bytes with the fixture's secret key. A test that serves bytes other
    // than the ones it signed gets a signature that does not match.
    std::string sign(const std::string& bytes) const { return *sign_update(keys.secret_text, bytes, "timestamp:1"); }

    // Uses EXPECT rather than ASSERT because gtest's fatal assertions only work in functions
    // returning void. On failure it records the error and returns a default PendingUpdate, so the
    // test goes on and fails by its own checks.
    PendingUpdate found() {
        auto checked = check_for_update(settings());
        EXPECT_TRUE(checked) << (checked ? "" : checked.error().full());
        EXPECT_TRUE(checked && *checked);
        return checked && *checked ? **checked : PendingUpdate{};
    }

    // Lists entries of the data folder whose names start with the work folder prefix. Tests use
    // the count to see how many installer folders were made.
    std::vector<std::string> installer_folders() const {
        std::vector<std::string> folders;
        for (const std::string& name : kavrin::test::file_names(data()))
            if (name.starts_with(kWorkFolderPrefix)) folders.push_back(name);
        return folders;
    }

    // download_and_start returns before the installer has finished, so the marker is polled every
    // 20 ms for up to ten seconds. False means it never appeared.
    bool wait_for_marker() const {
        const auto deadline = std::chrono::steady_clock::now() + kMarkerDeadline;
        while (!std::filesystem::exists(marker())) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    kavrin::test::TempDir home;
    FakeVendor vendor{vendor_fake::shared_test_ca()};
    UpdateKeyPair keys = *make_update_key_pair();
};

// A 204 answer yields a successful check that holds no update. The single logged request must
// carry the install id and ask for JSON.
TEST_F(Updater, NoContentMeansNoUpdate) {
    vendor.on("GET", kCheckPath, [](const VendorRequest&) { return VendorReply::text(204, ""); });
    auto checked = check_for_update(settings());
    ASSERT_TRUE(checked) << checked.error().full();
    EXPECT_FALSE(*checked);
    const auto requests = vendor.requests_to(kCheckPath);
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_NE(requests[0].header("x-install-id"), nullptr);
    EXPECT_EQ(*requests[0].header("x-install-id"), settings().install_id);
    EXPECT_EQ(*requests[0].header("accept"), "application/json");
}

// With 0.9.5 current, 1.0.0 and 0.9.6-rc.1 are newer, because patch 6 beats 5 before the
// pre-release is looked at. 0.9.5 is equal, and 0.9.5-rc.1 ranks below its release, so neither of
// those is offered. update_info_json carries only version and notes.
TEST_F(Updater, OffersOnlyANewerRelease) {
    struct Case {
        const char* version;
        bool offered;
    };
    for (const Case& one : {Case{"1.0.0", true}, Case{"0.9.6-rc.1", true}, Case{"0.9.5", false},
                            Case{"0.9.5-rc.1", false}, Case{"0.9.4", false}}) {
        offer(one.version, package_url(), "imza");
        auto checked = check_for_update(settings());
        ASSERT_TRUE(checked) << one.version << ": " << checked.error().full();
        ASSERT_EQ(checked->has_value(), one.offered) << one.version;
        if (one.offered) {
            EXPECT_EQ(update_info_json((*checked)->release), std::string(R"({"version":")") + one.version + R"(","notes":"Yeni sürüm"})");
        }
    }
    offer("1.0.0", package_url(), "imza", "null");
    // Notes given as JSON null stay null in the info JSON.
    EXPECT_EQ(update_info_json(found().release), R"({"version":"1.0.0","notes":null})");
}

// Three failing answers in turn: a 503, a body that is not JSON, and a release whose version "2.0"
// has only two parts (version_test refuses "0.9") and which names no platform.
TEST_F(Updater, ACheckFailsOnErrorsOfTheServer) {
    vendor.on("GET", kCheckPath, [](const VendorRequest&) { return VendorReply::json(503, R"({"detail":"bakım"})"); });
    EXPECT_FALSE(check_for_update(settings()));
    vendor.on("GET", kCheckPath, [](const VendorRequest&) { return VendorReply::json(200, "<html>"); });
    EXPECT_FALSE(check_for_update(settings()));
    vendor.on("GET", kCheckPath, [](const VendorRequest&) { return VendorReply::json(200, R"({"version":"2.0"})"); });
    EXPECT_FALSE(check_for_update(settings()));
}

// Runs twice: once with the bare script and once with the script deflated inside a ZIP. The marker
// is removed first so each round waits for its own run. The installer gets --passive, --update,
// then -- and the program command, one argument per line.
TEST_F(Updater, AVerifiedInstallerStartsFromAFreshPrivateFolder) {
    const std::string installer = stub_installer();
    for (const std::string& package : {installer, test_zip::make_zip({{"kavrin-kurulum.sh", installer, true}})}) {
        std::filesystem::remove(marker());
        serve_package(package);
        offer("1.0.0", package_url(), sign(package));
        auto started = download_and_start(found(), settings());
        ASSERT_TRUE(started) << started.error().full();
        ASSERT_TRUE(wait_for_marker());
        EXPECT_EQ(kavrin::test::read_file(marker()),
                  "--passive\n--update\n--\n/opt/kavrin/kavrin\n--headless\n--data-dir\n/tmp/veri klasörü\n");
        // The work folder holding the started installer has mode 0700 and sits directly in the
        // data folder.
        struct stat folder {};
        ASSERT_EQ(::stat(started->parent_path().c_str(), &folder), 0);
        EXPECT_EQ(folder.st_mode & 0777, 0700u);
        EXPECT_EQ(started->parent_path().parent_path(), data());
    }
    // Two rounds leave two folders, so a second installation does not reuse the first one's
    // folder.
    EXPECT_EQ(installer_folders().size(), 2u) << "one fresh folder per installation";
    const auto downloads = vendor.requests_to(kPackagePath);
    ASSERT_EQ(downloads.size(), 2u);
    EXPECT_EQ(*downloads[0].header("x-install-id"), settings().install_id);
    EXPECT_EQ(*downloads[0].header("accept"), "application/octet-stream");
}

// The served bytes are the signed script plus one more line, so the signature, made over the
// script alone, does not match them.
TEST_F(Updater, ATamperedPackageNeverRunsAndIsNoLongerPending) {
    const std::string installer = stub_installer();
    serve_package(installer + "rm -rf /\n");
    offer("1.0.0", package_url(), sign(installer));
    PendingUpdateSlot slot;
    slot.store(found());
    // While scanning is true, take_for_install refuses and the update stays in the slot. Once
    // scanning is false the update is taken, and after the failed download a third take finds
    // nothing pending.
    std::atomic<bool> scanning{true};
    auto refused = take_for_install(slot, scanning);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), kRefusedWhileScanning);

    scanning = false;
    auto taken = take_for_install(slot, scanning);
    ASSERT_TRUE(taken) << "a refusal during a session leaves the update pending";
    auto started = download_and_start(*taken, settings());
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().message(), "güncellemenin imzası geçersiz");
    EXPECT_TRUE(installer_folders().empty()) << "nothing is written before the bytes are verified";
    // A short wait gives any installer that was started time to write its marker before the
    // marker's absence is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(std::filesystem::exists(marker()));
    auto again = take_for_install(slot, scanning);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message(), kNothingPending);
}

// The package is the script plus 64 KiB, and the fake sends the head and the first 1024 bytes,
// then goes quiet. The one-second stall limit must end the download well before the twenty-second
// download limit, and no folder may be left behind.
TEST_F(Updater, AStalledDownloadFailsWithinItsLimit) {
    const std::string package = stub_installer() + std::string(64 * 1024, '#');
    vendor.on("GET", kPackagePath, [package](const VendorRequest&) {
        VendorReply reply = VendorReply::text(200, package);
        reply.stall_after = 1024;
        return reply;
    });
    offer("1.0.0", package_url(), sign(package));
    const PendingUpdate update = found();
    const auto start = std::chrono::steady_clock::now();
    auto started = download_and_start(update, settings());
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().message(), "güncelleme indirilemedi") << started.error().full();
    EXPECT_LT(took, settings().download_limit) << "ended by the stall limit, before the overall one";
    EXPECT_TRUE(installer_folders().empty());
}

// An http URL on a plain fake, a file URL and an ftp URL all fail with the same message. The plain
// fake counting no connection shows that the scheme is refused before any request is made.
TEST_F(Updater, DownloadsOnlyOverHttps) {
    auto plain = FakeVendor::plain();
    const std::string installer = stub_installer();
    plain->on("GET", kPackagePath, [installer](const VendorRequest&) { return VendorReply::text(200, installer); });
    for (const std::string& url : {plain->base() + kPackagePath, std::string("file:///bin/sh"), std::string("ftp://127.0.0.1/x")}) {
        offer("1.0.0", url, sign(installer));
        auto started = download_and_start(found(), settings());
        ASSERT_FALSE(started) << url;
        EXPECT_EQ(started.error().message(), "indirme adresi https değil; güncelleme yalnızca https ile indirilir");
    }
    EXPECT_EQ(plain->connections(), 0u);
    EXPECT_FALSE(std::filesystem::exists(marker()));
}

// A 404 for the package puts its status in the message. The failure comes from the status, not
// from the signature field.
TEST_F(Updater, ADownloadRefusedByTheServerSaysItsStatus) {
    vendor.on("GET", kPackagePath, [](const VendorRequest&) { return VendorReply::text(404, "yok"); });
    offer("1.0.0", package_url(), "imza");
    auto started = download_and_start(found(), settings());
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().message(), "Download request failed with status: 404");
}

}  // namespace
}  // namespace kavrin::update

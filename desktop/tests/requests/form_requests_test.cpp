// Form requests against the fake vendor service over real HTTPS: the
// installation's identity, the request body, the checks on the image sent and
// the preparation of request images.

#include "requests/form_requests.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/base64.hpp"
#include "common/image_codec.hpp"
#include "fake_vendor.hpp"
#include "test_files.hpp"
#include "test_pdf.hpp"
#include "vendor_fixture.hpp"

namespace kavrin::requests {
namespace {

namespace fs = std::filesystem;
using vendor_fake::FakeVendor;
using vendor_fake::VendorReply;
using vendor_fake::VendorRequest;

// Failures are compared against this by prefix, because the text after the parenthesis comes from
// the transport and varies.
constexpr const char* kNoConnectionPrefix = "Sunucuya bağlanılamadı. İnternet bağlantınızı kontrol edin. (";

// No proxy variable and no desktop settings: the tests never depend on the machine's proxy.
net::ProxySources no_environment() {
    return {[](std::string_view) { return std::optional<std::string>(); }, {}};
}

class FormRequestsTest : public ::testing::Test {
protected:
    // Each call opens a new session over the same data folder and key file, which is how the tests
    // model a restart; the five-second timeout bounds a stalled fake server.
    std::shared_ptr<account::AccountSession> open(const std::string& base) {
        net::VendorConfig config{base, "127.0.0.1", vendor_fake::shared_trust_file()};
        return account::AccountSession::open(data(), account::SecretBox(home.path() / "anahtar"), config,
                                             net::ApiClient::create(std::chrono::seconds(5), config, no_environment()));
    }
    std::shared_ptr<account::AccountSession> open() { return open(vendor.base()); }
    fs::path data() const { return home.path() / "veri"; }
    fs::path talepler() const { return data() / "talepler"; }
    // A prepared image in `talepler`.
    fs::path prepared(std::string_view bytes = "\xFF\xD8jpeg") {
        // The default bytes only start like a JPEG; sending never decodes the image, so this is
        // enough.
        auto path = store_scanned_request_image(data(), bytes);
        EXPECT_TRUE(path) << path.error().full();
        return *path;
    }
    // Each test starts from an empty data folder inside a fresh temporary home.
    void SetUp() override { fs::create_directories(data()); }

    test::TempDir home;
    FakeVendor vendor{vendor_fake::shared_test_ca()};
};

TEST_F(FormRequestsTest, TheDeviceIdentityIsStableAndItsTokenNeverInTheClear) {
    vendor.on("GET", "/v1/form-requests", [](const VendorRequest&) { return VendorReply::json(200, "[]"); });
    auto first = open();
    ASSERT_TRUE(my_form_requests(*first));
    // A second session over the same folder must reuse the stored identity, not make a new one.
    auto again = open();  // a restart
    ASSERT_TRUE(my_form_requests(*again));
    (void)again->login("biri@okul.test", "parola");

    const auto sent = vendor.requests_to("/v1/form-requests");
    ASSERT_EQ(sent.size(), 2u);
    const std::string id = *sent[0].header("X-Device-Id");
    const std::string token = *sent[0].header("X-Device-Token");
    // Only the lengths are checked, 32 and 64 characters, not their alphabet.
    EXPECT_EQ(id.size(), 32u);
    EXPECT_EQ(token.size(), 64u);
    EXPECT_EQ(*sent[1].header("X-Device-Id"), id);
    EXPECT_EQ(*sent[1].header("X-Device-Token"), token);
    // No login has happened yet, so form requests go out without an Authorization header.
    EXPECT_EQ(sent[0].header("Authorization"), nullptr);
    ASSERT_EQ(vendor.requests_to("/v1/auth/login").size(), 1u);
    EXPECT_EQ(vendor.requests_to("/v1/auth/login")[0].header("X-Device-Token"), nullptr) << "sent only to form requests";

    const std::string on_disk = test::read_file(data() / "cihaz.bin");
    // Neither the token nor the id may appear verbatim in the stored file.
    EXPECT_EQ(on_disk.find(token), std::string::npos);
    EXPECT_EQ(on_disk.find(id), std::string::npos);
    struct stat info {};
    ASSERT_EQ(::stat((data() / "cihaz.bin").c_str(), &info), 0);
    // Only the owner may read or write the identity file.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Another installation has another identity.
    test::TempDir other;
    net::VendorConfig config{vendor.base(), "127.0.0.1", vendor_fake::shared_trust_file()};
    // Same key file but another data folder: the identity follows the folder, not the key.
    auto elsewhere = account::AccountSession::open(other.path(), account::SecretBox(home.path() / "anahtar"), config,
                                                   net::ApiClient::create(std::chrono::seconds(5), config, no_environment()));
    EXPECT_NE(elsewhere->device_identity()->id, id);
}

TEST_F(FormRequestsTest, RepliesAndFailuresOfTheEndpoint) {
    // Failure texts are matched by prefix. In "no detail" the HTML body gives no message, so the
    // status code is used. The last two cases show that a 200 reply must hold exactly one JSON
    // value.
    const struct { const char* what; int status; const char* body; bool ok; const char* text; } cases[] = {
        {"list", 200, R"([{"id":7,"name":"A","status":"new"}])", true, R"([{"id":7,"name":"A","status":"new"}])"},
        {"created", 201, R"({"name":"A"})", true, R"({"name":"A"})"},
        {"detail", 422, R"({"detail":"Görüntü gerekli"})", false, "Görüntü gerekli"},
        {"no detail", 500, "<html>", false, "Sunucu hatası (HTTP 500)"},
        {"empty body", 200, "", false, "sunucunun yanıtı okunamadı: "},
        {"two values", 200, "[] []", false, "sunucunun yanıtı okunamadı: "},
    };
    auto session = open();
    for (const auto& c : cases) {
        // Registering again replaces the handler; c is captured by reference and outlives the
        // call.
        vendor.on("GET", "/v1/form-requests",
                  [&c](const VendorRequest&) { return VendorReply::json(c.status, c.body); });
        auto reply = my_form_requests(*session);
        ASSERT_EQ(reply.ok(), c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(*reply, c.text) << c.what;
        } else {
            EXPECT_EQ(reply.error().full().rfind(c.text, 0), 0u) << c.what << ": " << reply.error().full();
        }
    }
    vendor.on("GET", "/v1/form-requests",
              [](const VendorRequest&) { return VendorReply::json(200, "[\"" + std::string(1u << 20, 'a') + "\"]"); });
    EXPECT_FALSE(my_form_requests(*session)) << "a reply over 1 MiB";
}

TEST_F(FormRequestsTest, AServerThatIsDownGivesTheConnectionText) {
    // Nothing listens on that port, so the connection fails at once and must map to the connection
    // text.
    auto session = open("https://127.0.0.1:" + std::to_string(vendor_fake::closed_loopback_port()));
    auto reply = my_form_requests(*session);
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().full().rfind(kNoConnectionPrefix, 0), 0u) << reply.error().full();
}

TEST_F(FormRequestsTest, SendsTheTrimmedTextsAndTheImage) {
    vendor.on("POST", "/v1/form-requests", [](const VendorRequest&) { return VendorReply::json(201, R"({"name":"X"})"); });
    const std::string jpeg = "\xFF\xD8\x01\x02gövde";
    const fs::path image = prepared(jpeg);
    // Tabs, newlines, CR LF and a no-break space are trimmed from each field; the all-space
    // publisher becomes empty.
    const FormRequestMeta meta{" \tBilgi TYT\n", "  ", "not\r\n", "\u00a0ogretmen@okul.test "};

    auto reply = send_form_request(*open(), data(), meta, image);

    ASSERT_TRUE(reply) << reply.error().full();
    EXPECT_EQ(*reply, R"({"name":"X"})");
    const auto sent = vendor.requests_to("/v1/form-requests");
    ASSERT_EQ(sent.size(), 1u);
    // The keys are in alphabetical order, and the image goes as base64 of the exact file bytes.
    EXPECT_EQ(sent[0].body, R"({"contact":"ogretmen@okul.test","image_b64":")" + encode_base64(jpeg) +
                                R"(","name":"Bilgi TYT","notes":"not","publisher":""})");
    EXPECT_EQ(*sent[0].header("Content-Type"), "application/json; charset=utf-8");
    // The prepared image lies directly in talepler, under a name with the form- prefix.
    EXPECT_EQ(image.parent_path(), talepler());
    EXPECT_EQ(image.filename().string().rfind("form-", 0), 0u);
}

TEST_F(FormRequestsTest, AnImageOutsideTheRequestsFolderIsNeverSent) {
    const fs::path inside = prepared();
    test::write_file(data() / "gizli.bin", "secret");
    fs::create_directories(talepler() / "klasor");
    fs::create_symlink(data() / "gizli.bin", talepler() / "baglanti.jpg");
    fs::create_directories(home.path() / "veri-2" / "talepler");
    test::write_file(home.path() / "veri-2" / "talepler" / "x.jpg", "x");
    // Each of these fails on its path: leaving through .., leaving through a symlink, a folder, a
    // same-named folder in another data folder, and a relative path that names a real file. A
    // missing file gives the filesystem's own text instead.
    const struct { const char* what; fs::path image; const char* text; } cases[] = {
        {"climbs out", talepler() / ".." / "gizli.bin", "Geçersiz dosya yolu."},
        {"link out", talepler() / "baglanti.jpg", "Geçersiz dosya yolu."},
        {"a folder", talepler() / "klasor", "Geçersiz dosya yolu."},
        {"a sibling folder", home.path() / "veri-2" / "talepler" / "x.jpg", "Geçersiz dosya yolu."},
        {"relative", fs::path("talepler") / inside.filename(), "Geçersiz dosya yolu."},
        {"missing", talepler() / "yok.jpg", "dosya ya da klasör yok"},
    };
    auto session = open();
    for (const auto& c : cases) {
        auto reply = send_form_request(*session, data(), FormRequestMeta{"Ad", "", "", ""}, c.image);
        ASSERT_FALSE(reply) << c.what;
        EXPECT_EQ(reply.error().full(), c.text) << c.what;
    }
    // One byte over kMaxRequestImageBytes; the message states the limit as 8 MB.
    test::write_file(talepler() / "buyuk.jpg", std::string(kMaxRequestImageBytes + 1, 'x'));
    auto large = send_form_request(*session, data(), FormRequestMeta{"Ad", "", "", ""}, talepler() / "buyuk.jpg");
    ASSERT_FALSE(large);
    EXPECT_EQ(large.error().message(), "Görüntü dosyası çok büyük (en çok 8 MB)");
    // None of the rejected sends reached the server.
    EXPECT_TRUE(vendor.requests().empty());
    // The identity file is made only when a request is actually sent.
    EXPECT_FALSE(fs::exists(data() / "cihaz.bin")) << "no identity made for a request that is not sent";
}

TEST_F(FormRequestsTest, ImportTakesThePdfsFirstFilledPageAndMakesANewJpeg) {
    const std::string blank = pdf::test::white_jpeg(600, 800);
    const std::string filled = pdf::test::white_jpeg(600, 800, 200);
    test::write_file(home.path() / "FORM.PDF",
                     pdf::test::pdf_with_pages({pdf::test::scan_page(blank, 600, 800), pdf::test::scan_page(filled, 600, 800)}));
    auto first = import_request_image(data(), home.path() / "FORM.PDF");
    ASSERT_TRUE(first) << first.error().full();
    auto second = import_request_image(data(), home.path() / "FORM.PDF");
    ASSERT_TRUE(second) << second.error().full();
    // Each import writes a new file, even from the same source.
    EXPECT_NE(*first, *second) << "each preparation is a new file";
    EXPECT_EQ(first->parent_path(), talepler());
    const std::string jpeg = test::read_file(*first);
    auto decoded = decode_image(std::span(reinterpret_cast<const std::uint8_t*>(jpeg.data()), jpeg.size()));
    ASSERT_TRUE(decoded) << decoded.error().full();
    // The dark square of the second page is in the middle.
    const std::size_t middle = (std::size_t{decoded->height} / 2 * decoded->width + decoded->width / 2) * 3u;
    // Below 100 is dark against white, so the filled second page was taken, not the blank first
    // one.
    EXPECT_LT(decoded->pixels[middle], 100);

    test::write_file(home.path() / "bos.pdf", pdf::test::pdf_with_pages({pdf::test::scan_page(blank, 600, 800)}));
    test::write_file(home.path() / "bozuk.png", "not an image");
    // A PDF of only blank pages and a file in no supported format both fail, and the texts are
    // checked by prefix.
    const struct { const char* file; const char* text; } failures[] = {
        {"bos.pdf", "Görüntü açılamadı: PDF'te dolu sayfa yok"},
        {"bozuk.png", "Görüntü açılamadı: bozuk.png: JPEG, PNG ya da BMP görüntüsü değil"},
    };
    for (const auto& f : failures) {
        auto failed = import_request_image(data(), home.path() / f.file);
        ASSERT_FALSE(failed) << f.file;
        EXPECT_EQ(failed.error().message().rfind(f.text, 0), 0u) << failed.error().message();
    }
    // Only the two successful imports remain, so a failed import leaves no partial file in
    // talepler.
    EXPECT_EQ(test::file_names(talepler()).size(), 2u) << "nothing left by a failure";
}

}  // namespace
}  // namespace kavrin::requests

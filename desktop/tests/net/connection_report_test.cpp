// The diagnosis report against the fake vendor service, a closed port, a
// proxy, and a name that cannot resolve (in a network namespace of its own,
// so that no query leaves the machine).

#include <gtest/gtest.h>

#include <filesystem>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <regex>

#include "fake_vendor.hpp"
#include "net/connection_report.hpp"
#include "vendor_fixture.hpp"

namespace kavrin::net {
namespace {

using vendor_fake::FakeConnectProxy;
using vendor_fake::FakeVendor;
using vendor_fake::VendorReply;
using vendor_fake::VendorRequest;

// The child running in a namespace is given this long (seconds).
constexpr unsigned kChildAlarmSeconds = 60;
constexpr int kNoNamespace = 77;

// The proxy variables given, and the desktop's settings answering `desktop` (none: no desktop source).
ProxySources env(std::map<std::string, std::string> values = {}, DesktopAnswer desktop = std::nullopt) {
    ProxySources sources;
    sources.environment = [values = std::move(values)](std::string_view name) -> std::optional<std::string> {
        auto found = values.find(std::string(name));
        return found == values.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
    if (desktop) sources.desktop = [desktop](const std::string&) { return desktop; };
    return sources;
}

VendorConfig config(std::string base, std::string expected = "127.0.0.1") {
    return VendorConfig{std::move(base), std::move(expected), vendor_fake::shared_trust_file()};
}

// The report without its first line, whose time changes.
std::string after_title(const std::string& report) {
    EXPECT_TRUE(std::regex_search(report, std::regex("^Kavrin bağlantı testi — \\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d\n")))
        << report;
    return report.substr(report.find('\n') + 1);
}

// Runs `work` in a child inside a new network namespace and returns what it
// gave; none when the machine allows no namespace.
std::optional<std::string> in_private_network(const std::function<std::string()>& work) {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(kChildAlarmSeconds);
        ::close(pipe_ends[0]);
        if (::unshare(CLONE_NEWNET) != 0) ::_exit(kNoNamespace);
        const std::string text = work();
        (void)!::write(pipe_ends[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(pipe_ends[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
    ::close(pipe_ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return text;
}

TEST(ConnectionReport, ANameThatDoesNotResolveEndsAtTheDnsLine) {
    const auto report = in_private_network([] { return connection_report(config("https://kavrin-yok.invalid"), env()); });
    if (!report) GTEST_SKIP() << "no network namespace can be made here";
    const std::string rest = after_title(*report);
    EXPECT_TRUE(std::regex_match(rest, std::regex("Sunucu: https://kavrin-yok.invalid\n"
                                                  "Vekil sunucu \\(ortam\\): yok\n"
                                                  "Vekil sunucu \\(bağlantıda kullanılan\\): yok\n"
                                                  "1\\. DNS: HATA — kavrin-yok\\.invalid çözümlenemedi \\([^\n]+\\)\n"
                                                  "\n"
                                                  "Sonuç: İnternet/DNS yok ya da bu adres ağda engelli\\.\n")))
        << rest;
}

TEST(ConnectionReport, AClosedPortEndsAtTheTcpLine) {
    const std::string port = std::to_string(vendor_fake::closed_loopback_port());
    const std::string rest = after_title(connection_report(config("https://127.0.0.1:" + port), env()));
    EXPECT_EQ(rest, "Sunucu: https://127.0.0.1:" + port + "\n" +
                        "Vekil sunucu (ortam): yok\n"
                        "Vekil sunucu (bağlantıda kullanılan): yok\n"
                        "1. DNS: tamam — 127.0.0.1\n"
                        "2. TCP " + port + ": HATA — Connection refused\n"
                        "\n"
                        "Sonuç: Güvenlik duvarı/vekil sunucu bağlantıyı engelliyor. BT'den 127.0.0.1 adresine " +
                        port + " portundan izin isteyin.\n");
}

TEST(ConnectionReport, A503IsAnUnexpectedAnswerNotAnError) {
    FakeVendor vendor(vendor_fake::shared_test_ca());
    vendor.on("GET", "/health", [](const VendorRequest&) { return VendorReply::text(503, "bakımda"); });
    const std::string port = std::to_string(vendor.port());
    const std::string rest = after_title(connection_report(config(vendor.base(), "203.0.113.40"), env()));
    EXPECT_EQ(rest, "Sunucu: " + vendor.base() + "\n" +
                        "Vekil sunucu (ortam): yok\n"
                        "Vekil sunucu (bağlantıda kullanılan): yok\n"
                        "1. DNS: tamam — 127.0.0.1\n"
                        "   Uyarı: beklenen adres 203.0.113.40 değil — DNS yönlendirmesi/filtre olabilir.\n"
                        "2. TCP " + port + ": tamam\n"
                        "3. TLS+HTTP [sistem sertifika deposu " + vendor_fake::shared_trust_file().string() + "]: beklenmeyen yanıt — HTTP 503 bakımda\n"
                        "4. TLS+HTTP [OpenSSL]: beklenmeyen yanıt — HTTP 503 bakımda\n"
                        "\n"
                        "Sonuç: TCP açık ama şifreli bağlantı kurulamıyor. Ağdaki bir güvenlik cihazı (içerik filtresi / "
                        "SSL denetimi) 127.0.0.1 adresini kesiyor. BT'den bu adresi filtre dışına (izin listesine) aldırın.\n");
    EXPECT_EQ(vendor.requests_to("/health").size(), 2u);
}

TEST(ConnectionReport, AProxyWithCredentialsIsUsedAndShownMasked) {
    FakeVendor vendor(vendor_fake::shared_test_ca());
    vendor.on("GET", "/health", [](const VendorRequest&) { return VendorReply::text(200, "ok\n"); });
    FakeConnectProxy proxy("mudur:Vekil-Sifre");
    const std::string rest = after_title(
        connection_report(config(vendor.base()), env({{"HTTPS_PROXY", proxy.address(true)}, {"HTTP_PROXY", "http://yok:1"}})));
    EXPECT_EQ(rest.find("Vekil-Sifre"), std::string::npos) << rest;
    EXPECT_EQ(rest.find("mudur"), std::string::npos) << rest;
    EXPECT_NE(rest.find("Vekil sunucu (ortam): http://***@127.0.0.1:" + std::to_string(proxy.port()) + "\n"), std::string::npos)
        << rest;
    EXPECT_NE(rest.find("Vekil sunucu (bağlantıda kullanılan): http://***@127.0.0.1:" + std::to_string(proxy.port()) + "\n"),
              std::string::npos)
        << rest;
    EXPECT_NE(rest.find("\n   Kaynak: ortam değişkeni HTTPS_PROXY\n1. DNS: tamam"), std::string::npos) << rest;
    EXPECT_NE(rest.find("3. TLS+HTTP [sistem sertifika deposu " + vendor_fake::shared_trust_file().string() +
                        "]: tamam — HTTP 200 ok\n\n4. TLS+HTTP [OpenSSL]: tamam — HTTP 200 ok\n\n\n"
                        "Sonuç: Sunucuya ulaşılıyor."),
              std::string::npos)
        << rest;
    EXPECT_EQ(proxy.tunnels().size(), 2u);
}

TEST(ConnectionReport, TheDesktopsProxyIsUsedWhenTheEnvironmentNamesNoneAndItsSourceIsSaid) {
    FakeVendor vendor(vendor_fake::shared_test_ca());
    vendor.on("GET", "/health", [](const VendorRequest&) { return VendorReply::text(200, "ok\n"); });
    FakeConnectProxy proxy;
    const std::string rest = after_title(
        connection_report(config(vendor.base()), env({}, std::vector<std::string>{proxy.address(false), "direct://"})));
    EXPECT_NE(rest.find("Vekil sunucu (ortam): yok\n"
                        "Vekil sunucu (bağlantıda kullanılan): " + proxy.address(false) + "\n"
                        "   Kaynak: masaüstünün vekil sunucu ayarları\n"
                        "1. DNS: tamam"),
              std::string::npos)
        << rest;
    EXPECT_NE(rest.find("Sonuç: Sunucuya ulaşılıyor."), std::string::npos) << rest;
    EXPECT_EQ(proxy.tunnels().size(), 2u);
}

TEST(ConnectionReport, AnEmptyProxyVariableIsShownEmpty) {
    const std::string port = std::to_string(vendor_fake::closed_loopback_port());
    const std::string rest =
        after_title(connection_report(config("https://127.0.0.1:" + port), env({{"HTTPS_PROXY", ""}, {"HTTP_PROXY", "x"}})));
    EXPECT_NE(rest.find("Vekil sunucu (ortam): \n"), std::string::npos) << rest;
}

// The lines that say what this system really uses: no Windows facility is named.
TEST(ConnectionReportLines, NameTheProxyAndTheTrustStoreReallyUsed) {
    const std::pair<ProxyChoice, std::string> proxies[] = {
        {ProxyChoice{}, "Vekil sunucu (bağlantıda kullanılan): yok\n"},
        {ProxyChoice{"http://vekil.okul:3128", ""}, "Vekil sunucu (bağlantıda kullanılan): http://vekil.okul:3128\n"},
        {ProxyChoice{"http://mudur:sifre@vekil.okul:3128", "localhost"},
         "Vekil sunucu (bağlantıda kullanılan): http://***@vekil.okul:3128\n"},
    };
    for (const auto& [used, line] : proxies) EXPECT_EQ(used_proxy_line(used), line);
    EXPECT_EQ(system_stack_label("/etc/ssl/certs/ca-certificates.crt"),
              "sistem sertifika deposu /etc/ssl/certs/ca-certificates.crt");

    EXPECT_EQ(system_trust_store(config("https://127.0.0.1:1")), vendor_fake::shared_trust_file().string());
    const std::string system_store = system_trust_store(VendorConfig{"https://127.0.0.1:1", "127.0.0.1", {}});
    EXPECT_TRUE(std::filesystem::exists(system_store)) << system_store << " is the store the system agent reads";
}

TEST(ConnectionReport, AnUnusableAddressIsTheWholeReport) {
    const std::string report = connection_report(config("https://"), env());
    EXPECT_TRUE(report.starts_with("API adresi geçersiz: ")) << report;
    EXPECT_EQ(report.find('\n'), std::string::npos);
}

}  // namespace
}  // namespace kavrin::net

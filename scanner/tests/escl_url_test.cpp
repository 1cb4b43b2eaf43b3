/*
 * Tests how escl_url builds scanner addresses from host, port and root, and how a Location value
 * from the scanner becomes a job address. Roots lose their outer slashes and are percent-encoded.
 * Hosts that would change the shape of the address are refused with an error, and job addresses
 * are held to the scanner's own host. scanner_at fills the three ScannerInfo fields these tests
 * set.
 */
#include "scanner/escl_url.hpp"

#include <gtest/gtest.h>

namespace kavrin::scanner {
namespace {

ScannerInfo scanner_at(std::string host, std::uint16_t port, std::string root) {
    ScannerInfo info;
    info.host = std::move(host);
    info.port = port;
    info.root = std::move(root);
    return info;
}

TEST(EsclUrl, RootsWithOrWithoutSlashesGiveTheSameAddresses) {
    // Only leading and trailing slashes are removed and inner ones stay, so an empty root leaves a
    // double slash before ScannerCapabilities. Space, '?' and '#' become %20, %3F and %23, and a
    // '..' segment becomes %2E%2E, so the root cannot step out of its path.
    const struct { const char* root; const char* stripped; const char* capabilities; } cases[] = {
        {"eSCL", "eSCL", "http://10.0.0.5:80/eSCL/ScannerCapabilities"},
        {"/eSCL/", "eSCL", "http://10.0.0.5:80/eSCL/ScannerCapabilities"},
        {"//eSCL//", "eSCL", "http://10.0.0.5:80/eSCL/ScannerCapabilities"},
        {"a/b", "a/b", "http://10.0.0.5:80/a/b/ScannerCapabilities"},
        {"", "", "http://10.0.0.5:80//ScannerCapabilities"},
        {"/", "", "http://10.0.0.5:80//ScannerCapabilities"},
        {"e SCL?x#y", "e SCL?x#y", "http://10.0.0.5:80/e%20SCL%3Fx%23y/ScannerCapabilities"},
        {"../admin", "../admin", "http://10.0.0.5:80/%2E%2E/admin/ScannerCapabilities"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(strip_root(c.root), c.stripped) << c.root;
        EXPECT_EQ(escl_capabilities_url("10.0.0.5", 80, c.root).value(), c.capabilities) << c.root;
    }
}

TEST(EsclUrl, StatusAndJobsLieBehindTheBaseAddress) {
    // The port is written even when it is 80 or 443, and the scheme stays http whatever the port;
    // a bracketed IPv6 host passes through unchanged.
    const struct { ScannerInfo scanner; const char* status; const char* jobs; } cases[] = {
        {scanner_at("10.0.0.5", 8080, "/eSCL/"), "http://10.0.0.5:8080/eSCL/ScannerStatus",
         "http://10.0.0.5:8080/eSCL/ScanJobs"},
        {scanner_at("scanner.local", 443, "eSCL"), "http://scanner.local:443/eSCL/ScannerStatus",
         "http://scanner.local:443/eSCL/ScanJobs"},
        {scanner_at("[fe80::1]", 80, "eSCL"), "http://[fe80::1]:80/eSCL/ScannerStatus", "http://[fe80::1]:80/eSCL/ScanJobs"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(escl_status_url(c.scanner).value(), c.status);
        EXPECT_EQ(escl_jobs_url(c.scanner).value(), c.jobs);
    }
}

TEST(EsclUrl, UnusableHostsBuildNoAddress) {
    // A host with '/', '?' or '@', with CR LF, or an empty host is refused, and the error message
    // shows the address that would have been built. The status and jobs builders refuse the same
    // hosts.
    const struct { const char* host; const char* error; } cases[] = {
        {"evil.com/x?", "geçersiz servis adresi: http://evil.com/x?:80/eSCL"},
        {"a@b", "geçersiz servis adresi: http://a@b:80/eSCL"},
        {"", "geçersiz servis adresi: http://:80/eSCL"},
        {"h\r\nX: 1", "geçersiz servis adresi: http://h\r\nX: 1:80/eSCL"},
    };
    for (const auto& c : cases) {
        auto url = escl_capabilities_url(c.host, 80, "eSCL");
        ASSERT_FALSE(url) << c.host;
        EXPECT_EQ(url.error().message(), c.error);
        EXPECT_FALSE(escl_status_url(scanner_at(c.host, 80, "eSCL")));
        EXPECT_FALSE(escl_jobs_url(scanner_at(c.host, 80, "eSCL")));
    }
}

TEST(EsclUrl, JobAddressesStayOnTheScannersHost) {
    const ScannerInfo scanner = scanner_at("10.0.0.5", 8080, "eSCL");
    const struct { std::string location; std::optional<std::string> job; } cases[] = {
        {"/eSCL/ScanJobs/1", "http://10.0.0.5:8080/eSCL/ScanJobs/1"},
        {"", "http://10.0.0.5:8080"},
        {"eSCL/ScanJobs/1", "http://10.0.0.5:8080/eSCL/ScanJobs/1"},
        {"http://10.0.0.5:8080/eSCL/ScanJobs/2", "http://10.0.0.5:8080/eSCL/ScanJobs/2"},
        {"http://10.0.0.5/eSCL/ScanJobs/2", "http://10.0.0.5/eSCL/ScanJobs/2"},
        {"https://10.0.0.5/eSCL/ScanJobs/3", "https://10.0.0.5/eSCL/ScanJobs/3"},
        {"HTTP://10.0.0.6/x", "http://10.0.0.5:8080/HTTP://10.0.0.6/x"},
        {"http://10.0.0.6:9000/eSCL/ScanJobs/4", "http://10.0.0.5:8080/eSCL/ScanJobs/4"},
        {"http://evil.example/steal?x=1#f", "http://10.0.0.5:8080/steal"},
        {"http://evil.example", "http://10.0.0.5:8080/"},
        {"/eSCL/ScanJobs/a b?q#f", "http://10.0.0.5:8080/eSCL/ScanJobs/a%20b%3Fq%23f"},
        {"/eSCL/Scan%4Aobs/5%zz", "http://10.0.0.5:8080/eSCL/Scan%4Aobs/5%25zz"},
        {"/eSCL/ScanJobs/\t1", "http://10.0.0.5:8080/eSCL/ScanJobs/%091"},
        {"/eSCL/ScanJobs/\x7f", std::nullopt},
        {"/eSCL/ScanJobs/\xC3\xA7", std::nullopt},
        {"/eSCL/ScanJobs/\n1", std::nullopt},
        {"http://", std::nullopt},
        {"http://10.0.0.5 /x", std::nullopt},
        {"httpfoo", std::nullopt},
    };
    // Valid %XX escapes survive, a bare '%' becomes %25 and a tab becomes %09. DEL, non-ASCII
    // bytes, newlines, an empty or spaced host and "httpfoo" give nullopt.
    for (const auto& c : cases) EXPECT_EQ(escl_job_address(scanner, c.location), c.job) << c.location;
    // The host comparison ignores case, so a scanner named with capitals still accepts its
    // lower-case absolute address.
    EXPECT_EQ(escl_job_address(scanner_at("Scanner.LAN", 80, "eSCL"), "http://scanner.lan/j/1"), "http://scanner.lan/j/1");
    // A scanner whose own host is unusable yields no job address at all.
    EXPECT_EQ(escl_job_address(scanner_at("bad/host", 80, "eSCL"), "/j/1"), std::nullopt);
    // The next-document address is the job address with /NextDocument appended.
    EXPECT_EQ(escl_next_document_url("http://10.0.0.5:8080/eSCL/ScanJobs/1"),
              "http://10.0.0.5:8080/eSCL/ScanJobs/1/NextDocument");
}

}  // namespace
}  // namespace kavrin::scanner

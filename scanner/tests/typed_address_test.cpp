/*
 * Checks how read_typed_address parses what a user types as a scanner address, and how escl_places
 * turns a parsed address into the host, port and root combinations to try. The read helper
 * flattens each parse into one line, so every row states host, port, root and https together.
 * Every refusal shares the kUnreadableAddress message.
 */
#include "scanner/typed_address.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kavrin::scanner {
namespace {

// "host port root [https]" of the address, "-" for what is not given; or the error.
std::string read(std::string_view text) {
    auto address = read_typed_address(text);
    if (!address) return address.error().message();
    // A missing port or root prints as '-', while an empty root prints as nothing, which keeps the
    // two cases apart.
    return address->host + " " + (address->port ? std::to_string(*address->port) : "-") + " " +
           address->root.value_or("-") + (address->https ? " https" : "");
}

// A trailing ScannerCapabilities segment is dropped from the root, leaving an empty root when
// nothing else remains. The scheme matters only through the https flag. IPv6 hosts need brackets
// and keep them. Ports must be plain decimal in 1 to 65535.
TEST(TypedAddress, TheFormsAUserTypes) {
    const std::string refused(kUnreadableAddress);
    const struct { const char* typed; std::string expected; } cases[] = {
        {"192.168.1.20", "192.168.1.20 - -"},
        {"scanner.local", "scanner.local - -"},
        {"192.168.1.20:9095", "192.168.1.20 9095 -"},
        {"http://192.168.1.20", "192.168.1.20 - -"},
        {"http://192.168.1.20/", "192.168.1.20 - -"},
        {"http://192.168.1.20:9095/eSCL", "192.168.1.20 9095 eSCL"},
        {"HTTP://192.168.1.20:9095/eSCL/", "192.168.1.20 9095 eSCL"},
        {"http://192.168.1.20:8080/scan/eSCL/ScannerCapabilities", "192.168.1.20 8080 scan/eSCL"},
        {"http://192.168.1.20/ScannerCapabilities", "192.168.1.20 - "},
        {"192.168.1.20:9095/eSCL", "192.168.1.20 9095 eSCL"},
        {"https://192.168.1.20/eSCL", "192.168.1.20 - eSCL https"},
        {"https://192.168.1.20:443/eSCL", "192.168.1.20 443 eSCL https"},
        {"[fe80::1]", "[fe80::1] - -"},
        {"[fe80::1]:9095", "[fe80::1] 9095 -"},
        {"192.168.1.20:9095:80", refused},
        {"http://192.168.1.20:9095:80/eSCL", refused},
        {"fe80::1", refused},
        {"192.168.1.20:", refused},
        {"192.168.1.20:0", refused},
        {"192.168.1.20:65536", refused},
        {"192.168.1.20:+80", refused},
        {"192.168.1.20:http", refused},
        {"user@192.168.1.20", refused},
        {"192.168.1.20/eSCL?x=1", refused},
        {"192.168.1.20 9095", refused},
        {"", refused},
        {"http://", refused},
        {"[fe80::1", refused},
        {"[fe80::1]9095", refused},
        {"tarayıcı", refused},
    };
    for (const auto& c : cases) EXPECT_EQ(read(c.typed), c.expected) << c.typed;
}

std::string places(std::string_view typed) {
    auto address = read_typed_address(typed);
    if (!address) return "error";
    std::string out;
    for (const EsclPlace& place : escl_places(*address)) {
        if (!out.empty()) out += ' ';
        out += place.host + ":" + std::to_string(place.port) + "/" + place.root;
    }
    return out;
}

// With no port, the places try 80, 443 and 9095 in that order on the same root; a typed port gives
// exactly one place. A missing root becomes eSCL, while an empty root stays empty.
TEST(TypedAddress, ThePortGivenElseTheUsualOnesNeverTwoPorts) {
    const struct { const char* typed; const char* expected; } cases[] = {
        {"10.0.0.7", "10.0.0.7:80/eSCL 10.0.0.7:443/eSCL 10.0.0.7:9095/eSCL"},
        {"10.0.0.7:9095", "10.0.0.7:9095/eSCL"},
        {"http://10.0.0.7:8080/eSCL", "10.0.0.7:8080/eSCL"},
        {"http://10.0.0.7/scan", "10.0.0.7:80/scan 10.0.0.7:443/scan 10.0.0.7:9095/scan"},
        {"http://10.0.0.7/ScannerCapabilities", "10.0.0.7:80/ 10.0.0.7:443/ 10.0.0.7:9095/"},
        {"10.0.0.7:9095:80", "error"},
    };
    for (const auto& c : cases) EXPECT_EQ(places(c.typed), c.expected) << c.typed;
}

}  // namespace
}  // namespace kavrin::scanner

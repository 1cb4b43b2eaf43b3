// The reply of `list_scanners` from what discovery found: a local listing
// that did not answer fails the command only when nothing else was found.

#include <gtest/gtest.h>

#include <sstream>

#include "scanner_settings/scanner_commands.hpp"

namespace kavrin::scanner_settings {
namespace {

constexpr std::string_view kSilent = "Yerel tarayıcılar listelenemedi: tarayıcı yardımcısı 15 saniyede yanıt vermedi.";

scanner::ScannerInfo found_scanner() {
    scanner::ScannerInfo scanner;
    scanner.id = "127.0.0.2";
    scanner.host = "127.0.0.2";
    return scanner;
}

TEST(ListingReply, ASilentLocalListingFailsAloneAndIsLoggedBesideOthers) {
    const struct {
        const char* what;
        std::vector<scanner::ScannerInfo> scanners;
        std::optional<std::string> local_failure;
        std::optional<std::string> error;  // none: the list is replied
        std::string logged;
    } cases[] = {
        {"nothing found", {}, std::nullopt, std::nullopt, ""},
        {"a scanner found", {found_scanner()}, std::nullopt, std::nullopt, ""},
        {"a silent listing alone", {}, std::string(kSilent), std::string(kSilent), ""},
        {"a silent listing beside a scanner", {found_scanner()}, std::string(kSilent), std::nullopt,
         std::string(kSilent) + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::ostringstream log;
        const auto reply = listing_reply({c.scanners, c.local_failure}, log);
        if (c.error) {
            ASSERT_FALSE(reply);
            EXPECT_EQ(reply.error().full(), *c.error);
        } else {
            ASSERT_TRUE(reply);
            EXPECT_EQ(*reply, c.scanners);
        }
        EXPECT_EQ(log.str(), c.logged);
    }
}

}  // namespace
}  // namespace kavrin::scanner_settings

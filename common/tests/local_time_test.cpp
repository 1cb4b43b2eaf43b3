/*
 * Checks that local_date_time formats seconds since the epoch as day.month.year hours:minutes in
 * the zone TZ names. It switches TZ for each case and puts back the previous setting afterwards.
 */
#include "common/local_time.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace kavrin {
namespace {

TEST(LocalTime, LocalDateTimeUsesTheLocalZone) {
    const char* saved = std::getenv("TZ");
    // The value is copied because the setenv calls below may change what getenv's pointer refers
    // to.
    const std::string previous = saved != nullptr ? saved : "";
    const struct { const char* zone; std::int64_t seconds; const char* expected; } cases[] = {
        {"UTC0", 1741165620, "05.03.2025 09:07"},
        {"UTC0", 0, "01.01.1970 00:00"},
        {"<+03>-3", 1741165620, "05.03.2025 12:07"},
    };
    for (const auto& c : cases) {
        ::setenv("TZ", c.zone, 1);
        ::tzset();
        EXPECT_EQ(local_date_time(c.seconds), c.expected) << c.zone;
    }
    if (saved != nullptr) ::setenv("TZ", previous.c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
}

}  // namespace
}  // namespace kavrin

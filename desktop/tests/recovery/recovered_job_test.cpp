#include "recovery/recovered_job.hpp"

#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "recovery_fixtures.hpp"

namespace kavrin::recovery {
namespace {

// The time of recovery in the cases below, in Unix seconds.
constexpr std::int64_t kNow = 1700000000;

TEST(RecoveredJob, CreationTimeComesFromTheFolderName) {
    struct Case {
        const char* name;
        std::int64_t created_at;
    };
    const Case cases[] = {
        {"1741154820123", 1741154820},        // 13-digit millisecond time, truncated
        {"1741154820999", 1741154820},        // never rounded up
        {"0", 0},
        {"999", 0},
        {"0001741154820000", 1741154820},     // leading zeros
        {"9223372036854775807", 9223372036854775},  // the largest signed 64-bit number
        {"9223372036854775808", kNow},        // one past it
        {"12345678901234567890", kNow},       // 20 digits
        {"000000000000000000000000001000", 1},  // long, but small
    };
    for (const Case& c : cases) EXPECT_EQ(recovered_created_at(c.name, kNow), c.created_at) << c.name;
}

TEST(RecoveredJob, NameCarriesTheLocalDateAndTime) {
    struct Case {
        std::int64_t created_at;
        const char* name;
    };
    const Case cases[] = {
        {1741154820, "Tarama 05.03.2025 09:07"},  // 06:07 UTC, three hours east
        {1741154879, "Tarama 05.03.2025 09:07"},  // seconds are not shown
        {1735678800, "Tarama 01.01.2025 00:00"},  // 31.12.2024 21:00 UTC: the local day counts
        {0, "Tarama 01.01.1970 03:00"},
        {std::numeric_limits<std::int64_t>::max(), "Tarama "},  // beyond any calendar date
    };
    for (const Case& c : cases) EXPECT_EQ(recovered_job_name(c.created_at), c.name) << c.created_at;
}

TEST(RecoveredJob, MetadataHasNoRunsNoPagesAndOneTime) {
    const jobs::JobMeta meta = recovered_job_meta("1741154820123", 1741154820);
    EXPECT_EQ(meta.id, "1741154820123");
    EXPECT_EQ(meta.name, "Tarama 05.03.2025 09:07");
    EXPECT_EQ(meta.created_at, 1741154820);
    EXPECT_EQ(meta.updated_at, 1741154820);
    EXPECT_TRUE(meta.runs.empty());
    EXPECT_TRUE(meta.pages.empty());
}

}  // namespace
}  // namespace kavrin::recovery

#include "jobs/job_files.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>


namespace kavrin::jobs {
namespace {

TEST(JobId, AcceptsOnlyNonEmptyAsciiDigits) {
    const struct { const char* id; bool valid; } cases[] = {
        {"0012", true},
        {"1741170420123", true},
        {"", false},
        {"12a", false},
        {"-5", false},
        {"+5", false},
        {" 12", false},
        {"12 ", false},
        {"\xd9\xa1\xd9\xa2", false},  // Arabic-Indic digits one and two
        {"1/2", false},
        {"..", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_valid_job_id(c.id), c.valid) << '"' << c.id << '"';
}

TEST(PageFiles, PadPageNumbersToThreeDigits) {
    const struct { std::uint64_t page; const char* record; const char* image; const char* control; } cases[] = {
        {7, "sayfa-007.json", "sayfa-007.jpg", "sayfa-007-kontrol.jpg"},
        {0, "sayfa-000.json", "sayfa-000.jpg", "sayfa-000-kontrol.jpg"},
        {10, "sayfa-010.json", "sayfa-010.jpg", "sayfa-010-kontrol.jpg"},
        {999, "sayfa-999.json", "sayfa-999.jpg", "sayfa-999-kontrol.jpg"},
        {1234, "sayfa-1234.json", "sayfa-1234.jpg", "sayfa-1234-kontrol.jpg"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(page_record_name(c.page), c.record);
        EXPECT_EQ(page_image_name(c.page), c.image);
        EXPECT_EQ(control_image_name(c.page), c.control);
    }
}

TEST(PageImages, RecogniseOnlyNumberedJpgNames) {
    const struct { const char* name; std::optional<std::uint64_t> page; } cases[] = {
        {"sayfa-001.jpg", 1},
        {"sayfa-1.jpg", 1},
        {"sayfa-10.jpg", 10},
        {"sayfa-+3.jpg", 3},
        {"sayfa-18446744073709551615.jpg", std::numeric_limits<std::uint64_t>::max()},
        {"sayfa-18446744073709551616.jpg", std::nullopt},
        {"sayfa-001-kontrol.jpg", std::nullopt},
        {"sayfa-001.json", std::nullopt},
        {"sayfa-.jpg", std::nullopt},
        {"sayfa-+.jpg", std::nullopt},
        {"sayfa-++3.jpg", std::nullopt},
        {"sayfa--3.jpg", std::nullopt},
        {"sayfa-x.jpg", std::nullopt},
        {"sayfa- 3.jpg", std::nullopt},
        {"sayfa-002.JPG", std::nullopt},
        {"Sayfa-002.jpg", std::nullopt},
        {"sayfa-002.jpeg", std::nullopt},
        {"islem.json", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(page_image_number(c.name), c.page) << c.name;
}

}  // namespace
}  // namespace kavrin::jobs

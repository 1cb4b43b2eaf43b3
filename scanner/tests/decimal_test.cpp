/*
 * Runs parse_u32_decimal over a table: ASCII digits, with at most one leading plus and any leading
 * zeros, parse while the value fits 32 bits. Minus signs, spaces, suffixes, points and hex give
 * none.
 */
#include "scanner/decimal.hpp"

#include <gtest/gtest.h>

namespace kavrin::scanner {
namespace {

TEST(ParseU32Decimal, AcceptsDigitsWithAnOptionalPlusThatFit) {
    const struct {
        const char* text;
        std::optional<std::uint32_t> value;
    } cases[] = {
        {"0", 0u},          {"300", 300u},        {"+150", 150u},         {"007", 7u},
        {"00012", 12u},     {"4294967295", 4294967295u},                  {"4294967296", std::nullopt},
        {"-1", std::nullopt}, {"", std::nullopt},  {"+", std::nullopt},    {"++1", std::nullopt},
        {"1.5", std::nullopt}, {" 1", std::nullopt}, {"1 ", std::nullopt}, {"300dpi", std::nullopt},
        {"abc", std::nullopt}, {"0x10", std::nullopt},
    };
    // The text is streamed after each check, so a failing row names itself.
    for (const auto& c : cases) EXPECT_EQ(parse_u32_decimal(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace kavrin::scanner

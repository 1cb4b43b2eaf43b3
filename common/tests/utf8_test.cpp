#include "common/utf8.hpp"

#include <gtest/gtest.h>

namespace kavrin {
namespace {

TEST(Utf8, ValidationAndConversion) {
    const struct { std::string bytes; bool valid; } cases[] = {
        {"", true}, {"aş€😀", true}, {"\xC3", false}, {"\xC0\x80", false}, {"\xED\xA0\x80", false},
        {"\xF4\x90\x80\x80", false}, {"a\xFF", false},
    };
    for (const auto& c : cases) EXPECT_EQ(static_cast<bool>(validate_utf8(c.bytes)), c.valid) << c.bytes;
    EXPECT_EQ(utf8_to_scalars("aş😀"), U"aş😀");
    EXPECT_EQ(scalars_to_utf8(U"İı"), "İı");
    EXPECT_EQ(utf8_to_scalars("a\xFF" "b"), U"a\uFFFDb");
}

}  // namespace
}  // namespace kavrin

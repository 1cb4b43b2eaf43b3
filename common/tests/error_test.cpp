/*
 * Tests that an Error given context reports only the outermost message, that full() joins the
 * chain with ": ", and that Result holds a value or an Error.
 */
#include "common/error.hpp"

#include <gtest/gtest.h>

namespace kavrin {

TEST(Error, OutermostMessageAndJoinedChain) {
    // context adds an outer layer, so the chain holds both messages, outermost first.
    Error error = Error("missing field `radius` at line 1 column 9").context("form paketi okunamadı");
    EXPECT_EQ(error.message(), "form paketi okunamadı");
    EXPECT_EQ(error.full(), "form paketi okunamadı: missing field `radius` at line 1 column 9");
    EXPECT_EQ(error.chain().size(), 2u);
}

TEST(Result, HoldsValueOrError) {
    Result<int> good = 7;
    ASSERT_TRUE(good);
    EXPECT_EQ(*good, 7);
    Result<int> bad = Error("yok");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message(), "yok");
}

}  // namespace kavrin

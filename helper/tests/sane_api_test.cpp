/*
 * Checks that load_sane, given a library name that cannot be loaded, fails with E_MOD_NOT_FOUND
 * and a description that starts with that name and mentions the libsane1 package.
 */
#include "sane_api.hpp"

#include <gtest/gtest.h>

namespace kavrin::helper {
namespace {

TEST(SaneLibrary, AMissingLibraryIsAClearTurkishFailure) {
    auto loaded = load_sane("libsane-yok.so.1");
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.failure().code, scanner::wia::E_MOD_NOT_FOUND);
    // rfind starting at position 0 returns 0 only when the description begins with this prefix.
    EXPECT_EQ(loaded.failure().description.rfind("Yerel tarayıcılar için SANE kitaplığı (libsane-yok.so.1) "
                                                  "yüklenemedi: ",
                                                  0),
              0u);
    EXPECT_NE(loaded.failure().description.find("'libsane1' paketi kurulu olmalı."), std::string::npos);
}

}  // namespace
}  // namespace kavrin::helper

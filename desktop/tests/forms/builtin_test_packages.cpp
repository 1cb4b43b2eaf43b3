/*
 * Parses every built-in package text once into a static list, reporting each text that fails to
 * parse as a non-fatal test failure, and looks packages up there by exact id.
 */
#include "builtin_test_packages.hpp"

#include <gtest/gtest.h>

#include <utility>

#include "forms/builtin_packages.hpp"

namespace kavrin::forms::test {

const std::vector<omr::FormPackage>& builtin_packages() {
    static const std::vector<omr::FormPackage> all = [] {
        std::vector<omr::FormPackage> out;
        for (std::string_view text : builtin_package_texts()) {
            auto package = omr::FormPackage::from_json(text);
            EXPECT_TRUE(package) << package.error().full();
            if (package) out.push_back(std::move(package).value());
        }
        return out;
    }();
    return all;
}

const omr::FormPackage& builtin_package(std::string_view id) {
    for (const omr::FormPackage& p : builtin_packages())
        if (p.id == id) return p;
    ADD_FAILURE() << "no built-in package " << id;
    // Static, so the empty package returned for an unknown id stays valid after the call returns.
    static const omr::FormPackage none;
    return none;
}

}  // namespace kavrin::forms::test

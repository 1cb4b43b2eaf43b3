/*
 * Tests when the form registry replaces a form. install swaps in a package only when its version
 * is greater, and the replacement keeps the old list position. put swaps whatever the version, and
 * a new id goes to the end. Handles taken from find and list before a replacement must still show
 * the package they saw.
 */
#include "forms/form_registry.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <thread>

namespace kavrin::forms {
namespace {

omr::FormPackage package(std::string id, std::uint32_t version, std::string name = "") {
    omr::FormPackage p;
    p.id = std::move(id);
    p.version = version;
    p.name = std::move(name);
    return p;
}

// Flattens list() into "id@version" strings in list order, so a whole expected order compares in
// one assertion.
std::vector<std::string> ids_and_versions(const FormRegistry& registry) {
    std::vector<std::string> out;
    for (const auto& form : registry.list()) out.push_back(form->id + "@" + std::to_string(form->version));
    return out;
}

TEST(FormRegistry, InstallReplacesOnlyGreaterVersionsInPlace) {
    const std::uint32_t max = std::numeric_limits<std::uint32_t>::max();
    // In "unsigned comparison" the largest uint32 must beat c's version 0; read as a signed 32-bit
    // number it would be -1 and lose.
    const struct { const char* what; const char* id; std::uint32_t version; bool changed; std::vector<std::string> after; } cases[] = {
        {"same version", "b", 2, false, {"a@1", "b@2", "c@0"}},
        {"lower version", "b", 1, false, {"a@1", "b@2", "c@0"}},
        {"greater version keeps position", "b", 3, true, {"a@1", "b@3", "c@0"}},
        {"new id appended", "d", 0, true, {"a@1", "b@2", "c@0", "d@0"}},
        {"unsigned comparison", "c", max, true, {"a@1", "b@2", "c@" + std::to_string(max), }},
        {"version 0 never replaces", "a", 0, false, {"a@1", "b@2", "c@0"}},
    };
    for (const auto& c : cases) {
        // A fresh registry for each case, so no install carries over into the next case.
        FormRegistry registry("/tmp/formlar", {package("a", 1), package("b", 2), package("c", 0)});
        EXPECT_EQ(registry.install(package(c.id, c.version)), c.changed) << c.what;
        EXPECT_EQ(ids_and_versions(registry), c.after) << c.what;
    }
}

TEST(FormRegistry, PutReplacesWhateverTheVersion) {
    FormRegistry registry("/tmp/formlar", {package("a", 5), package("b", 2)});
    registry.put(package("a", 1));
    registry.put(package("z", 0));
    EXPECT_EQ(ids_and_versions(registry), (std::vector<std::string>{"a@1", "b@2", "z@0"}));
}

TEST(FormRegistry, FindIsExactAndHandlesOutliveReplacement) {
    FormRegistry registry("/tmp/formlar", {package("kavrin-160", 1, "eski")});
    EXPECT_EQ(registry.find("Kavrin-160"), nullptr);
    EXPECT_EQ(registry.find(" kavrin-160"), nullptr);
    // Taken before the install; the asserts below need them to keep showing the old name after the
    // registry holds the new package.
    auto before = registry.find("kavrin-160");
    auto snapshot = registry.list();
    ASSERT_TRUE(registry.install(package("kavrin-160", 2, "yeni")));
    EXPECT_EQ(before->name, "eski");
    EXPECT_EQ(snapshot.front()->name, "eski");
    EXPECT_EQ(registry.find("kavrin-160")->name, "yeni");
    EXPECT_EQ(registry.dir(), "/tmp/formlar");
}

TEST(FormRegistry, ConcurrentInstallsEndWithTheGreatestVersion) {
    FormRegistry registry("/tmp/formlar", {});
    std::vector<std::thread> workers;
    // Thread t installs t, t+8, t+16 and so on below 400, so the eight threads cover 0 to 399 once
    // each and 399 comes from thread 7; whatever the interleaving, only 399 may remain, under a
    // single id.
    for (std::uint32_t t = 0; t < 8; ++t)
        workers.emplace_back([&registry, t] {
            for (std::uint32_t v = t; v < 400; v += 8) registry.install(package("f", v));
        });
    for (auto& worker : workers) worker.join();
    EXPECT_EQ(registry.find("f")->version, 399u);
    EXPECT_EQ(registry.list().size(), 1u);
}

}  // namespace
}  // namespace kavrin::forms

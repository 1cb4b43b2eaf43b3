/*
 * Tests how many processors the program counts as usable. The count starts from the thread's
 * processor set and is narrowed by a cgroup CPU quota. The quota is read from either the cgroup v2
 * `cpu.max` text or the v1 pair of quota and period files. The file for it is found through the
 * process's `/proc`-style cgroup lines. The last test checks the live count against the real
 * affinity of a thread.
 */
#include "common/usable_cpus.hpp"

#include <gtest/gtest.h>
#include <sched.h>

#include <optional>
#include <string>
#include <thread>

namespace kavrin {
namespace {

// The quota gives quota/period processors, rounded up, at least one and at most the set. For
// example, 250000/100000 is 2.5, which counts 3. 50000/100000 is 0.5, which counts 1.
// 800000/100000 is 8, but the set holds 2, so it counts 2. An unknown set of 0 counts 1.
TEST(UsableCpus, TheCpuSetUnderTheQuotaRoundedUp) {
    struct Case {
        const char* name;
        unsigned cpu_set;
        std::optional<CpuQuota> quota;
        unsigned expected;
    };
    const Case cases[] = {
        {"no quota", 8, std::nullopt, 8},
        {"a quota of whole processors", 8, CpuQuota{200000, 100000}, 2},
        {"a part of a processor counts whole", 8, CpuQuota{250000, 100000}, 3},
        {"a quota under one processor", 8, CpuQuota{50000, 100000}, 1},
        {"a quota above the set", 2, CpuQuota{800000, 100000}, 2},
        {"an unknown set", 0, std::nullopt, 1},
        {"a quota of a huge period", 4, CpuQuota{1, 1'000'000}, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(usable_cpus(c.cpu_set, c.quota), c.expected) << c.name;
}

// Both readers give no quota for `max`, -1, a zero quota or period, a missing period, or words
// instead of numbers. The trailing newline is optional.
TEST(UsableCpus, ReadsTheCgroupFiles) {
    struct Case {
        const char* text;
        std::optional<CpuQuota> expected;
    };
    const Case cpu_max[] = {
        {"max 100000\n", std::nullopt},
        {"250000 100000\n", CpuQuota{250000, 100000}},
        {"250000 100000", CpuQuota{250000, 100000}},
        {"0 100000\n", std::nullopt},
        {"250000\n", std::nullopt},
        {"x y\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cpu_max) EXPECT_EQ(parse_cpu_max(c.text), c.expected) << c.text;

    EXPECT_EQ(parse_cfs_quota("-1\n", "100000\n"), std::nullopt);
    EXPECT_EQ(parse_cfs_quota("150000\n", "100000\n"), (CpuQuota{150000, 100000}));
    EXPECT_EQ(parse_cfs_quota("150000\n", "0\n"), std::nullopt);
}

// A controller of "" picks the unified `0::` line. "cpu" must match a whole comma-separated name,
// so `cpu,cpuacct` matches and `cpuacct` alone does not. An empty path counts as none.
TEST(UsableCpus, FindsTheProcessCgroupInEachHierarchy) {
    const std::string hybrid = "9:name=systemd:/user.slice\n4:memory:/a/b\n2:cpu,cpuacct:/kap/ci\n0::/user.slice/x\n";
    const std::string unified_only = "0::/system.slice/kavrin.service\n";
    struct Case {
        const char* name;
        std::string text;
        std::string controller;
        std::optional<std::string_view> expected;
    };
    const Case cases[] = {
        {"v2 beside v1", hybrid, "", "/user.slice/x"},
        {"v1 cpu among others on its line", hybrid, "cpu", "/kap/ci"},
        {"v1 cpuacct is not cpu", "2:cpuacct:/a\n", "cpu", std::nullopt},
        {"v2 only", unified_only, "", "/system.slice/kavrin.service"},
        {"no v1 cpu on a v2 machine", unified_only, "cpu", std::nullopt},
        {"no v2 line", "2:cpu:/\n", "", std::nullopt},
        {"a line without its path", "0::\n", "", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(cgroup_path(c.text, c.controller), c.expected) << c.name;
}

// A thread bound to one processor counts one, whatever the machine has.
TEST(UsableCpus, FollowsTheCpuSetOfTheThread) {
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    EXPECT_LE(usable_cpus(), static_cast<unsigned>(CPU_COUNT(&all)));
    // Finds the lowest processor the calling thread may run on.
    int first = 0;
    while (!CPU_ISSET(first, &all)) ++first;
    unsigned bound = 0;
    // The binding is made on a separate thread, so the test's own thread keeps its full set. If
    // the binding fails, `bound` stays 0 and the check below fails.
    std::thread([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        if (sched_setaffinity(0, sizeof one, &one) == 0) bound = usable_cpus();
    }).join();
    EXPECT_EQ(bound, 1u);
}

}  // namespace
}  // namespace kavrin

#pragma once
// How many threads of work the program can run at once: the processors of
// its CPU set (taskset, a container's cpuset), fewer when its control group
// caps its processor time (a container given 2.5 processors runs 3 threads
// at once at most). Counting the machine's processors instead starts threads
// that only wait for each other, each holding a page's memory.

#include <cstdint>
#include <optional>
#include <string_view>

namespace kavrin {

// A control group's cap: `quota` microseconds of processor time per `period`.
struct CpuQuota {
    std::uint64_t quota_us = 0;
    std::uint64_t period_us = 0;

    bool operator==(const CpuQuota&) const = default;
};

// The cap of a cgroup v2 "cpu.max" file ("250000 100000"); none for "max"
// (no cap) or for text that is not one.
std::optional<CpuQuota> parse_cpu_max(std::string_view text);

// The cap of cgroup v1's "cpu.cfs_quota_us" and "cpu.cfs_period_us" files;
// none for the quota -1 (no cap) or for text that is not one.
std::optional<CpuQuota> parse_cfs_quota(std::string_view quota, std::string_view period);

// The process's cgroup path in the hierarchy of `controller` from the text of
// /proc/self/cgroup: the unified (v2) hierarchy's "0::" line for an empty
// `controller`, else the v1 line that lists it ("4:cpu,cpuacct:/path").
std::optional<std::string_view> cgroup_path(std::string_view proc_self_cgroup, std::string_view controller);

// `cpu_set` processors (0: unknown, taken as 1) under the tightest of `quota`:
// the quota rounded up to whole processors, at least one.
unsigned usable_cpus(unsigned cpu_set, std::optional<CpuQuota> quota);

// The figure for this process now: its CPU set and the caps of its cgroup
// and every cgroup above it.
unsigned usable_cpus();

}  // namespace kavrin

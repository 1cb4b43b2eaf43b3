/*
 * Works out how many processors this process can use: the size of its affinity set, capped by the
 * CPU bandwidth limits of its cgroups. The membership text comes from /proc/self/cgroup, and
 * cgroup_path picks this process's path in the unified hierarchy and in v1's cpu controller. For
 * each path, tightest_up_from walks from that cgroup up to the mount root, reads cpu.max or the
 * cfs quota and period files, and keeps the cap worth the fewest processors. usable_cpus rounds
 * that cap up to whole processors and returns the smaller of it and the affinity count, never less
 * than one.
 */
#include "common/usable_cpus.hpp"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <string>
#include <thread>

#include "common/files.hpp"

namespace kavrin {

namespace {

// Where the unified (v2) hierarchy is mounted on its own, and where v1's
// cpu controller is (a machine mounts one or both; a file that is not there
// is no cap).
constexpr std::string_view kUnifiedRoot = "/sys/fs/cgroup";
constexpr std::string_view kCpuControllerRoot = "/sys/fs/cgroup/cpu";
// The files read are a line each.
constexpr std::size_t kMaxCgroupFileBytes = 4096;

// The whole text must be digits. Empty text, a sign or any trailing character gives nullopt, so
// "max" and "-1" count as no number.
std::optional<std::uint64_t> parse_count(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Only trailing newlines and spaces are dropped. Leading whitespace stays and makes parse_count
// fail.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
    return text;
}

// The smaller of two caps by processors, none counting as no cap.
std::optional<CpuQuota> tighter(std::optional<CpuQuota> a, std::optional<CpuQuota> b) {
    if (!a) return b;
    if (!b) return a;
    const auto processors = [](const CpuQuota& q) {
        return static_cast<double>(q.quota_us) / static_cast<double>(q.period_us);
    };
    // A cap of 50000/100000 (0.5 processors) wins over 200000/100000 (2). On a tie, `a` is kept.
    return processors(*a) <= processors(*b) ? a : b;
}

unsigned cpu_set_size() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // If the affinity query fails, this falls back to hardware_concurrency, which may be 0.
    // usable_cpus raises a 0 to 1.
    if (sched_getaffinity(0, sizeof set, &set) != 0) return std::thread::hardware_concurrency();
    return static_cast<unsigned>(CPU_COUNT(&set));
}

std::optional<std::string> read_small_file(const std::filesystem::path& path) {
    FileBytes file = read_whole_file(path, kMaxCgroupFileBytes);
    // Any read error, including a file that does not exist, is treated as no file and so as no
    // cap.
    if (file.error != 0) return std::nullopt;
    return std::move(file.bytes);
}

// The tightest cap that `cap_of` finds in the cgroup at `path` below `root`
// and in every cgroup above it.
template <class CapOf>
std::optional<CpuQuota> tightest_up_from(std::string_view root, std::string_view path, const CapOf& cap_of) {
    const std::filesystem::path top(root);
    // relative_path drops the leading '/' so the cgroup path is appended under the root rather
    // than replacing it. With root /sys/fs/cgroup and path /a/b, the walk reads
    // /sys/fs/cgroup/a/b, then /sys/fs/cgroup/a, then /sys/fs/cgroup.
    std::filesystem::path group = top / std::filesystem::path(path).relative_path();
    std::optional<CpuQuota> quota;
    for (;;) {
        quota = tighter(quota, cap_of(group));
        // The walk stops at the mount root. The second test also ends it at the filesystem root if
        // the walk never meets `top`, so the loop always ends.
        if (group == top || group.parent_path() == group) break;
        group = group.parent_path();
    }
    return quota;
}

std::optional<CpuQuota> cgroup_quota() {
    const std::optional<std::string> membership = read_small_file("/proc/self/cgroup");
    // Without the membership file there is no cgroup cap at all.
    if (!membership) return std::nullopt;
    std::optional<CpuQuota> quota;
    // An empty controller selects the unified hierarchy's "0::" line. Both hierarchies are
    // consulted and the tighter cap kept, since a machine may mount both.
    if (const auto unified = cgroup_path(*membership, "")) {
        quota = tighter(quota, tightest_up_from(kUnifiedRoot, *unified, [](const std::filesystem::path& group) {
            const std::optional<std::string> cap = read_small_file(group / "cpu.max");
            return cap ? parse_cpu_max(*cap) : std::nullopt;
        }));
    }
    if (const auto v1 = cgroup_path(*membership, "cpu")) {
        quota = tighter(quota, tightest_up_from(kCpuControllerRoot, *v1, [](const std::filesystem::path& group) {
            const std::optional<std::string> cap = read_small_file(group / "cpu.cfs_quota_us");
            const std::optional<std::string> period = read_small_file(group / "cpu.cfs_period_us");
            // v1 needs both files. An unlimited quota of "-1" fails to parse and so gives no cap.
            return cap && period ? parse_cfs_quota(*cap, *period) : std::nullopt;
        }));
    }
    return quota;
}

}  // namespace

// cpu.max holds "quota period", e.g. "150000 100000" for 1.5 processors. "max 100000" fails on
// "max" and gives no cap. A zero in either field is refused too, which keeps tighter and
// usable_cpus from dividing by zero.
std::optional<CpuQuota> parse_cpu_max(std::string_view text) {
    text = trimmed(text);
    const std::size_t space = text.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    const std::optional<std::uint64_t> quota = parse_count(text.substr(0, space));
    const std::optional<std::uint64_t> period = parse_count(text.substr(space + 1));
    if (!quota || !period || *quota == 0 || *period == 0) return std::nullopt;
    return CpuQuota{*quota, *period};
}

std::optional<CpuQuota> parse_cfs_quota(std::string_view quota, std::string_view period) {
    const std::optional<std::uint64_t> q = parse_count(trimmed(quota));
    const std::optional<std::uint64_t> p = parse_count(trimmed(period));
    if (!q || !p || *q == 0 || *p == 0) return std::nullopt;  // "-1" is no count
    return CpuQuota{*q, *p};
}

// Scans lines of the form id:controllers:path. The result is a view into `proc_self_cgroup`, so
// that text must outlive it. A named controller must be a whole item of the comma list: "cpu"
// matches "cpu,cpuacct" but not "cpuacct".
std::optional<std::string_view> cgroup_path(std::string_view proc_self_cgroup, std::string_view controller) {
    while (!proc_self_cgroup.empty()) {
        const std::size_t end = proc_self_cgroup.find('\n');
        const std::string_view line = proc_self_cgroup.substr(0, end);
        // Moves past this line's newline. A last line with no newline consumes the rest of the
        // text.
        proc_self_cgroup.remove_prefix(end == std::string_view::npos ? proc_self_cgroup.size() : end + 1);
        // hierarchy-id:controller,controller:path
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos) continue;
        std::string_view listed = line.substr(first + 1, second - first - 1);
        const std::string_view path = line.substr(second + 1);
        // Lines whose path does not start with '/' are skipped.
        if (!path.starts_with('/')) continue;
        if (controller.empty()) {
            // An empty controller matches only hierarchy id 0 with an empty controller list.
            if (line.substr(0, first) == "0" && listed.empty()) return path;
            continue;
        }
        while (!listed.empty()) {
            const std::size_t comma = listed.find(',');
            if (listed.substr(0, comma) == controller) return path;
            listed.remove_prefix(comma == std::string_view::npos ? listed.size() : comma + 1);
        }
    }
    return std::nullopt;
}

unsigned usable_cpus(unsigned cpu_set, std::optional<CpuQuota> quota) {
    unsigned count = std::max(1u, cpu_set);
    if (quota) {
        // Rounds the quota up to whole processors: 250000/100000 gives 3 and 50000/100000 gives 1.
        // With an affinity set of 8, that makes the result 3.
        const std::uint64_t whole = (quota->quota_us + quota->period_us - 1) / quota->period_us;
        count = static_cast<unsigned>(std::min<std::uint64_t>(count, std::max<std::uint64_t>(1, whole)));
    }
    return count;
}

unsigned usable_cpus() { return usable_cpus(cpu_set_size(), cgroup_quota()); }

}  // namespace kavrin

// The order of discovery's sources and the rule that lists each device once.
// The WS-Discovery probe listens on its own thread for its two seconds while
// the multicast DNS exchange listens for its own two on the calling thread;
// the sweep probes its 254 addresses on one thread each; the local scanners
// are listed on a thread of their own from the start. Every thread is
// joined before discover returns, and one that fails inside counts as no
// result.

#include "scanner/discovery.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <utility>

#include "scanner/escl.hpp"
#include "scanner/host_probe.hpp"
#include "scanner/wia/wia_discovery.hpp"
#include "scanner/ws_scan_device.hpp"
#include "scanner/wsd_probe.hpp"

namespace kavrin::scanner {

namespace {

constexpr std::string_view kLocalListingFailed = "Yerel tarayıcılar listelenemedi: ";

// Any internet address does: connecting a UDP socket only picks the route.
constexpr Ipv4 kInternetAddress = 0x08080808u;  // 8.8.8.8
constexpr std::uint16_t kInternetPort = 80;

bool connects_within(Ipv4 address, std::uint16_t port, std::chrono::milliseconds timeout) {
    Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (socket.fd() < 0) return false;
    const sockaddr_in where = ipv4_socket_address(address, port);
    if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&where), sizeof where) == 0) return true;
    if (errno != EINPROGRESS) return false;
    pollfd watched{socket.fd(), POLLOUT, 0};
    if (::poll(&watched, 1, static_cast<int>(timeout.count())) != 1) return false;
    int error = 0;
    socklen_t size = sizeof error;
    return ::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

bool host_is_listed(const std::vector<ScannerInfo>& found, std::string_view host) {
    return std::any_of(found.begin(), found.end(), [&](const ScannerInfo& s) { return s.host == host; });
}

void push_result(std::vector<ScannerInfo>& found, Result<ScannerInfo> scanner) {
    if (scanner) push_unique(found, std::move(scanner).value());
}

// Runs `work` on a thread of its own; its result is taken by join(). An
// exception inside counts as no result.
template <class T>
class Worker {
public:
    template <class Work>
    explicit Worker(Work work)
        : thread_([this, work = std::move(work)]() mutable {
              try {
                  result_ = work();
              } catch (...) {
                  result_.reset();
              }
          }) {}
    ~Worker() {
        if (thread_.joinable()) thread_.join();
    }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    std::optional<T> join() {
        thread_.join();
        return std::move(result_);
    }

private:
    std::optional<T> result_;
    std::thread thread_;
};

std::vector<std::string> wsd_targets(const std::vector<std::string>& hosts, bool sweep) {
    if (!sweep) return hosts;
    std::vector<std::string> targets;
    if (const auto own = local_ipv4()) {
        for (const Ipv4 address : sweep_addresses(*own)) targets.push_back(ipv4_text(address));
    }
    return targets;
}

void sweep_subnet(std::vector<ScannerInfo>& found) {
    const auto own = local_ipv4();
    if (!own) return;
    std::vector<std::unique_ptr<Worker<std::optional<ScannerInfo>>>> workers;
    for (const Ipv4 address : sweep_addresses(*own)) {
        workers.push_back(std::make_unique<Worker<std::optional<ScannerInfo>>>(
            [address] { return probe_escl_address(address); }));
    }
    for (auto& worker : workers) {
        if (auto result = worker->join(); result && *result) push_unique(found, std::move(**result));
    }
}

}  // namespace

void push_unique(std::vector<ScannerInfo>& found, ScannerInfo scanner) {
    const bool listed = std::any_of(found.begin(), found.end(), [&](const ScannerInfo& s) {
        return s.id == scanner.id || (scanner.backend != Backend::Wia && s.host == scanner.host);
    });
    if (!listed) found.push_back(std::move(scanner));
}

std::optional<Ipv4> local_ipv4() {
    Socket socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (socket.fd() < 0) return std::nullopt;
    const sockaddr_in any = ipv4_socket_address(INADDR_ANY, 0);
    if (::bind(socket.fd(), reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) return std::nullopt;
    const sockaddr_in internet = ipv4_socket_address(kInternetAddress, kInternetPort);
    if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&internet), sizeof internet) != 0) return std::nullopt;
    sockaddr_in local{};
    socklen_t size = sizeof local;
    if (::getsockname(socket.fd(), reinterpret_cast<sockaddr*>(&local), &size) != 0 || local.sin_family != AF_INET)
        return std::nullopt;
    return ntohl(local.sin_addr.s_addr);
}

std::vector<Ipv4> sweep_addresses(Ipv4 own) {
    std::vector<Ipv4> addresses;
    for (Ipv4 host = 1; host <= kSweepAddresses; ++host) addresses.push_back((own & 0xFFFFFF00u) | host);
    return addresses;
}

std::optional<ScannerInfo> probe_escl_address(Ipv4 address) {
    if (!connects_within(address, kEsclUsualPort, kSweepConnectTimeout)) return std::nullopt;
    auto scanner = escl_capabilities(ipv4_text(address), kEsclUsualPort, kEsclUsualRoot);
    if (!scanner) return std::nullopt;
    return std::move(scanner).value();
}

std::optional<std::string> local_listing_failure(const wia::HrFailure& failure) {
    // Silent past its limit, or a helper that died or wrote garbage (a
    // device failure with the layer's own description); a SANE that is
    // missing or failed in its own way lists nothing, as before.
    const bool silent = failure.code == wia::E_TIMEOUT;
    const bool broke = failure.code == wia::WIA_ERROR_DEVICE_COMMUNICATION && !failure.description.empty();
    if (!silent && !broke) return std::nullopt;
    return std::string(kLocalListingFailed) + failure.description + ".";
}

Discovery discover(const std::vector<std::string>& hosts, bool sweep, const wia::WiaConnect& local) {
    std::vector<ScannerInfo> found;
    Worker<wia::WiaListing> local_listing([&local] { return wia::wia_listing(local); });
    Worker<std::vector<ProbeHit>> probe([targets = wsd_targets(hosts, sweep)] { return wsd_probe_thread(targets); });

    for (const MdnsCandidate& candidate : mdns_exchange(hosts)) {
        push_result(found, escl_capabilities(candidate.host, candidate.port, candidate.root));
    }
    for (const std::string& host : hosts) {
        // A remembered host is asked wherever devices serve eSCL: one added at another port is found again.
        if (!host_is_listed(found, host)) push_result(found, probe_escl(TypedAddress{host, std::nullopt, std::nullopt}));
    }
    if (sweep) sweep_subnet(found);
    for (const ProbeHit& hit : probe.join().value_or(std::vector<ProbeHit>{})) {
        if (!host_is_listed(found, hit.ip)) push_result(found, wsd_device_info(hit.ip, hit.xaddr, hit.epr));
    }
    for (const std::string& host : hosts) {
        if (!host_is_listed(found, host)) push_result(found, wsd_info_by_host(host));
    }
    Discovery discovery;
    std::optional<wia::WiaListing> listed = local_listing.join();
    if (listed) {
        for (ScannerInfo& device : listed->devices) push_unique(found, std::move(device));
        if (listed->failure) discovery.local_failure = local_listing_failure(*listed->failure);
    }
    discovery.scanners = std::move(found);
    return discovery;
}

}  // namespace kavrin::scanner

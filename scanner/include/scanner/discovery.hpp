#pragma once
// Discovery: which scanners can this computer use now? Candidates come from
// five sources, each device listed once, in this order: eSCL services
// announced by multicast DNS, the remembered hosts by eSCL, the sweep of the
// local /24 subnet (when asked), WS-Scan devices answering WS-Discovery, the
// remembered hosts by WS-Scan, and the local scanners. A source that cannot
// be used, a device that does not answer and a record that cannot be read
// contribute nothing, silently; only a listing of the local scanners that
// did not answer in its time is told, as the user would otherwise take an
// empty list for the truth.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "scanner/mdns.hpp"
#include "scanner/records.hpp"
#include "scanner/wia/sane_wia.hpp"

namespace kavrin::scanner {

// Longest wait for a sweep address to accept a TCP connection on port 80.
inline constexpr std::chrono::milliseconds kSweepConnectTimeout{400};
// The sweep covers host numbers 1 to 254 of the computer's /24.
inline constexpr int kSweepAddresses = 254;

// Appends `scanner` unless the list has one with the same id or, for a
// scanner that is not a local device, one with the same host (whatever its
// backend). Two local devices on "USB" are both kept.
void push_unique(std::vector<ScannerInfo>& found, ScannerInfo scanner);

// This computer's IPv4 address on its route to the internet, asked of a UDP
// socket connected to an internet address (which sends nothing); none without
// such a route.
std::optional<Ipv4> local_ipv4();

// The 254 addresses of the /24 of `own`, in order.
std::vector<Ipv4> sweep_addresses(Ipv4 own);

// An eSCL scanner at the usual place of `address`, asked only when port 80
// accepts a connection within kSweepConnectTimeout.
std::optional<ScannerInfo> probe_escl_address(Ipv4 address);

// What discovery found, and why the local scanners may be missing from it.
struct Discovery {
    std::vector<ScannerInfo> scanners;
    // "Yerel tarayıcılar listelenemedi: {reason}.", when the local layer's
    // listing did not answer in its time or its helper broke.
    std::optional<std::string> local_failure;
};

// The text of a failed local listing worth telling, or none: a local layer
// that is not installed or lists nothing is no failure of the listing.
std::optional<std::string> local_listing_failure(const wia::HrFailure& failure);

// Blocking: about two seconds plus the probes, or the local listing's limit
// (wia::kLocalListingLimit) when that takes longer: the local scanners are
// listed on a thread of their own meanwhile. `hosts` are the remembered
// hosts, in the settings' order; `local` reaches the local devices. Fails
// only when a thread cannot be started.
Discovery discover(const std::vector<std::string>& hosts, bool sweep,
                   const wia::WiaConnect& local = wia::local_devices());

}  // namespace kavrin::scanner

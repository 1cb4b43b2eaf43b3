#pragma once
// The address of a scanner as a user types it: "host", "host:port" or the
// device's eSCL address ("http://host:port/eSCL", as its panel or web page
// shows it), and the places where eSCL is looked for behind it. Pure.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"

namespace kavrin::scanner {

// The port and root of an eSCL service at its usual place.
inline constexpr std::uint16_t kEsclUsualPort = 80;
inline constexpr std::string_view kEsclUsualRoot = "eSCL";
// The https port: some devices answer plain http there too.
inline constexpr std::uint16_t kHttpsPort = 443;
// The port where Kyocera devices serve eSCL.
inline constexpr std::uint16_t kKyoceraEsclPort = 9095;

// Where eSCL is looked for when the user names no port, in this order.
inline constexpr std::uint16_t kEsclPorts[] = {kEsclUsualPort, kHttpsPort, kKyoceraEsclPort};

struct TypedAddress {
    std::string host;                  // usable as it stands in a URL
    std::optional<std::uint16_t> port;
    std::optional<std::string> root;   // without slashes around it
    bool https = false;                // typed with "https://"
    bool operator==(const TypedAddress&) const = default;
};

// The reason of an address that cannot be read, with the forms that can.
inline constexpr std::string_view kUnreadableAddress =
    "adres okunamadı; örnekler: 192.168.1.20, 192.168.1.20:9095, http://192.168.1.20:9095/eSCL";

// Reads a typed address (already trimmed). Scheme and path are optional; a
// path ending in "/ScannerCapabilities" names its service; a host with more
// than one port, user data, a query or a bad port is refused.
Result<TypedAddress> read_typed_address(std::string_view text);

// One place to ask for eSCL capabilities.
struct EsclPlace {
    std::string host;
    std::uint16_t port = 0;
    std::string root;
    bool operator==(const EsclPlace&) const = default;
};

// The port given, else each of kEsclPorts; the root given, else "eSCL".
std::vector<EsclPlace> escl_places(const TypedAddress& address);

}  // namespace kavrin::scanner

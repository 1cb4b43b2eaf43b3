#pragma once
// What the build fixes about the vendor's service: its base address, the
// address its name is expected to resolve to, and, in a test build only, the
// one certificate authority both agents trust instead of their own roots.
// A release build offers no way to change any of these at run time.

#include <filesystem>
#include <string>

namespace kavrin::net {

struct VendorConfig {
    // https, no trailing slash; request paths beginning with "/" are appended.
    std::string base;
    // The IPv4 address (dotted decimal) the base address's host should resolve to.
    std::string expected_address;
    // Empty: each agent trusts its own roots. Otherwise a PEM file whose
    // certificates are the only roots either agent trusts (a test build's CA).
    std::filesystem::path trust_file;
};

// The build's settings (CMake cache variables KAVRIN_VENDOR_*).
const VendorConfig& vendor_config();

}  // namespace kavrin::net

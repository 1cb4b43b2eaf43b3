#include "net/vendor_config.hpp"

#include "net/api_base.hpp"

#ifndef KAVRIN_VENDOR_EXPECTED_ADDRESS
#error "KAVRIN_VENDOR_EXPECTED_ADDRESS must be set by the build"
#endif
#ifndef KAVRIN_VENDOR_TRUST_FILE
#error "KAVRIN_VENDOR_TRUST_FILE must be set by the build (empty for a release build)"
#endif

namespace kavrin::net {

const VendorConfig& vendor_config() {
    // Never destroyed: the form sync runs on a detached thread that may still
    // read it while the process exits and runs the destructors of statics.
    static const VendorConfig& config = *new VendorConfig{std::string(vendor_api_base()),
                                                          KAVRIN_VENDOR_EXPECTED_ADDRESS, KAVRIN_VENDOR_TRUST_FILE};
    return config;
}

}  // namespace kavrin::net

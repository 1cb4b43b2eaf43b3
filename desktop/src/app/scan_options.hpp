#pragma once
// The options of a scan as `start_scan` receives them: an object with the four
// members (others ignored, a repeated one refused) or an array of exactly the
// four values in member order.

#include <cstdint>

#include "common/error.hpp"
#include "common/json.hpp"

namespace kavrin::app {

enum class ScanSource { Feeder, Platen };

struct ScanOptions {
    ScanSource source = ScanSource::Feeder;
    std::uint32_t dpi = 0;
    bool duplex = false;
    bool color = false;
    bool operator==(const ScanOptions&) const = default;
};

Result<ScanOptions> read_scan_options(const json::Value& value);

}  // namespace kavrin::app

#pragma once
// The bodies of the local-scanner messages: what the helper found of SANE's
// devices, options and frames, as the program reads them back. Decoding
// checks every count and length against the body before taking anything.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "helper/messages.hpp"

namespace kavrin::helper {

// Longest device name, option name or option value taken from the helper.
inline constexpr std::size_t kMaxSaneText = 64 * 1024;
// Bytes of one frame data message: what the helper reads from SANE at a time.
inline constexpr std::size_t kFrameChunkBytes = 256 * 1024;
// The largest body of any local-scanner message but frame data.
inline constexpr std::size_t kMaxSaneReplyBytes = 16 * 1024 * 1024;

struct SaneDeviceEntry {
    std::string name, vendor, model, type;
    bool operator==(const SaneDeviceEntry&) const = default;
};

struct SaneDevices {
    std::int32_t status = 0;
    std::vector<SaneDeviceEntry> devices;
    bool operator==(const SaneDevices&) const = default;
};

// One option descriptor with its current value, as SANE_Option_Descriptor
// gives it; the constraint in the member that its type names.
struct SaneOption {
    std::string name;
    std::int32_t type = 0, unit = 0, size = 0, cap = 0, constraint_type = 0;
    std::int32_t range_min = 0, range_max = 0, range_quant = 0;
    std::vector<std::int32_t> words;
    std::vector<std::string> strings;
    std::optional<std::string> value;  // none when it was not read
    bool operator==(const SaneOption&) const = default;
};

struct SaneOptions {
    std::int32_t status = 0;
    std::vector<SaneOption> options;  // by index; index 0 is the count option
    bool operator==(const SaneOptions&) const = default;
};

struct SaneFrameStart {
    std::int32_t status = 0;
    std::int32_t format = 0;
    bool last_frame = true;
    std::int32_t bytes_per_line = 0, pixels_per_line = 0, lines = 0, depth = 0;
    bool operator==(const SaneFrameStart&) const = default;
};

struct HelperFailure {
    std::int32_t code = 0;  // an HRESULT
    std::string text;
    bool operator==(const HelperFailure&) const = default;
};

// Constraint types as SANE numbers them.
inline constexpr std::int32_t kConstraintRange = 1;
inline constexpr std::int32_t kConstraintWordList = 2;
inline constexpr std::int32_t kConstraintStringList = 3;

Message encode(const SaneDevices& devices);
Message encode(const SaneOptions& options);
Message encode(const SaneFrameStart& start);
Message encode(const HelperFailure& failure);

std::optional<SaneDevices> decode_devices(const std::string& body);
std::optional<SaneOptions> decode_options(const std::string& body);
std::optional<SaneFrameStart> decode_frame_start(const std::string& body);
std::optional<HelperFailure> decode_failure(const std::string& body);
// The status of a FrameEnd message.
std::optional<std::int32_t> decode_status(const std::string& body);

}  // namespace kavrin::helper

/*
 * Formats GUIDs for traces and provides MemoryStream, an in-memory byte stream with a fixed
 * capacity. Data is written from the current position, rewound, and read back in chunks.
 */
#include "scanner/wia/wia_device.hpp"

#include <algorithm>
#include <cstdio>

namespace kavrin::scanner::wia {

std::string guid_text(const Guid& g) {
    // Holds 36 characters in the 8-4-4-4-12 form plus the terminator.
    char text[37];
    std::snprintf(text, sizeof text, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", g.data1, g.data2, g.data3,
                  g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
    return text;
}

HrStatus MemoryStream::write(std::span<const std::uint8_t> bytes) {
    // A write that would pass capacity_ fails whole with E_OUTOFMEMORY; a write inside existing
    // data overwrites it, and one past the end extends it.
    if (bytes.size() > capacity_ - std::min(capacity_, position_)) return {E_OUTOFMEMORY};
    if (position_ + bytes.size() > bytes_.size()) bytes_.resize(position_ + bytes.size());
    std::copy(bytes.begin(), bytes.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(position_));
    position_ += bytes.size();
    return {};
}

HrStatus MemoryStream::seek_to_start() {
    position_ = 0;
    return {};
}

HrResult<std::size_t> MemoryStream::read(std::span<std::uint8_t> buffer) {
    // Returns 0 once the position reaches the end, which deliver uses as end of data.
    const std::size_t count = std::min(buffer.size(), bytes_.size() - position_);
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(position_), count, buffer.begin());
    position_ += count;
    return count;
}

}  // namespace kavrin::scanner::wia

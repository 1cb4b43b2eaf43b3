// Any datagram answering a WS-Discovery probe yields a hit or nothing.
#include <cstdint>
#include <string_view>

#include "scanner/wsd_probe.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<kavrin::scanner::ProbeHit> hits;
    if (auto hit = kavrin::scanner::decode_probe_answer(text, "192.0.2.7")) kavrin::scanner::add_probe_hit(hits, *hit);
    return 0;
}

// Any datagram given to the multicast DNS reply parser adds to the findings
// without reading past its end, and the candidates made from them name
// dotted-decimal hosts only. Two datagrams in a row (split at the first
// byte's value) exercise what one leaves for the next.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "scanner/mdns.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kavrin::scanner;
    const std::span<const std::uint8_t> bytes(data, size);
    const std::size_t split = size == 0 ? 0 : std::min<std::size_t>(data[0], size);
    MdnsFindings findings;
    parse_mdns_reply(bytes.subspan(0, split), 0x7F000002u, findings);
    parse_mdns_reply(bytes.subspan(split), 0x7F000003u, findings);
    for (const MdnsCandidate& candidate : mdns_candidates(findings)) {
        for (char c : candidate.host)
            if ((c < '0' || c > '9') && c != '.') std::abort();
    }
    if (const auto name = dns_name(bytes, split)) {
        if (name->next > size) std::abort();
    }
    return 0;
}

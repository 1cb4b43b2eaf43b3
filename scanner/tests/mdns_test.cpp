/*
 * Tests mDNS discovery with DNS messages built by hand. name, u16, record, header and txt assemble
 * wire-format bytes, and kPtr, srv and a_record form the records of one scanner instance.
 * candidates_of feeds every datagram into one MdnsFindings through parse_mdns_reply, then renders
 * mdns_candidates as host:port/root lines. Cases cover how PTR, SRV, TXT and A records combine,
 * the fallbacks to the sender's address, port 80 and root eSCL, and how malformed input ends a
 * datagram without losing records already read.
 */
#include "scanner/mdns.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kavrin::scanner {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr Ipv4 kSender = 0x7F000009u;  // 127.0.0.9

// Writes each dotted label with a length-prefix byte and ends with a zero byte: "a.b" becomes
// {1,'a',1,'b',0}.
Bytes name(const std::string& dotted) {
    Bytes out;
    std::size_t start = 0;
    while (start < dotted.size()) {
        const std::size_t dot = std::min(dotted.find('.', start), dotted.size());
        out.push_back(static_cast<std::uint8_t>(dot - start));
        out.insert(out.end(), dotted.begin() + static_cast<long>(start), dotted.begin() + static_cast<long>(dot));
        start = dot + 1;
    }
    out.push_back(0);
    return out;
}

// Big-endian, the byte order of DNS fields.
Bytes u16(std::uint16_t value) { return {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)}; }

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Class 1 and a TTL of 120 are fixed, so only owner, type and data vary between tests.
Bytes record(const Bytes& owner, std::uint16_t type, const Bytes& data) {
    return owner + u16(type) + u16(1) + Bytes{0, 0, 0, 120} + u16(static_cast<std::uint16_t>(data.size())) + data;
}

// ID 0, a fixed flags word, then the question, answer, zero authority and additional counts.
Bytes header(std::uint16_t questions, std::uint16_t answers, std::uint16_t additional) {
    return u16(0) + u16(0x8400) + u16(questions) + u16(answers) + u16(0) + u16(additional);
}

// Each string is preceded by its one-byte length.
Bytes txt(const std::vector<std::string>& strings) {
    Bytes out;
    for (const std::string& s : strings) {
        out.push_back(static_cast<std::uint8_t>(s.size()));
        out.insert(out.end(), s.begin(), s.end());
    }
    return out;
}

const std::string kInstance = "Ofis._uscan._tcp.local";
// Points from the service type to the instance that the SRV and TXT records below describe.
const Bytes kPtr = record(name("_uscan._tcp.local"), 12, name(kInstance));
// Priority 0, weight 0, then the port and target name.
Bytes srv(std::uint16_t port, const std::string& target) {
    return record(name(kInstance), 33, u16(0) + u16(0) + u16(port) + name(target));
}
Bytes a_record(const std::string& owner, Bytes address) { return record(name(owner), 1, address); }

// One line per candidate in mdns_candidates' order, so the expected strings also fix that order.
std::string describe(const std::vector<MdnsCandidate>& candidates) {
    std::string out;
    for (const MdnsCandidate& c : candidates) out += c.host + ":" + std::to_string(c.port) + "/" + c.root + "\n";
    return out;
}

// All datagrams share one findings object, so a later one can complete or override an earlier one.
std::string candidates_of(const std::vector<Bytes>& datagrams) {
    MdnsFindings findings;
    for (const Bytes& d : datagrams) parse_mdns_reply(d, kSender, findings);
    return describe(mdns_candidates(findings));
}

TEST(MdnsQuery, IsTheThirtyFiveBytesOfOnePtrQuestion) {
    const Bytes expected = {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 6, '_', 'u', 's', 'c', 'a', 'n', 4, '_', 't',
                            'c', 'p', 5, 'l', 'o', 'c', 'a', 'l', 0, 0, 12, 0, 1};
    EXPECT_EQ(mdns_query(), expected);
}

// A missing SRV gives the sender's address and port 80, and a missing rs key gives root eSCL,
// while "rs=" gives an empty root. Truncation, bad pointers and inflated counts stop parsing of
// that datagram, and the records read before the fault still count.
TEST(MdnsReply, GivesCandidatesByTheRecordsItHolds) {
    const struct {
        const char* name;
        std::vector<Bytes> datagrams;
        std::string expected;
    } cases[] = {
        {"PTR answer with SRV, TXT and A as additional records",
         {header(0, 1, 3) + kPtr + srv(8080, "dev.local") + record(name(kInstance), 16, txt({"ty=x", "rs=eSCL"})) +
          a_record("dev.local", {10, 0, 0, 7})},
         "10.0.0.7:8080/eSCL\n"},
        {"a service known only by PTR is the replier's, port 80, root eSCL",
         {header(0, 1, 0) + kPtr}, "127.0.0.9:80/eSCL\n"},
        {"an SRV target without A record falls back to the replier",
         {header(0, 0, 1) + srv(443, "yok.local")}, "127.0.0.9:443/eSCL\n"},
        {"the A lookup ignores the target's letter case",
         {header(0, 0, 2) + srv(80, "Dev.Local") + a_record("DEV.local", {10, 0, 0, 8})}, "10.0.0.8:80/eSCL\n"},
        {"a later A record replaces the address, also from another datagram",
         {header(0, 0, 2) + srv(80, "dev.local") + a_record("dev.local", {10, 0, 0, 1}),
          header(0, 0, 1) + a_record("dev.local", {10, 0, 0, 2})},
         "10.0.0.2:80/eSCL\n"},
        {"TXT exactly rs= gives an empty root",
         {header(0, 1, 1) + kPtr + record(name(kInstance), 16, txt({"rs="}))}, "127.0.0.9:80/\n"},
        {"the rs key is case-sensitive",
         {header(0, 1, 1) + kPtr + record(name(kInstance), 16, txt({"RS=x"}))}, "127.0.0.9:80/eSCL\n"},
        {"a TXT record alone names no address", {header(0, 1, 0) + record(name(kInstance), 16, txt({"rs=x"}))}, ""},
        {"records of other services are skipped",
         {header(0, 1, 0) + record(name("_ipp._tcp.local"), 12, name("P._ipp._tcp.local"))}, ""},
        {"a message with only a question gives nothing", {header(1, 0, 0) + name("_uscan._tcp.local") + u16(12) + u16(1)}, ""},
        {"eleven bytes give nothing", {Bytes(11, 0)}, ""},
        {"a question before the answers is skipped",
         {header(1, 1, 0) + name("_uscan._tcp.local") + u16(12) + u16(1) + kPtr}, "127.0.0.9:80/eSCL\n"},
        {"a self-pointing name ends the datagram; earlier records stay",
         {header(0, 2, 0) + kPtr + Bytes{0xC0, 0}},  // the pointer target is patched below
         "127.0.0.9:80/eSCL\n"},
        {"an A record running past the end ends the datagram without harm",
         {header(0, 0, 2) + srv(80, "dev.local") + name("dev.local") + u16(1) + u16(1) + Bytes{0, 0, 0, 1} + u16(4) +
          Bytes{10, 0}},
         "127.0.0.9:80/eSCL\n"},
        {"counts larger than the records end the datagram", {header(0, 9, 9) + kPtr}, "127.0.0.9:80/eSCL\n"},
        {"an SRV record cut before its port ends the datagram",
         {header(0, 1, 1) + kPtr + name(kInstance) + u16(33) + u16(1) + Bytes{0, 0, 0, 1} + u16(6) + Bytes{0, 0}},
         "127.0.0.9:80/eSCL\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Bytes> datagrams = c.datagrams;
        // The pointer's own offset is known only once the datagram is built: its offset byte is
        // set to size minus 2, the position of the 0xC0 byte, so reading that name returns to
        // itself.
        if (std::string(c.name).starts_with("a self-pointing")) {
            Bytes& d = datagrams[0];
            d[d.size() - 1] = static_cast<std::uint8_t>(d.size() - 2);  // the pointer points at itself
        }
        EXPECT_EQ(candidates_of(datagrams), c.expected);
    }
}

// Two datagrams from different senders merge into one service: port and target come from the
// second, but the sender stays that of the first.
TEST(MdnsReply, KeepsTheFirstSenderOfAService) {
    MdnsFindings findings;
    parse_mdns_reply(header(0, 1, 0) + kPtr, 0x0A000001u, findings);
    parse_mdns_reply(header(0, 0, 1) + srv(81, "x.local"), 0x0A000002u, findings);
    ASSERT_EQ(findings.services.size(), 1u);
    const MdnsService& service = findings.services.begin()->second;
    EXPECT_EQ(service.sender, 0x0A000001u);
    EXPECT_EQ(service.port, 81);
    EXPECT_EQ(service.target, "x.local");
}

TEST(DnsName, ReadsLabelsAndPointersWithinBounds) {
    // A 12-byte header, "a.b" at offsets 12 to 16, then label "c" and a pointer to offset 12, at
    // 17 to 20.
    const Bytes message = header(0, 0, 0) + name("a.b") + Bytes{1, 'c', 0xC0, 12};  // "c" then -> "a.b"
    const struct {
        const char* name;
        Bytes bytes;
        std::size_t start;
        std::optional<std::string> expected;
        std::size_t next;
    } cases[] = {
        {"plain", message, 12, "a.b", 17},
        {"a pointer: the position follows the pointer", message, 17, "c.a.b", 21},
        {"the root name", Bytes{0}, 0, "", 1},
        {"a label past the end", Bytes{5, 'a', 'b'}, 0, std::nullopt, 0},
        {"no terminating zero", Bytes{1, 'a'}, 0, std::nullopt, 0},
        {"a pointer missing its second byte", Bytes{0xC0}, 0, std::nullopt, 0},
        {"a pointer loop", Bytes{0xC0, 2, 0xC0, 0}, 0, std::nullopt, 0},
        {"a start past the end", Bytes{0}, 3, std::nullopt, 0},
        {"bad UTF-8 is replaced", Bytes{2, 0xFF, 'x', 0}, 0, "\xEF\xBF\xBDx", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = dns_name(c.bytes, c.start);
        ASSERT_EQ(read.has_value(), c.expected.has_value());
        if (read) {
            EXPECT_EQ(read->name, *c.expected);
            EXPECT_EQ(read->next, c.next);
        }
    }
}

// Each label or pointer is one step, and 63 are allowed: 63 labels then the zero are read, and a
// 64th label is refused.
TEST(DnsName, RefusesTheSixtyFourthStep) {
    Bytes labels;
    for (int i = 0; i < 63; ++i) labels = labels + Bytes{1, 'x'};
    EXPECT_TRUE(dns_name(labels + Bytes{0}, 0));
    EXPECT_FALSE(dns_name(labels + Bytes{1, 'x', 0}, 0));
    // 62 labels and one pointer to a terminating zero make 63 steps.
    Bytes with_pointer;
    for (int i = 0; i < 62; ++i) with_pointer = with_pointer + Bytes{1, 'x'};
    // The size is taken before appending, so the pointer targets the zero byte right after its own
    // two bytes.
    with_pointer = with_pointer + Bytes{0xC0, static_cast<std::uint8_t>(with_pointer.size() + 2), 0};
    EXPECT_TRUE(dns_name(with_pointer, 0));
}

}  // namespace
}  // namespace kavrin::scanner

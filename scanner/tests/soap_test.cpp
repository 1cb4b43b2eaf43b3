/*
 * Tests the WS-Scan SOAP helpers without a network: how message_id packs three numbers into a
 * UUID-shaped URN, and the counter soap_envelope advances between calls. It also checks the exact
 * text of an envelope, the escaping of caller values, and how soap_fault reads a subcode and a
 * reason. Envelopes are checked through XPath and envelope_problems, so a value that escaped its
 * element would show up as an extra node or a parse problem.
 */
#include "scanner/soap.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "fake_ws_scan_device.hpp"

namespace kavrin::scanner {
namespace {

using testing::envelope_problems;
using testing::xpath_count;
using testing::xpath_text;

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

struct MessageIdCase {
    std::uint64_t t;
    std::uint64_t c;
    std::uint64_t p;
    const char* expected;
};

// The expected ids show the layout. Group 1 is t's high 32 bits, group 2 its low 16, and group 3
// is a 4 followed by c's low 12 bits. Groups 4 and 5 hold m = t XOR (c rotated left 32) XOR (p
// rotated left 48), split into m's top 12 bits and its low 48, so bits 51 to 48 never appear. For
// t all ones and c = 1, m is 0xFFFFFFFEFFFFFFFF, giving fff and fffeffffffff.
TEST(MessageId, GroupsTimeCounterAndMix) {
    const std::vector<MessageIdCase> cases = {
        {0, 0, 0, "urn:uuid:00000000-0000-4000-8000-000000000000"},
        // t alone: group 1 the high half, group 2 the low 16 bits, m = t.
        {0x1122334455667788ull, 0, 0, "urn:uuid:11223344-7788-4000-8112-334455667788"},
        // c only: its low 12 bits in group 3, rotated left 32 into m.
        {0, 0xABC, 0, "urn:uuid:00000000-0000-4abc-8000-0abc00000000"},
        {0, 0x1FFF, 0, "urn:uuid:00000000-0000-4fff-8000-1fff00000000"},
        // p only: rotated left 48 into m, so its low 16 bits lead.
        {0, 0, 0x1234, "urn:uuid:00000000-0000-4000-8123-000000000000"},
        // The rotation carries high bits around to the bottom.
        {0, 0xFFFF'0000'0000'0000ull, 0, "urn:uuid:00000000-0000-4000-8000-0000ffff0000"},
        {0xFFFF'FFFF'FFFF'FFFFull, 1, 0, "urn:uuid:ffffffff-ffff-4001-8fff-fffeffffffff"},
    };
    for (const MessageIdCase& c : cases) {
        EXPECT_EQ(message_id(c.t, c.c, c.p), c.expected) << c.t << " " << c.c << " " << c.p;
    }
}

TEST(MessageId, ConsecutiveEnvelopesCarryConsecutiveCounters) {
    // The capture is the three digits after group 3's fixed 4, where the counter's low 12 bits
    // sit.
    const std::regex shape("urn:uuid:[0-9a-f]{8}-[0-9a-f]{4}-4([0-9a-f]{3})-8[0-9a-f]{3}-[0-9a-f]{12}");
    std::smatch first;
    std::smatch second;
    const std::string a = xpath_text(soap_envelope("to", "action", ""), "//wsa:MessageID").value_or("");
    const std::string b = xpath_text(soap_envelope("to", "action", ""), "//wsa:MessageID").value_or("");
    ASSERT_TRUE(std::regex_match(a, first, shape)) << a;
    ASSERT_TRUE(std::regex_match(b, second, shape)) << b;
    EXPECT_NE(a, b);
    const auto counter_a = std::stoul(first[1].str(), nullptr, 16);
    const auto counter_b = std::stoul(second[1].str(), nullptr, 16);
    // The mask lets fff followed by 000 pass. Any other envelope built between the two calls would
    // break this check.
    EXPECT_EQ((counter_a + 1) & 0xFFF, counter_b);
}

TEST(SoapEnvelope, IsOneLineInTheFixedShape) {
    const std::string envelope =
        soap_envelope_with_id("http://10.0.0.5:5358/x", "act", "<sca:B>1</sca:B>", "urn:uuid:id");
    // The envelope is one line with no whitespace between elements, four namespace declarations
    // and an anonymous ReplyTo. The body goes in unchanged, which is why it may carry sca markup.
    EXPECT_EQ(envelope,
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
              "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\" "
              "xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
              "xmlns:wsd=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\" "
              "xmlns:sca=\"http://schemas.microsoft.com/windows/2006/08/wdp/scan\">"
              "<soap:Header><wsa:To>http://10.0.0.5:5358/x</wsa:To><wsa:Action>act</wsa:Action>"
              "<wsa:MessageID>urn:uuid:id</wsa:MessageID><wsa:ReplyTo><wsa:Address>"
              "http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous</wsa:Address></wsa:ReplyTo>"
              "</soap:Header><soap:Body><sca:B>1</sca:B></soap:Body></soap:Envelope>");
}

TEST(SoapEnvelope, ValuesFromOutsideCannotChangeItsShape) {
    struct Case {
        const char* to;
        const char* action;
        const char* body;
    };
    // The third case puts closing tags, an ampersand and angle brackets into To and Action. They
    // must read back as the same text and leave exactly one Action element.
    const std::vector<Case> cases = {
        {"urn:uuid:1", "http://a/Get", ""},
        {"http://h/a?x=1&y=2", "act", "<wsd:Probe/>"},
        {"</wsa:To><wsa:Action>evil</wsa:Action><wsa:To>", "a<b>&c", "<sca:X>y</sca:X>"},
    };
    for (const Case& c : cases) {
        const std::string envelope = soap_envelope(c.to, c.action, c.body);
        EXPECT_EQ(envelope_problems(envelope), std::vector<std::string>{}) << c.to;
        EXPECT_EQ(xpath_text(envelope, "/soap:Envelope/soap:Header/wsa:To"), std::optional<std::string>(c.to));
        EXPECT_EQ(xpath_text(envelope, "/soap:Envelope/soap:Header/wsa:Action"),
                  std::optional<std::string>(c.action));
        EXPECT_EQ(xpath_count(envelope, "/soap:Envelope/soap:Header/wsa:Action"), 1);
    }
}

struct FaultCase {
    const char* name;
    std::string body;
    std::optional<SoapFault> expected;
};

TEST(SoapFault, ReadsSubcodeAndReason) {
    // The subcode loses everything up to its last colon, so a:b:JobId gives JobId. The reason is
    // the first Text anywhere in the fault, even outside a Reason, and a self-closing Fault counts
    // as no fault. Invalid UTF-8 becomes U+FFFD (EF BF BD), and a stray byte before the fault does
    // no harm.
    const std::vector<FaultCase> cases = {
        {"prefixed subcode",
         "<s:Envelope><s:Body><s:Fault><s:Code><s:Value>s:Receiver</s:Value><s:Subcode>"
         "<s:Value>wscn:ClientErrorNoImagesAvailable</s:Value></s:Subcode></s:Code>"
         "<s:Reason><s:Text xml:lang=\"en\">No images</s:Text></s:Reason></s:Fault></s:Body></s:Envelope>",
         SoapFault{"ClientErrorNoImagesAvailable", "No images"}},
        {"subcode without prefix is taken whole",
         "<Fault><Code><Value>Sender</Value><Subcode><Value>ServerErrorNotAcceptingJobs</Value></Subcode></Code>"
         "<Reason><Text>busy</Text></Reason></Fault>",
         SoapFault{"ServerErrorNotAcceptingJobs", "busy"}},
        {"no subcode gives an empty code",
         "<s:Fault><s:Code><s:Value>s:Sender</s:Value></s:Code><s:Reason><s:Text>bad</s:Text></s:Reason></s:Fault>",
         SoapFault{"", "bad"}},
        {"subcode without value", "<s:Fault><s:Subcode></s:Subcode><s:Text>r</s:Text></s:Fault>", SoapFault{"", "r"}},
        {"no text gives an empty reason",
         "<s:Fault><s:Code><s:Subcode><s:Value>a:b:JobId</s:Value></s:Subcode></s:Code></s:Fault>",
         SoapFault{"JobId", ""}},
        {"first text inside the fault",
         "<s:Fault><s:Reason><s:Text>one</s:Text><s:Text>two</s:Text></s:Reason></s:Fault>", SoapFault{"", "one"}},
        {"empty fault", "<s:Fault></s:Fault>", SoapFault{"", ""}},
        {"no fault", "<s:Envelope><s:Body><sca:CreateScanJobResponse/></s:Body></s:Envelope>", std::nullopt},
        {"self-closing fault is no fault", "<s:Fault/>", std::nullopt},
        {"invalid UTF-8 around the fault",
         std::string("\xFF<s:Fault><s:Reason><s:Text>r\xFE</s:Text></s:Reason></s:Fault>"),
         SoapFault{"", "r\xEF\xBF\xBD"}},
    };
    // The prefixes are never declared and one case has none, so soap_fault must find elements
    // whatever their prefix.
    for (const FaultCase& c : cases) EXPECT_EQ(soap_fault(bytes_of(c.body)), c.expected) << c.name;
}

}  // namespace
}  // namespace kavrin::scanner

/*
 * Builds the WS-Addressing SOAP envelopes that the scanner code sends, and reads the code and
 * reason out of a SOAP fault reply. next_message_id mixes the clock, a process-wide counter and
 * the process id into a urn:uuid identifier. soap_envelope wraps a caller-supplied body in a fixed
 * header that carries that identifier. soap_fault relies on the element scanner of soap_xml.hpp
 * and copies raw element text.
 */
#include "scanner/soap.hpp"

#include <unistd.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <cstdio>

#include "scanner/soap_xml.hpp"

namespace kavrin::scanner {

namespace {

// Counts the envelopes of this process so that identifiers built in the same
// nanosecond still differ.
std::atomic<std::uint64_t> g_message_counter{0};

std::uint64_t now_ns_since_epoch() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
    // A clock set before the epoch gives a negative count, which is clamped to 0 instead of
    // wrapping in the unsigned cast.
    return ns < 0 ? 0 : static_cast<std::uint64_t>(ns);
}

}  // namespace

std::string message_id(std::uint64_t t, std::uint64_t c, std::uint64_t p) {
    // Rotating the counter by 32 bits and the process id by 48 bits moves their low, fast-changing
    // bits away from the time's low bits before the XOR.
    const std::uint64_t m = t ^ std::rotl(c, 32) ^ std::rotl(p, 48);
    char buffer[64];
    // The literal 4 and 8 fill the version and variant positions of the UUID text form. Every
    // group fits its width: for example, counter 5 gives "4005". So the result is always 45
    // characters, well inside the buffer.
    std::snprintf(buffer, sizeof buffer, "urn:uuid:%08llx-%04llx-4%03llx-8%03llx-%012llx",
                  static_cast<unsigned long long>(t >> 32), static_cast<unsigned long long>(t & 0xFFFF),
                  static_cast<unsigned long long>(c & 0xFFF), static_cast<unsigned long long>(m >> 52),
                  static_cast<unsigned long long>(m & 0xFFFF'FFFF'FFFFull));
    return buffer;
}

std::string next_message_id() {
    // Relaxed ordering is enough here, because only the uniqueness of each fetched value matters.
    const std::uint64_t c = g_message_counter.fetch_add(1, std::memory_order_relaxed);
    return message_id(now_ns_since_epoch(), c, static_cast<std::uint64_t>(::getpid()));
}

std::string soap_envelope_with_id(std::string_view to, std::string_view action, std::string_view body,
                                  std::string_view id) {
    std::string out;
    out.reserve(768 + to.size() + action.size() + body.size());
    out += R"(<?xml version="1.0" encoding="utf-8"?>)";
    out += R"(<soap:Envelope xmlns:soap=")";
    out += kNsSoap;
    out += R"(" xmlns:wsa=")";
    out += kNsWsa;
    out += R"(" xmlns:wsd=")";
    out += kNsWsd;
    out += R"(" xmlns:sca=")";
    out += kNsSca;
    out += R"(">)";
    out += "<soap:Header><wsa:To>";
    // The address and the action are escaped, but the id and the body are inserted verbatim. The
    // body must already be well-formed XML, and the id must need no escaping.
    out += xml_escape(to);
    out += "</wsa:To><wsa:Action>";
    out += xml_escape(action);
    out += "</wsa:Action><wsa:MessageID>";
    out += id;
    out += "</wsa:MessageID><wsa:ReplyTo><wsa:Address>";
    out += kWsaAnonymous;
    out += "</wsa:Address></wsa:ReplyTo></soap:Header><soap:Body>";
    out += body;
    out += "</soap:Body></soap:Envelope>";
    return out;
}

std::string soap_envelope(std::string_view to, std::string_view action, std::string_view body) {
    return soap_envelope_with_id(to, action, body, next_message_id());
}

std::optional<SoapFault> soap_fault(std::span<const std::uint8_t> body) {
    // Decoding keeps every ASCII byte, so a body without the ASCII text "Fault"
    // holds no Fault element; page images are then never copied to be decoded.
    if (bytes_view(body).find("Fault") == std::string_view::npos) return std::nullopt;
    // Invalid UTF-8 is repaired first, so the scanned text and the copied strings are valid UTF-8.
    const std::string text = utf8_lossy(bytes_view(body));
    const auto fault = xml_first(text, "Fault");
    if (!fault) return std::nullopt;
    SoapFault out;
    if (const auto subcode = xml_first(*fault, "Subcode")) {
        if (const auto value = xml_first(*subcode, "Value")) {
            // Only the part after the last colon is kept, so "x:Busy" yields "Busy". A Subcode
            // without a Value leaves code at its default.
            const std::size_t colon = value->rfind(':');
            out.code = std::string(colon == std::string_view::npos ? *value : value->substr(colon + 1));
        }
    }
    // The first Text anywhere in the fault is copied raw, with entity references left undecoded.
    // Both strings are copied because the views point into the local text.
    if (const auto text_element = xml_first(*fault, "Text")) out.reason = std::string(*text_element);
    return out;
}

}  // namespace kavrin::scanner

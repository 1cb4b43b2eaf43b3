#pragma once
// A WS-Scan device for tests: a real HTTP/1.1 server on a loopback address that
// answers SOAP 1.2 posts from a per-test script. Every request is checked with
// libxml2 (SOAP envelope, the four namespaces, the WS-Addressing header, the
// message identifier's shape) and recorded; what is wrong with a request goes
// into problems(), which each test expects to be empty.
//
// Replies are scripted per request key: the action's local name, and for
// GetScannerElements the requested element ("GetScannerElements/ScannerStatus").
// A key's replies are used in order and the last one repeats.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "scanner/records.hpp"

namespace kavrin::scanner::testing {

// The namespaces of the protocol, for XPath in tests and replies.
inline constexpr std::string_view kTestNsSoap = "http://www.w3.org/2003/05/soap-envelope";
inline constexpr std::string_view kTestNsWsa = "http://schemas.xmlsoap.org/ws/2004/08/addressing";
inline constexpr std::string_view kTestNsWsd = "http://schemas.xmlsoap.org/ws/2005/04/discovery";
inline constexpr std::string_view kTestNsSca = "http://schemas.microsoft.com/windows/2006/08/wdp/scan";

// The text of the first node that `xpath` selects in `xml`, with the prefixes
// soap, wsa, wsd and sca bound; none when the XML does not parse or nothing is
// selected. Parsed without network access and without entity substitution.
std::optional<std::string> xpath_text(std::string_view xml, const std::string& xpath);
// How many nodes `xpath` selects; -1 when the XML does not parse.
int xpath_count(std::string_view xml, const std::string& xpath);
// What is wrong with a SOAP 1.2 envelope as we send it (empty when nothing).
std::vector<std::string> envelope_problems(std::string_view xml);

struct DeviceRequest {
    std::string method;
    std::string target;
    std::string content_type;
    std::string body;
    // From the envelope: the Action's text and its part after the last '/',
    // the To, and the local name of the Body's first element.
    std::string action;
    std::string action_name;
    std::string to;
    std::string body_element;
    std::string key;
};

struct DeviceReply {
    int status = 200;
    std::string content_type = "application/soap+xml; charset=utf-8";
    std::string body;
    // Close the connection without any reply.
    bool drop = false;
};

// Replies built the way devices build them.
DeviceReply soap_ok(std::string_view body_xml);
DeviceReply soap_fault_reply(std::string_view subcode, std::string_view reason, int status = 500);
DeviceReply jpeg_plain_reply(const std::vector<std::uint8_t>& jpeg);
DeviceReply mtom_reply(const std::vector<std::uint8_t>& jpeg, std::string_view boundary, bool quoted_boundary);

// A small JPEG page of the given size, made with the project's encoder.
std::vector<std::uint8_t> test_jpeg(std::uint32_t width, std::uint32_t height, std::uint8_t shade = 128);

class FakeWsScanDevice {
public:
    // Listens on `address`:`port` (0: a free port).
    explicit FakeWsScanDevice(std::string address = "127.0.0.1", std::uint16_t port = 0);
    ~FakeWsScanDevice();
    FakeWsScanDevice(const FakeWsScanDevice&) = delete;
    FakeWsScanDevice& operator=(const FakeWsScanDevice&) = delete;

    bool listening() const { return listening_; }
    const std::string& address() const { return address_; }
    std::uint16_t port() const { return port_; }
    // "http://{address}:{port}/{path}"
    std::string url(std::string_view path = "") const;
    // A record that reaches this device by WS-Scan (a feeder, 300 dpi).
    ScannerInfo scanner() const;

    void script(const std::string& key, std::vector<DeviceReply> replies);
    // Called with each request before its reply is chosen (on the server's thread).
    void on_request(std::function<void(const DeviceRequest&)> hook);

    std::vector<DeviceRequest> requests() const;
    std::vector<std::string> keys() const;
    std::vector<std::string> problems() const;

private:
    struct Impl;
    DeviceReply reply_for(const DeviceRequest& request);
    void serve(std::shared_ptr<void> connection);
    void accept_loop();

    std::string address_;
    std::uint16_t port_ = 0;
    bool listening_ = false;
    std::unique_ptr<Impl> impl_;
    mutable std::mutex mutex_;
    std::map<std::string, std::vector<DeviceReply>> script_;
    std::map<std::string, std::size_t> used_;
    std::function<void(const DeviceRequest&)> hook_;
    std::vector<DeviceRequest> requests_;
    std::vector<std::string> problems_;
    std::thread acceptor_thread_;
};

}  // namespace kavrin::scanner::testing

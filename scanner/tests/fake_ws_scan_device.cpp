// The fake device serves each connection on a thread of its own, since a
// client keeps its connection open between the requests of a job while the
// status reads of a busy wait come on another one. Stopping wakes the accept
// call with a connection of its own and shuts the open connections down.

#include "fake_ws_scan_device.hpp"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>
#include <sys/socket.h>

#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <regex>

#include "common/image_codec.hpp"

namespace kavrin::scanner::testing {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

// Largest request body the fake accepts; our envelopes are a few kilobytes.
constexpr std::uint32_t kMaxRequestBytes = 1 << 20;

// RAII owner of a libxml2 document parsed from memory; `doc` stays null when the text does not
// parse, and every user checks that before going on. Copying is deleted so the document is freed
// exactly once.
struct XmlDoc {
    xmlDocPtr doc = nullptr;
    explicit XmlDoc(std::string_view xml) {
        xmlInitParser();
        // NONET keeps the parser from fetching anything over the network; NOERROR and NOWARNING
        // silence libxml2's own reports, so a malformed envelope shows up only as a null `doc`.
        // "envelope.xml" is only the name given to the in-memory document.
        doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "envelope.xml", nullptr,
                            XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    }
    ~XmlDoc() {
        if (doc != nullptr) xmlFreeDoc(doc);
    }
    XmlDoc(const XmlDoc&) = delete;
    XmlDoc& operator=(const XmlDoc&) = delete;
};

// A null libxml2 string becomes "", so a node without a namespace prefix compares as the empty
// prefix.
std::string to_string(const xmlChar* text) { return text == nullptr ? std::string() : reinterpret_cast<const char*>(text); }

// Parses `xml`, binds the four prefixes, evaluates `expression` and hands the result to `use`,
// then frees the result, the context and the document. `use` must copy out whatever it needs,
// because node pointers die on return. It receives nullptr both when the XML does not parse and
// when the expression fails to evaluate. Its return type also becomes the return type here.
template <class F>
auto with_xpath(std::string_view xml, const std::string& expression, F&& use) -> decltype(use(nullptr)) {
    XmlDoc parsed(xml);
    if (parsed.doc == nullptr) return use(nullptr);
    xmlXPathContextPtr context = xmlXPathNewContext(parsed.doc);
    // These are the prefixes a test's XPath may use, whatever prefixes the envelope itself
    // declares, because XPath matches by namespace URI.
    const std::pair<const char*, std::string_view> prefixes[] = {
        {"soap", kTestNsSoap}, {"wsa", kTestNsWsa}, {"wsd", kTestNsWsd}, {"sca", kTestNsSca}};
    for (const auto& [prefix, ns] : prefixes) {
        // xmlXPathRegisterNs takes a null-terminated string, so the string_view is copied into a
        // std::string to get one.
        const std::string uri(ns);
        xmlXPathRegisterNs(context, reinterpret_cast<const xmlChar*>(prefix),
                           reinterpret_cast<const xmlChar*>(uri.c_str()));
    }
    xmlXPathObjectPtr result = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(expression.c_str()), context);
    auto value = use(result);
    if (result != nullptr) xmlXPathFreeObject(result);
    xmlXPathFreeContext(context);
    return value;
}

// Skips text and comment nodes, such as whitespace between tags. A null node yields null.
xmlNodePtr first_element_child(xmlNodePtr node) {
    for (xmlNodePtr child = node == nullptr ? nullptr : node->children; child != nullptr; child = child->next) {
        if (child->type == XML_ELEMENT_NODE) return child;
    }
    return nullptr;
}

// Unlike first_element_child, this needs a non-null node.
xmlNodePtr next_element(xmlNodePtr node) {
    for (xmlNodePtr next = node->next; next != nullptr; next = next->next) {
        if (next->type == XML_ELEMENT_NODE) return next;
    }
    return nullptr;
}

// Matches on the namespace URI and the local name, not the prefix. A node without a namespace
// never matches.
bool is_element(xmlNodePtr node, std::string_view ns, std::string_view name) {
    return node != nullptr && node->ns != nullptr && to_string(node->ns->href) == ns &&
           to_string(node->name) == name;
}

// xmlNodeGetContent joins the text of all descendants. The copy is taken before xmlFree releases
// libxml2's buffer.
std::string node_text(xmlNodePtr node) {
    xmlChar* content = xmlNodeGetContent(node);
    std::string text = to_string(content);
    xmlFree(content);
    return text;
}

// Wraps `body_xml` in a SOAP 1.2 envelope that declares the prefixes s, a and sca and carries a
// fixed Action "reply". A body may therefore use s:, a: and sca:, as the fault built below does.
// Replies are never passed through envelope_problems, which only checks requests.
std::string soap_envelope_text(std::string_view body_xml) {
    std::string out = R"(<?xml version="1.0" encoding="UTF-8"?>)";
    out += R"(<s:Envelope xmlns:s=")" + std::string(kTestNsSoap) + R"(" xmlns:a=")" + std::string(kTestNsWsa) +
           R"(" xmlns:sca=")" + std::string(kTestNsSca) + R"(">)";
    out += "<s:Header><a:Action>reply</a:Action></s:Header><s:Body>";
    out += body_xml;
    out += "</s:Body></s:Envelope>";
    return out;
}

}  // namespace

// Only a node-set result has `nodesetval`; a string or number result, such as count(), gives
// nullopt, like an empty selection does.
std::optional<std::string> xpath_text(std::string_view xml, const std::string& xpath) {
    return with_xpath(xml, xpath, [](xmlXPathObjectPtr result) -> std::optional<std::string> {
        if (result == nullptr || result->nodesetval == nullptr || result->nodesetval->nodeNr == 0) return std::nullopt;
        return node_text(result->nodesetval->nodeTab[0]);
    });
}

// with_xpath reports a parse failure and an empty selection alike, as nullptr. Parsing once more
// here separates the two: -1 means unparseable, while 0 means nothing was selected or the
// expression is invalid.
int xpath_count(std::string_view xml, const std::string& xpath) {
    XmlDoc check(xml);
    if (check.doc == nullptr) return -1;
    return with_xpath(xml, xpath, [](xmlXPathObjectPtr result) -> int {
        if (result == nullptr || result->nodesetval == nullptr) return 0;
        return result->nodesetval->nodeNr;
    });
}

// Returns early only when a later check has nothing to look at, such as no parse, no root or no
// header. Otherwise it keeps collecting, so one envelope can yield several problems.
std::vector<std::string> envelope_problems(std::string_view xml) {
    std::vector<std::string> problems;
    // The declaration must match byte for byte, with double quotes and lowercase "utf-8". Another
    // spelling fails even when it is valid XML.
    if (!xml.starts_with(R"(<?xml version="1.0" encoding="utf-8"?>)")) problems.push_back("XML declaration");
    // The check covers the whole text, including any newline inside element content.
    if (xml.find('\n') != std::string_view::npos) problems.push_back("envelope is not one line");
    XmlDoc parsed(xml);
    if (parsed.doc == nullptr) {
        problems.push_back("envelope does not parse");
        return problems;
    }
    xmlNodePtr root = xmlDocGetRootElement(parsed.doc);
    // Here the literal prefix must be "soap", not just the right namespace.
    if (!is_element(root, kTestNsSoap, "Envelope") || to_string(root->ns->prefix) != "soap") {
        problems.push_back("root is not soap:Envelope");
        return problems;
    }
    // The four declarations, in this order.
    const std::pair<std::string_view, std::string_view> expected[] = {
        {"soap", kTestNsSoap}, {"wsa", kTestNsWsa}, {"wsd", kTestNsWsd}, {"sca", kTestNsSca}};
    // nsDef lists the root's declarations in document order. It must hold soap, wsa, wsd and sca
    // in exactly that order, and the first mismatch stops the walk.
    xmlNsPtr ns = root->nsDef;
    for (const auto& [prefix, uri] : expected) {
        if (ns == nullptr || to_string(ns->prefix) != prefix || to_string(ns->href) != uri) {
            problems.push_back("namespace declaration of " + std::string(prefix));
            break;
        }
        ns = ns->next;
    }
    if (ns != nullptr) problems.push_back("extra namespace declarations");
    xmlNodePtr header = first_element_child(root);
    if (!is_element(header, kTestNsSoap, "Header")) {
        problems.push_back("no soap:Header first");
        return problems;
    }
    // The header must hold exactly these four wsa elements in this order. The first missing or
    // misplaced one ends the check.
    const char* header_names[] = {"To", "Action", "MessageID", "ReplyTo"};
    xmlNodePtr item = first_element_child(header);
    std::string message_id;
    for (const char* name : header_names) {
        if (!is_element(item, kTestNsWsa, name)) {
            problems.push_back(std::string("header element wsa:") + name);
            return problems;
        }
        if (std::string_view(name) == "MessageID") message_id = node_text(item);
        if (std::string_view(name) == "ReplyTo") {
            xmlNodePtr address = first_element_child(item);
            if (!is_element(address, kTestNsWsa, "Address") ||
                node_text(address) != std::string(kTestNsWsa) + "/role/anonymous") {
                problems.push_back("ReplyTo is not the anonymous address");
            }
        }
        item = next_element(item);
    }
    if (item != nullptr) problems.push_back("extra header elements");
    // Accepts only a lowercase version-4 UUID whose variant digit is exactly '8', as in
    // urn:uuid:xxxxxxxx-xxxx-4xxx-8xxx-xxxxxxxxxxxx. A variant digit of 9, a or b fails. The
    // static regex is built once, on first use.
    static const std::regex kUuid("urn:uuid:[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-8[0-9a-f]{3}-[0-9a-f]{12}");
    if (!std::regex_match(message_id, kUuid)) problems.push_back("MessageID shape: " + message_id);
    // Body must directly follow Header, and nothing may come after Body.
    xmlNodePtr body = next_element(header);
    if (!is_element(body, kTestNsSoap, "Body")) problems.push_back("no soap:Body after the header");
    else if (next_element(body) != nullptr) problems.push_back("elements after soap:Body");
    return problems;
}

// Status 200 and the SOAP content type come from DeviceReply's defaults.
DeviceReply soap_ok(std::string_view body_xml) {
    DeviceReply reply;
    reply.body = soap_envelope_text(body_xml);
    return reply;
}

// The fault code is always s:Receiver, and the Subcode element is left out when `subcode` is
// empty. Both strings are inserted without escaping, so they must already be valid XML text.
DeviceReply soap_fault_reply(std::string_view subcode, std::string_view reason, int status) {
    DeviceReply reply;
    reply.status = status;
    std::string fault = "<s:Fault><s:Code><s:Value>s:Receiver</s:Value>";
    if (!subcode.empty()) fault += "<s:Subcode><s:Value>" + std::string(subcode) + "</s:Value></s:Subcode>";
    fault += "</s:Code><s:Reason><s:Text xml:lang=\"en\">" + std::string(reason) + "</s:Text></s:Reason></s:Fault>";
    reply.body = soap_envelope_text(fault);
    return reply;
}

// The JPEG sits between "HEADER-BYTES" and "TRAILER", so a reader must find the image inside the
// body rather than take the whole body.
DeviceReply jpeg_plain_reply(const std::vector<std::uint8_t>& jpeg) {
    DeviceReply reply;
    reply.content_type = "application/octet-stream";
    reply.body = "HEADER-BYTES";
    reply.body.append(jpeg.begin(), jpeg.end());
    reply.body += "TRAILER";
    return reply;
}

// Builds a two-part multipart/related body. The first part is the SOAP envelope with Content-ID
// <body>, which `start` names, and its xop:Include points at cid:image. The second part is the raw
// JPEG with Content-ID <image>. `quoted_boundary` only changes the header: boundary="xyz" or
// boundary=xyz. The parts always begin with "--xyz", and the body ends with "--xyz--".
DeviceReply mtom_reply(const std::vector<std::uint8_t>& jpeg, std::string_view boundary, bool quoted_boundary) {
    DeviceReply reply;
    const std::string b(boundary);
    reply.content_type = "multipart/related; type=\"application/xop+xml\"; boundary=" +
                         (quoted_boundary ? "\"" + b + "\"" : b) + "; start=\"<body>\"";
    std::string body = "--" + b + "\r\nContent-Type: application/xop+xml; charset=utf-8\r\nContent-ID: <body>\r\n\r\n";
    body += soap_envelope_text("<sca:RetrieveImageResponse><sca:ScanData><xop:Include "
                               "xmlns:xop=\"http://www.w3.org/2004/08/xop/include\" href=\"cid:image\"/>"
                               "</sca:ScanData></sca:RetrieveImageResponse>");
    body += "\r\n--" + b + "\r\nContent-Type: image/jpeg\r\nContent-Transfer-Encoding: binary\r\nContent-ID: <image>\r\n\r\n";
    body.append(jpeg.begin(), jpeg.end());
    body += "\r\n--" + b + "--\r\n";
    reply.body = std::move(body);
    return reply;
}

// Encodes at quality 80. A failed encode returns an empty vector, not an error.
std::vector<std::uint8_t> test_jpeg(std::uint32_t width, std::uint32_t height, std::uint8_t shade) {
    RgbImage image(width, height, shade);
    auto encoded = encode_jpeg(image.view(), 80);
    if (!encoded) return {};
    return std::vector<std::uint8_t>(encoded->begin(), encoded->end());
}

// The io_context only backs the synchronous socket calls. The acceptor is created only once the
// address parses. `connections` and `threads` are kept so the destructor can shut down and join
// every connection, and `connections_mutex` guards both while the accept thread appends to them.
struct FakeWsScanDevice::Impl {
    asio::io_context io;
    std::optional<tcp::acceptor> acceptor;
    std::atomic<bool> stopping{false};
    std::mutex connections_mutex;
    std::vector<std::shared_ptr<tcp::socket>> connections;
    std::vector<std::thread> threads;
};

// Any failure, such as an unparsable address or a port in use, returns with `listening_` false and
// no thread started, so the destructor does nothing. Port 0 lets the system choose, and the chosen
// port is read back from local_endpoint.
FakeWsScanDevice::FakeWsScanDevice(std::string address, std::uint16_t port)
    : address_(std::move(address)), impl_(std::make_unique<Impl>()) {
    boost::system::error_code error;
    const auto ip = asio::ip::make_address(address_, error);
    if (error) return;
    impl_->acceptor.emplace(impl_->io);
    const tcp::endpoint endpoint(ip, port);
    impl_->acceptor->open(endpoint.protocol(), error);
    if (!error) impl_->acceptor->set_option(tcp::acceptor::reuse_address(true), error);
    if (!error) impl_->acceptor->bind(endpoint, error);
    if (!error) impl_->acceptor->listen(asio::socket_base::max_listen_connections, error);
    if (error) return;
    port_ = impl_->acceptor->local_endpoint().port();
    listening_ = true;
    // The thread starts only after `port_` and `listening_` are set.
    acceptor_thread_ = std::thread([this] { accept_loop(); });
}

// The order matters. Setting `stopping` and then connecting the waker makes the blocked accept
// return and exit. Joining that thread means no connection is added afterwards. Shutting each
// socket down makes the blocking reads in serve fail, so the joins below can finish.
FakeWsScanDevice::~FakeWsScanDevice() {
    if (listening_) {
        impl_->stopping = true;
        // Wake the blocking accept with a connection of our own.
        boost::system::error_code error;
        tcp::socket waker(impl_->io);
        // A failed connect is ignored; the join below then relies on accept returning by itself.
        waker.connect(tcp::endpoint(asio::ip::make_address(address_), port_), error);
        acceptor_thread_.join();
        {
            std::lock_guard lock(impl_->connections_mutex);
            for (auto& socket : impl_->connections) ::shutdown(socket->native_handle(), SHUT_RDWR);
        }
        for (auto& thread : impl_->threads) thread.join();
    }
}

std::string FakeWsScanDevice::url(std::string_view path) const {
    return "http://" + address_ + ":" + std::to_string(port_) + "/" + std::string(path);
}

ScannerInfo FakeWsScanDevice::scanner() const {
    ScannerInfo info;
    info.id = "wsd:urn:uuid:fake";
    info.name = "Fake WS-Scan";
    info.host = address_;
    info.port = port_;
    info.root = "WDP/SCAN";
    info.has_adf = true;
    info.resolutions = {300};
    info.backend = Backend::Wsd;
    return info;
}

// Replacing a key's list also resets its counter, so the new list starts at its first reply.
void FakeWsScanDevice::script(const std::string& key, std::vector<DeviceReply> replies) {
    std::lock_guard lock(mutex_);
    script_[key] = std::move(replies);
    used_[key] = 0;
}

void FakeWsScanDevice::on_request(std::function<void(const DeviceRequest&)> hook) {
    std::lock_guard lock(mutex_);
    hook_ = std::move(hook);
}

// Returns a copy taken under the lock, so a test may read while connection threads are still
// recording.
std::vector<DeviceRequest> FakeWsScanDevice::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<std::string> FakeWsScanDevice::keys() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> keys;
    for (const DeviceRequest& request : requests_) keys.push_back(request.key);
    return keys;
}

std::vector<std::string> FakeWsScanDevice::problems() const {
    std::lock_guard lock(mutex_);
    return problems_;
}

// The socket is shared between `connections` and its serving thread. `stopping` is checked before
// the error, so the destructor's waker connection is never served. A failed accept just tries
// again.
void FakeWsScanDevice::accept_loop() {
    for (;;) {
        auto socket = std::make_shared<tcp::socket>(impl_->io);
        boost::system::error_code error;
        impl_->acceptor->accept(*socket, error);
        if (impl_->stopping) return;
        if (error) continue;
        std::lock_guard lock(impl_->connections_mutex);
        impl_->connections.push_back(socket);
        impl_->threads.emplace_back([this, socket] { serve(socket); });
    }
}

// The hook is copied under the lock and called without it. The hook may therefore call script or
// requests, which lock the same non-recursive mutex.
DeviceReply FakeWsScanDevice::reply_for(const DeviceRequest& request) {
    std::function<void(const DeviceRequest&)> hook;
    {
        std::lock_guard lock(mutex_);
        hook = hook_;
    }
    if (hook) hook(request);
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    // Each problem is prefixed with the request key, e.g. "Get: XML declaration".
    for (const std::string& problem : envelope_problems(request.body)) {
        problems_.push_back(request.key + ": " + problem);
    }
    if (request.method != "POST") problems_.push_back(request.key + ": method " + request.method);
    if (request.content_type != "application/soap+xml; charset=utf-8") {
        problems_.push_back(request.key + ": content type " + request.content_type);
    }
    const auto found = script_.find(request.key);
    // A key that is unscripted, or scripted with an empty list, is logged as a problem and
    // answered with a 500 fault with subcode NotScripted.
    if (found == script_.end() || found->second.empty()) {
        problems_.push_back("no reply scripted for " + request.key);
        return soap_fault_reply("NotScripted", "no reply scripted");
    }
    // operator[] creates the counter at 0 if it is missing. The index stops at the last reply:
    // with two replies, requests 1 to 4 get replies 0, 1, 1, 1.
    std::size_t& used = used_[request.key];
    const DeviceReply reply = found->second[std::min(used, found->second.size() - 1)];
    ++used;
    return reply;
}

// Reads requests one after another on a kept-alive connection until a read fails, because the peer
// closed or the destructor shut the socket down. The buffer lives across iterations because a read
// may take bytes that belong to the next request.
void FakeWsScanDevice::serve(std::shared_ptr<void> connection) {
    auto socket = std::static_pointer_cast<tcp::socket>(connection);
    boost::beast::flat_buffer buffer;
    for (;;) {
        http::request_parser<http::string_body> parser;
        // A larger body makes the read fail, which ends the connection without a reply.
        parser.body_limit(kMaxRequestBytes);
        boost::system::error_code error;
        http::read(*socket, buffer, parser, error);
        if (error) return;
        const auto& message = parser.get();
        DeviceRequest request;
        request.method = std::string(message.method_string());
        request.target = std::string(message.target());
        request.content_type = std::string(message[http::field::content_type]);
        request.body = message.body();
        // rfind returns npos when there is no '/', and npos + 1 wraps to 0, so the whole Action is
        // kept. ".../scan/GetScannerElements" gives "GetScannerElements", and "Get" stays "Get".
        request.action = xpath_text(request.body, "/soap:Envelope/soap:Header/wsa:Action").value_or("");
        request.action_name = request.action.substr(request.action.rfind('/') + 1);
        request.to = xpath_text(request.body, "/soap:Envelope/soap:Header/wsa:To").value_or("");
        // The local name only, without a prefix. It is empty when the body has no element or the
        // envelope does not parse.
        request.body_element = with_xpath(request.body, "/soap:Envelope/soap:Body/*", [](xmlXPathObjectPtr result) {
            if (result == nullptr || result->nodesetval == nullptr || result->nodesetval->nodeNr == 0) {
                return std::string();
            }
            return to_string(result->nodesetval->nodeTab[0]->name);
        });
        request.key = request.action_name;
        // "sca:ScannerStatus" gives the key "GetScannerElements/ScannerStatus". Only a literal
        // "sca:" prefix is stripped, and a missing Name gives "GetScannerElements/".
        if (request.action_name == "GetScannerElements") {
            std::string name =
                xpath_text(request.body, "//sca:GetScannerElementsRequest/sca:RequestedElements/sca:Name").value_or("");
            if (name.starts_with("sca:")) name.erase(0, 4);
            request.key += "/" + name;
        }
        const DeviceReply reply = reply_for(request);
        // The request has already been recorded by reply_for; the client only sees the connection
        // close.
        if (reply.drop) {
            ::shutdown(socket->native_handle(), SHUT_RDWR);
            return;
        }
        // 11 stands for HTTP/1.1.
        http::response<http::string_body> response{static_cast<http::status>(reply.status), 11};
        response.set(http::field::content_type, reply.content_type);
        response.body() = reply.body;
        response.keep_alive(message.keep_alive());
        // Sets Content-Length from the body.
        response.prepare_payload();
        http::write(*socket, response, error);
        // The connection is closed after a failed write or when the client did not ask for
        // keep-alive.
        if (error || !message.keep_alive()) {
            ::shutdown(socket->native_handle(), SHUT_RDWR);
            return;
        }
    }
}

}  // namespace kavrin::scanner::testing

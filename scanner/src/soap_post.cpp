/*
 * Posts a SOAP envelope through an HttpAgent and turns the HTTP response into a SoapReply of
 * status, printable content type and body bytes. A request that fails gets a context naming the
 * URL and a connection error. posting_failure_for_user later shortens that chain for display.
 */
#include "scanner/soap_post.hpp"

#include <vector>

namespace kavrin::scanner {

std::string printable_content_type(const std::string* value) {
    // The value is kept whole or dropped. A missing header, any control byte other than tab, or
    // any byte above 0x7E all give an empty string.
    if (value == nullptr) return {};
    for (char c : *value) {
        const auto byte = static_cast<unsigned char>(c);
        if (c != '\t' && (byte < 0x20 || byte > 0x7E)) return {};
    }
    return *value;
}

Result<SoapReply> soap_reply_from(HttpResponse response) {
    SoapReply reply;
    reply.status = static_cast<std::uint16_t>(response.status);
    reply.content_type = printable_content_type(response.header("content-type"));
    auto body = response.take_bytes();
    if (!body) return std::move(body).error();
    reply.body = std::move(*body);
    return reply;
}

namespace {

constexpr std::string_view kConnectionError = ": bağlantı hatası";

Result<SoapReply> reply_or_connection_error(Result<HttpResponse> response, std::string_view url) {
    // Any HTTP status, error statuses included, becomes a reply. Only a failed request gets the
    // URL context.
    if (!response) return std::move(response).error().context(std::string(url) + std::string(kConnectionError));
    return soap_reply_from(std::move(*response));
}

std::vector<HttpHeader> soap_headers() { return {HttpHeader{"content-type", std::string(kSoapContentType)}}; }

}  // namespace

Error posting_failure_for_user(Error error) {
    const auto& chain = error.chain();
    // Only chains that start with the connection context are shortened. For example, ["<url>:
    // bağlantı hatası", "cause", "detail"] becomes "<url>: bağlantı hatası. cause", and deeper
    // entries are dropped.
    if (chain.size() < 2 || !chain.front().ends_with(kConnectionError)) return error;
    return Error(chain[0] + ". " + chain[1]);
}

Result<SoapReply> soap_post(HttpAgent& client, std::string_view url, std::string_view envelope) {
    return reply_or_connection_error(client.request("POST", url, soap_headers(), std::string(envelope), BodyKind::Bytes),
                                     url);
}

Result<SoapReply> soap_post_once(HttpAgent& client, std::string_view url, std::string_view envelope) {
    // Same as soap_post, but sent through the agent's post_once instead of the general request
    // call.
    return reply_or_connection_error(client.post_once(url, soap_headers(), std::string(envelope), BodyKind::Bytes), url);
}

}  // namespace kavrin::scanner

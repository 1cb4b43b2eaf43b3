#pragma once
// Posting one SOAP envelope over the scanner HTTP client.

#include <string_view>

#include "common/error.hpp"
#include "scanner/http_client.hpp"
#include "scanner/soap.hpp"

namespace kavrin::scanner {

// Posts `envelope` to `url` with the content type of SOAP 1.2 and returns the
// reply whatever its status. Fails with "{url}: bağlantı hatası" (the client's
// error as its cause) when no response arrives, and with the client's own
// error when the body cannot be read whole (at most 64 MiB).
Result<SoapReply> soap_post(HttpAgent& client, std::string_view url, std::string_view envelope);
// The same for an envelope that creates a job: sent once (HttpAgent::post_once).
Result<SoapReply> soap_post_once(HttpAgent& client, std::string_view url, std::string_view envelope);

// A posting failure as the user of a scan reads it: "{url}: bağlantı hatası"
// followed by the client's own sentence, which names the device and what to
// check, in one message; any other error unchanged.
Error posting_failure_for_user(Error error);

// The reply made from a response: status, a printable Content-Type, the body.
Result<SoapReply> soap_reply_from(HttpResponse response);

// The Content-Type value when every byte is visible ASCII, space or tab; else empty.
std::string printable_content_type(const std::string* value);

}  // namespace kavrin::scanner

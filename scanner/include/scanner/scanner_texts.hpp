#pragma once
// What every scanner protocol says alike: the user's messages for a
// cancelled, stopped, busy or empty scan, for a request that got no answer,
// the texts around an HTTP status, and the HTTP statuses that the protocols
// test.

#include <string>
#include <string_view>

namespace kavrin::scanner {

inline constexpr std::string_view kCancelledMessage = "Tarama iptal edildi.";
// A job that nobody can cancel ran past the deadline its caller set.
inline constexpr std::string_view kDeadlineMessage = "Tarama süre sınırını aştı.";
inline constexpr std::string_view kFeederEmptyMessage = "Besleyicide (ADF) kağıt yok.";
inline constexpr std::string_view kScannerBusyMessage = "Tarayıcı meşgul. Başka bir tarama sürüyor olabilir.";

inline constexpr int kHttpOk = 200;
inline constexpr int kHttpCreated = 201;
inline constexpr int kHttpNotFound = 404;
inline constexpr int kHttpConflict = 409;
inline constexpr int kHttpServiceUnavailable = 503;

// Why a request to a scanner got no usable answer.
enum class TransportFault {
    NoConnection,    // refused or unreachable
    NoAnswer,        // the time limit passed
    ConnectionLost,  // the connection broke, or the answer was cut short
    UnknownName,     // the host name does not resolve
    Proxy,           // the proxy of the environment failed
    AnswerTooLong,   // the answer went past the size limit
    Other,
};

// The user's sentence for a request to the scanner at `address` ("host:port")
// that got no usable answer: the device by its address, what happened and
// what to check, then the HTTP client's own text as a detail in parentheses
// (left out when empty). The client's text is English and never stands alone.
std::string transport_failure_message(TransportFault fault, std::string_view address, std::string_view detail);

// "{url}: HTTP {status}": a device answered a query with another status.
std::string http_status_error(std::string_view url, int status);
// "Tarama işi oluşturulamadı (HTTP {status})."
std::string job_not_created_message(int status);
// "Tarayıcı beklenmeyen yanıt verdi (HTTP {status})."
std::string unexpected_reply_message(int status);

}  // namespace kavrin::scanner

#pragma once
// What every scanner protocol says alike: the user's messages for a
// cancelled, stopped, busy or empty scan, the texts around an HTTP status,
// and the HTTP statuses that the protocols test.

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

// "{url}: HTTP {status}": a device answered a query with another status.
std::string http_status_error(std::string_view url, int status);
// "Tarama işi oluşturulamadı (HTTP {status})."
std::string job_not_created_message(int status);
// "Tarayıcı beklenmeyen yanıt verdi (HTTP {status})."
std::string unexpected_reply_message(int status);

}  // namespace kavrin::scanner

#pragma once
// The decisions of the eSCL client as pure functions of the scanner's replies:
// capabilities and status documents into records, and each reply of a scan job
// into the job's next step. The driver in escl.hpp only does the I/O and the
// waits that these functions choose.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "scanner/http_client.hpp"
#include "scanner/records.hpp"
#include "scanner/scanner_texts.hpp"

namespace kavrin::scanner {

// Name of a scanner whose capabilities give none.
inline constexpr std::string_view kEsclDefaultName = "eSCL tarayıcı";

inline constexpr std::string_view kNoJobAddressMessage = "iş adresi (Location) yok";

// Wait before each page request until the first page has arrived: gives the
// scanner time to start feeding.
inline constexpr std::chrono::milliseconds kFirstPageWait{500};
// Wait before each page request once a page has arrived.
inline constexpr std::chrono::milliseconds kNextPageWait{800};
// Extra wait after the scanner answered a page request with 503 (busy).
inline constexpr std::chrono::milliseconds kBusyWait{700};
// Wait before asking again while the feeder still reports paper but no page
// came: a scanner slow to feed the next sheet is waited for.
inline constexpr std::chrono::milliseconds kRecheckWait{1500};
// At most this many such re-checks follow a page (counted since the last page).
inline constexpr std::uint32_t kMaxRechecks = 5;

// The record that a capabilities document describes; `root` as stripped.
ScannerInfo decode_capabilities(std::string_view document, std::string_view host, std::uint16_t port,
                                std::string_view root);

// The reply to a capabilities request (at `url`) as a record, or: the URL with
// the client's error as cause; "{url}: HTTP {status}"; the error of reading the
// body; "{url}: eSCL yanıtı değil".
Result<ScannerInfo> capabilities_from_reply(std::string_view url, const Result<HttpResponse>& reply,
                                            std::string_view host, std::uint16_t port, std::string_view root);

// The status in a status document; its status code is never examined.
ScannerStatusInfo decode_status(std::string_view document);
// The reply to a status request, or the client's error unchanged.
Result<ScannerStatusInfo> status_from_reply(const Result<HttpResponse>& reply);

// A feeder job starts only when the feeder reports paper.
Status check_feeder(const ScannerStatusInfo& status);

// The job address from the reply to the job creation, or the job's error.
Result<std::string> job_from_reply(const ScannerInfo& scanner, const Result<HttpResponse>& reply);

// The wait before a page request.
std::chrono::milliseconds page_request_wait(std::uint32_t pages_received);

// What a reply to a page request means for the job.
struct PageReply {
    enum class Kind { Page, Busy, NoDocument };
    Kind kind = Kind::NoDocument;
    std::vector<std::uint8_t> page;  // the body as it came, for Kind::Page
};

// 200: the page (the body's failure is the job's); 503: busy; 404 and 409: no
// document now; a failure of the client or any other status ends the job.
Result<PageReply> decide_page_reply(Result<HttpResponse> reply);

enum class NoDocumentStep { Recheck, End };

// After a "no document now" answer, from the status query made then: wait and
// ask again while the feeder still reports paper and fewer than kMaxRechecks
// re-checks were made; a jammed feeder is the job's error; anything else,
// a failed status query included, ends the job normally.
Result<NoDocumentStep> decide_no_document(const Result<ScannerStatusInfo>& status, std::uint32_t rechecks,
                                          std::uint32_t pages_received);

}  // namespace kavrin::scanner

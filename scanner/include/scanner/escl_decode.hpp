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
#include "scanner/escl_choice.hpp"
#include "scanner/escl_xml.hpp"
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

// "Besleyiciye (ADF) bir sayfa koyun.": a one-page scan of a device that has
// only its feeder, found empty.
inline constexpr std::string_view kPutPageInFeederMessage = "Besleyiciye (ADF) bir sayfa koyun.";

// The record that a capabilities document describes; `root` as stripped. The
// resolutions are those listed inside the feeder's section when there is one,
// else in the whole document.
ScannerInfo decode_capabilities(const XmlElement& document, std::string_view host, std::uint16_t port,
                                std::string_view root);
// The same from the document's bytes; a document that is not well formed gives
// the record of an empty one.
ScannerInfo decode_capabilities(std::string_view document, std::string_view host, std::uint16_t port,
                                std::string_view root);

// What each input source of the device offers.
EsclOffer decode_offer(const XmlElement& document);

// The capabilities document in the reply to a request at `url`, or: the URL
// with the client's error as cause; "{url}: HTTP {status}"; the error of
// reading the body; "{url}: eSCL yanıtı değil" (not XML, or another root).
Result<XmlElement> capabilities_document(std::string_view url, const Result<HttpResponse>& reply);

// The reply to a capabilities request (at `url`) as a record, or the errors of
// capabilities_document.
Result<ScannerInfo> capabilities_from_reply(std::string_view url, const Result<HttpResponse>& reply,
                                            std::string_view host, std::uint16_t port, std::string_view root);

// The status in a status document; its status code is never examined, and a
// body that is no XML gives "Unknown" without a feeder state.
ScannerStatusInfo decode_status(std::string_view document);
// The reply to a status request, or the client's error unchanged.
Result<ScannerStatusInfo> status_from_reply(const Result<HttpResponse>& reply);

// Before a feeder job: start it, or ask the status again after kRecheckWait.
enum class FeederStep { Start, Recheck };

// A feeder job starts when the feeder reports paper, or when an idle device
// tells nothing of its feeder (its own answers then decide). A device that
// is not idle and tells nothing of its feeder is busy with another job, not
// empty: it is asked again up to kMaxRechecks times, then kScannerBusyMessage.
// Any other feeder state is an empty feeder: kFeederEmptyMessage, or
// kPutPageInFeederMessage when the feeder stands in for a platen the device
// does not have.
Result<FeederStep> decide_feeder_check(const ScannerStatusInfo& status, std::uint32_t rechecks,
                                       bool feeder_for_platen);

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

#pragma once
// Decisions of a WS-Scan job, each a pure function of one reply: is the device
// busy, did CreateScanJob make a job, what does a RetrieveImage reply mean
// (a page, the end of the pages, or a failure for the user), and the Turkish
// messages for the device's faults. Messages that every scanner protocol
// shares (cancelled, empty feeder, busy, deadline) come from scanner_texts.hpp.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/error.hpp"
#include "scanner/scanner_texts.hpp"
#include "scanner/soap.hpp"
#include "scanner/ws_scan_request.hpp"

namespace kavrin::scanner {

// How long a busy device is waited for before CreateScanJob is sent again.
inline constexpr std::chrono::milliseconds kBusyWaitLimit{8000};
// Pause between two status reads while the device is busy.
inline constexpr std::chrono::milliseconds kBusyPollInterval{2000};

// The message for a device fault, with " ({pages} sayfa alındı)" where the
// message speaks of pages and `pages` is above 0.
std::string fault_message(std::string_view code, std::string_view reason, std::uint32_t pages);

// Whether a CreateScanJob reply says the device is busy for now: a fault whose
// code contains "NotAcceptingJobs" or "Busy".
bool is_busy_reply(const SoapReply& reply);

// Whether the busy wait goes on after `elapsed`.
bool busy_wait_goes_on(std::chrono::nanoseconds elapsed);

// The job made by CreateScanJob, or the failure for the user: the fault's
// message, "Tarama işi oluşturulamadı (HTTP {})." or a missing id or token.
Result<WsdJob> decode_create_reply(const SoapReply& reply);

// A received page image.
struct RetrievedPage {
    std::vector<std::uint8_t> image;
};
// The device has no more pages: the job ended normally.
struct SourceEmpty {};
// What one RetrieveImage reply means.
using RetrieveStep = std::variant<RetrievedPage, SourceEmpty, Error>;

// The meaning of a RetrieveImage reply after `pages` pages were delivered.
RetrieveStep decode_retrieve_reply(const SoapReply& reply, std::uint32_t pages);

// The meaning of a fault on RetrieveImage after `pages` pages: a jam fails
// the job, another fault after a page ends it normally, and before any page
// it fails with the feeder-empty or the fault's message.
RetrieveStep decide_retrieve_fault(const SoapFault& fault, std::uint32_t pages);

}  // namespace kavrin::scanner

#pragma once
// One interface for every scanner protocol. Each protocol fills one table of
// operations (the status query, and one acquisition that hands its pages to a
// page sink as they arrive); callers look the table up by the record's
// Backend and never branch on a protocol themselves. eSCL, WS-Scan and local
// (WIA) devices each fill one.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/error.hpp"
#include "scanner/http_client.hpp"
#include "scanner/records.hpp"
#include "scanner/wia/wia_device.hpp"

namespace kavrin::scanner {

// How a job waits, and its bound when nobody can cancel it.
struct JobControl {
    // Measures and sleeps every wait of the job, and measures the deadline.
    Clock& clock = real_clock();
    // Measured from the start of the job and checked where the cancel flag
    // is; passing it ends the job with kDeadlineMessage (stopping it on the
    // device once it exists there).
    std::optional<std::chrono::milliseconds> deadline;
    // Where local devices are reached; empty: the program's SANE layer.
    wia::WiaConnect local_devices;
    // Told once, before the device is asked for pages, when it is asked for
    // other settings than the options name (those it offers); empty: nobody listens.
    std::function<void(std::string note)> note = {};
};

// A bound for a job that nobody can cancel (the one-page scan): a full feeder
// of 100 sheets at 5 s a page and the waits between them fit well within it.
inline constexpr std::chrono::milliseconds kUncancellableJobDeadline{std::chrono::minutes(15)};

// Why a job must stop now, if it must: the user cancelled it
// (kCancelledMessage), or the caller's deadline passed (kDeadlineMessage).
// Starts measuring when made.
class StopCheck {
public:
    StopCheck(const std::atomic<bool>& cancel, const JobControl& control);
    std::optional<Error> reason() const;
    // The user's flag, for waits that end as soon as it is set.
    const std::atomic<bool>& cancel() const { return cancel_; }

private:
    const std::atomic<bool>& cancel_;
    const JobControl& control_;
    Clock::time_point started_;
};

struct ScannerProtocol {
    // The scanner's state and feeder state; blocking, within the protocol's
    // own time limits.
    Result<ScannerStatusInfo> (*status)(const ScannerInfo& scanner);
    // One acquisition: every page to `sink` as it arrives, in order; returns
    // the number of pages delivered, or an error meant for the user. Pages
    // handed over stay delivered whatever the outcome. The caller keeps
    // `cancel` and `sink` alive for the whole call; the flag is only read.
    Result<std::uint32_t> (*scan)(const ScannerInfo& scanner, const ScanOptions& options,
                                  const std::atomic<bool>& cancel, const PageSink& sink, const JobControl& control);
};

const ScannerProtocol& protocol_of(Backend backend);

// The status through the scanner's protocol: local devices answer "Idle"
// without being contacted, WS-Scan devices through their scan service, all
// others through the eSCL status resource.
Result<ScannerStatusInfo> fetch_status(const ScannerInfo& scanner);

// One acquisition through the scanner's protocol.
Result<std::uint32_t> scan_pages(const ScannerInfo& scanner, const ScanOptions& options,
                                 const std::atomic<bool>& cancel, const PageSink& sink, const JobControl& control);

}  // namespace kavrin::scanner

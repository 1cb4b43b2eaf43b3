#pragma once
// The body of a scan session's thread. The scanner's protocol acquires the
// pages (protocol.hpp); every page the client receives goes to the session's
// page handler at once, and the client asks for the next page only when the
// handler has stored and announced it. The client alone watches the cancel
// flag and decides how the scan ends; the worker adds no message of its own
// and ends the session with the handler's page count and the client's error.

#include <cstdint>

#include "scanner/http_client.hpp"
#include "scanner/records.hpp"
#include "scanner/wia/wia_device.hpp"
#include "sessions/page_context.hpp"
#include "sessions/scan_session.hpp"

namespace kavrin::sessions {

// What a scan session acquires from.
struct ScanDevice {
    scanner::ScannerInfo scanner;
    scanner::ScanOptions options;
};

// The sink of an acquisition: each page to the handler with the client's page
// number; always ok.
scanner::PageSink session_page_sink(const PageContext& context);

// Runs the acquisition and ends with finish_session. `clock` paces the
// client's waits (the real clock in the program); `local_devices` reaches
// local scanners (empty: the program's SANE layer). A session can be
// cancelled, so its acquisition has no deadline.
void scan_worker(ScanSession session, ScanDevice device, scanner::Clock& clock = scanner::real_clock(),
                 scanner::wia::WiaConnect local_devices = {});

}  // namespace kavrin::sessions

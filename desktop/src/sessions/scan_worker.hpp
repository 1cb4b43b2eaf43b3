#pragma once
// The body of a scan session's thread. The scanner's protocol acquires the
// pages (protocol.hpp); every page the client receives goes to the session's
// page pipeline at once, and the client asks for the next page as soon as
// the pipeline has room for it, so that pages are read while the next ones
// arrive; they are stored and announced in the order they came. The client
// alone watches the cancel flag and decides how the scan ends; every page it
// delivered is stored. The worker adds no message of its own (the client's
// note of the settings the device was asked for becomes the session's note)
// and ends the session with the pipeline's page count and the client's
// error, or else the error of a page that could not be stored.

#include <cstdint>
#include <functional>

#include "scanner/http_client.hpp"
#include "scanner/records.hpp"
#include "scanner/wia/wia_device.hpp"
#include "sessions/page_pipeline.hpp"
#include "sessions/scan_session.hpp"

namespace kavrin::sessions {

// What a scan session acquires from.
struct ScanDevice {
    scanner::ScannerInfo scanner;
    scanner::ScanOptions options;
};

// Called with each page's number as the client hands it over, before the
// client looks at the cancel flag again: tests cancel there, as a user would
// between two pages coming out of the scanner.
using DeliveryWatch = std::function<void(std::uint32_t page)>;

// The sink of an acquisition: each page to the pipeline with the client's
// page number; the error of a page that could not be stored, once one could not.
scanner::PageSink session_page_sink(PagePipeline& pipeline, DeliveryWatch watch = {});

// Runs the acquisition and ends with finish_session. `clock` paces the
// client's waits (the real clock in the program); `local_devices` reaches
// local scanners (empty: the program's SANE layer). A session can be
// cancelled, so its acquisition has no deadline.
void scan_worker(ScanSession session, ScanDevice device, scanner::Clock& clock = scanner::real_clock(),
                 scanner::wia::WiaConnect local_devices = {}, DeliveryWatch watch = {});

}  // namespace kavrin::sessions

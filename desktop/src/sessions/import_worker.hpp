#pragma once
// The body of an import session's thread. The chosen files are taken in
// order: an image file (any file whose name does not say PDF) is handed to
// the page handler whole, as its bytes are; a PDF file gives one page image
// per page, blank pages left out. The session notes the blank pages it
// skipped and warns of pages it could not take, PDF files it could not open,
// and scans in black and white or at a low resolution.
//
// The cancel flag is looked at before every file and every PDF page, so a
// cancellation takes effect once the page in hand is stored. A file that
// cannot be read ends the session; a PDF file that cannot be opened only
// gives a warning.

#include "sessions/scan_session.hpp"

namespace kavrin::sessions {

// Ends with finish_session.
void import_worker(ScanSession session);

}  // namespace kavrin::sessions

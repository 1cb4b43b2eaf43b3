#pragma once
// The body of an import session's thread. The chosen files are taken in
// order: an image file (any file whose name does not say PDF) is handed to
// the page pipeline whole, as its bytes are; a PDF file gives one page image
// per page, blank pages left out. The session notes the blank pages it
// skipped and warns of pages it could not take, PDF files it could not open,
// and scans in black and white or at a low resolution.
//
// The pages go to the session's page pipeline, which reads several at once
// and stores them in order. The cancel flag is looked at before every file
// and every PDF page is handed over, and by the pipeline before every page
// is stored: a cancellation takes effect once the page being stored is, and
// the pages read ahead of it are dropped unwritten. A file that cannot be
// read ends the session; a PDF file that cannot be opened only gives a
// warning. The warnings and counts of a PDF file count only when all its
// pages were stored.

#include "sessions/scan_session.hpp"

namespace kavrin::sessions {

// Ends with finish_session.
void import_worker(ScanSession session);

}  // namespace kavrin::sessions

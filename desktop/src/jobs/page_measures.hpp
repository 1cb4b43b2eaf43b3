#pragma once
// A page's measures: each cell's bubble scores and its region on the page.
// Only the review panel's crops use them, yet they are most of a page
// record's bytes, so a job's page list can go to the page without them and
// the panel asks for one page's whole record. A record that comes back
// without them (a correction made on a row of that list) must never strip
// them from the page file.

#include "jobs/page_record.hpp"

namespace kavrin::jobs {

// The cell carries no measures: no scores and no region.
bool lacks_measures(const omr::Cell& cell);

// `incoming` with each of its cells that lacks measures given those of the
// stored page's cell of the same field name and index; cells that have their
// own, and cells the stored page does not hold, stay as they came.
StoredPage keeping_measures(StoredPage incoming, const StoredPage& stored);

}  // namespace kavrin::jobs

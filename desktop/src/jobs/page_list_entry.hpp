#pragma once
// A page's entry in a job's page list (its record without the cells'
// measures), written straight from the text of its record file when that text
// is exactly as the program writes records, without building the record.
//
// Opening a job of a thousand pages reads some 29 MB of records to send 9 MB
// of list: building each record's tree, its numbers and its lists only to
// drop most of them again took most of the program's part of opening. A
// record in the program's own form is checked as strictly as the full reader
// checks it, byte by byte, and copied without its measures. Anything else
// (older records that lack a member, members in another order, escapes,
// white space, a variant written as an object, a broken record) is left to
// the full reader, which alone accepts it or says why it refuses it.

#include <filesystem>
#include <string>
#include <string_view>

namespace kavrin::jobs {

// Appends to `out` the page's list entry, as StoredPage::serialize writes it
// with CellMeasures::Left, the paths of its files in `job_folder` as
// read_page_file puts them, when `record` is a page record in the program's
// own form and the full reader accepts it; returns true then. Otherwise
// returns false and leaves `out` as it was.
bool write_list_entry_as_written(std::string& out, std::string_view record, const std::filesystem::path& job_folder);

}  // namespace kavrin::jobs

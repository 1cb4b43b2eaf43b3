#pragma once
// Records made in code, as small as the tests want them: read cells and
// sheets, stored page records, and scanner records.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "jobs/page_record.hpp"
#include "omr/sheet_read.hpp"
#include "scanner/records.hpp"

namespace kavrin::test {

// A cell with the given status and value.
omr::Cell cell(std::uint64_t index, omr::CellStatus status, const char* value = nullptr);
// A sheet with one field "cevap" of kind answers holding `cells`.
omr::SheetRead sheet_with(std::vector<omr::Cell> cells);
// A page record of job `session`, page `page`, read with `form` (null: not
// read at all, no sheet, an error text).
jobs::StoredPage stored_page(const std::string& session, std::uint64_t page, const std::filesystem::path& image,
                             const char* form, std::vector<omr::Cell> cells = {});
// The page with every cell's scores emptied and its region cleared: what a
// job's page list holds of it (the cells' measures left out).
jobs::StoredPage without_measures(jobs::StoredPage page);

// An eSCL scanner with every optional member set.
scanner::ScannerInfo escl_scanner(std::string id, std::string host);
// A network scanner with the given backend and no optional member.
scanner::ScannerInfo plain_scanner(std::string id, std::string host, std::string backend);

}  // namespace kavrin::test

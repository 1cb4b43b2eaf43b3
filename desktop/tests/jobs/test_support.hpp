#pragma once
// Fixtures of the job tests: temporary folders, whole-file helpers and small
// page records made in code.

#include "test_files.hpp"
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "jobs/page_record.hpp"
#include "omr/sheet_read.hpp"

namespace kavrin::jobs::test {

using kavrin::test::file_names;
using kavrin::test::read_file;
using kavrin::test::TempDir;
using kavrin::test::write_file;


// A cell with the given status and value.
omr::Cell cell(std::uint64_t index, omr::CellStatus status, const char* value = nullptr);
// A sheet with one field "cevap" of kind answers holding `cells`.
omr::SheetRead sheet_with(std::vector<omr::Cell> cells);
// A page record of job `session`, page `page`, read with `form` (null: not
// read at all, no sheet, an error text).
StoredPage stored_page(const std::string& session, std::uint64_t page, const std::filesystem::path& image,
                       const char* form, std::vector<omr::Cell> cells = {});

}  // namespace kavrin::jobs::test

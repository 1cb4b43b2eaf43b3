#pragma once
// Fixtures of the job tests: temporary folders, whole-file helpers and small
// page records made in code.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "jobs/page_record.hpp"
#include "omr/sheet_read.hpp"
#include "test_files.hpp"
#include "test_records.hpp"

namespace kavrin::jobs::test {

using kavrin::test::file_names;
using kavrin::test::read_file;
using kavrin::test::TempDir;
using kavrin::test::cell;
using kavrin::test::sheet_with;
using kavrin::test::stored_page;
using kavrin::test::write_file;

}  // namespace kavrin::jobs::test

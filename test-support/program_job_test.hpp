#pragma once
// What the tests of the real program share: a folder of the test's holding
// the stand-in home, the data folder and the files to import, readers of the
// jobs the program writes there, and small readers of the JSON texts it
// answers with.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "jobs/job_meta.hpp"
#include "jobs/page_record.hpp"
#include "json_text.hpp"
#include "running_program.hpp"
#include "test_files.hpp"

namespace kavrin::test {

class ProgramJobTest : public ::testing::Test {
protected:
    std::filesystem::path home() const { return dir_.path() / "ev"; }
    std::filesystem::path data() const { return dir_.path() / "veri"; }
    std::filesystem::path job_folder(const std::string& id) const { return data() / "taramalar" / id; }
    // A folder for the files to import, apart from the data folder.
    std::filesystem::path inbox() const { return dir_.path() / "gelen"; }
    // Writes a file to import and returns its path as text.
    std::string file(const std::string& name, std::string_view bytes) const;

    // Starts an import of `paths` (`extra`: more members of the arguments,
    // each with its leading comma) and gives the new job's id.
    static std::string start_import(RunningProgram& program, const std::vector<std::string>& paths,
                                    const std::string& extra = "");

    // The payloads of the `scan-page` events received so far.
    static std::vector<std::string> scan_pages(const RunningProgram& program);

    // The job's metadata and one page's record as stored; empty ones, with a
    // failure, when they do not read.
    jobs::JobMeta meta(const std::string& id) const;
    jobs::StoredPage record(const std::string& id, std::uint64_t page) const;

    TempDir dir_{"program"};
};

}  // namespace kavrin::test

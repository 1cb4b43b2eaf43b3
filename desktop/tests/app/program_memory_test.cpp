// The real program reading many big pages at once: its memory is bounded by
// the decoded-pixel budget, not by the number of pages or of processor cores.

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>

#include "common/pixel_budget.hpp"
#include "program_job_test.hpp"
#include "sheet_files.hpp"

namespace kavrin::app {
namespace {

namespace fs = std::filesystem;
using kavrin::test::member_of;
using kavrin::test::RunningProgram;

// Sheets scanned at 600 dpi, the largest pages the program takes (A4: 35 Mpx).
constexpr int kDpi = 600;
constexpr int kPages = 12;
// What the program may hold at its peak: the budget's pixels decoded (3 bytes
// each) and as much again for the reading of those pages, on top of the
// program itself. Without the budget every worker holds a page of its own.
constexpr std::uint64_t kResidentBoundBytes = kDecodedPixelBudget * 3 * 2 + (std::uint64_t{300} << 20);

// The peak resident size of a process (VmHWM), in bytes; 0 when unreadable.
std::uint64_t peak_resident_bytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:")) return std::stoull(line.substr(6)) * 1024;  // the value is in kB
    return 0;
}

class ProgramMemory : public kavrin::test::ProgramJobTest {};

TEST_F(ProgramMemory, ManyBigPagesOfOneImportWaitForRoom) {
    const sessions::test::Sheet sheet = sessions::test::make_sheet("kavrin-40", 303, kDpi);
    const std::uint64_t pixels = std::uint64_t{sheet.page.image.width} * sheet.page.image.height;
    const std::string page = sessions::test::to_jpeg(sheet.page.image);
    std::vector<std::string> paths;
    for (int i = 0; i < kPages; ++i) paths.push_back(file("buyuk-" + std::to_string(i) + ".jpg", page));

    RunningProgram program(home(), data());
    ASSERT_TRUE(program.started());
    start_import(program, paths);
    const std::optional<std::string> finished = program.wait_event("scan-finished");
    ASSERT_TRUE(finished);
    EXPECT_EQ(member_of(*finished, "error"), "null") << *finished;
    EXPECT_EQ(member_of(*finished, "pages"), std::to_string(kPages)) << *finished;
    const std::uint64_t peak = peak_resident_bytes(program.pid());
    std::cout << "peak resident size: " << (peak >> 20) << " MiB for " << kPages << " pages of "
              << pixels / 1'000'000 << " Mpx\n";
    EXPECT_GT(peak, 0u);
    EXPECT_LE(peak, kResidentBoundBytes) << (peak >> 20) << " MiB";
}

}  // namespace
}  // namespace kavrin::app

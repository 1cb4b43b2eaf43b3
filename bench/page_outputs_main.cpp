// page-outputs: every file the page road makes for a set of synthetic sheets
// of the built-in forms, written to a folder: the page record as the job
// store writes it, the review image and, for a sheet fed upside down, the
// turned page. Two builds' folders compared byte for byte show that a change
// of speed or memory left the reading's results as they were.
//
//   page-outputs FOLDER

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "jobs/page_record.hpp"
#include "sessions/page_reading.hpp"
#include "sheet_files.hpp"

namespace {

using namespace kavrin;
namespace fs = std::filesystem;

// The sheets: every built-in form at the resolutions scanners deliver, a few
// fed upside down, some as PNG (a decoder other than JPEG's).
struct SheetCase {
    int dpi;
    bool turned;
    bool png;
};
constexpr SheetCase kCases[] = {{150, false, false}, {200, false, false}, {300, false, false},
                                {200, true, false},  {300, true, false},  {200, false, true}};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "kullanım: page-outputs KLASÖR\n";
        return 2;
    }
    const fs::path out = argv[1];
    fs::create_directories(out);
    const auto registry = sessions::test::builtin_registry();
    std::uint64_t seed = 500;
    int written = 0;
    for (const auto& form : sessions::test::builtin_forms()) {
        for (const SheetCase& c : kCases) {
            ++seed;
            const sessions::test::Sheet sheet = sessions::test::make_sheet(form->id, seed, c.dpi, c.turned);
            const std::string bytes =
                c.png ? sessions::test::to_png(sheet.page.image) : sessions::test::to_jpeg(sheet.page.image);
            const std::string name = form->id + "-" + std::to_string(c.dpi) + (c.turned ? "-turned" : "") +
                                     (c.png ? "-png" : "") + "-" + std::to_string(seed);
            // The same place whatever the folder, so that records of two runs compare.
            const sessions::PagePlace place{"job", seed, fs::path("/sayfa") / (name + ".jpg")};
            const jobs::PageInMemory read = sessions::read_page_in_memory(registry, std::nullopt, bytes, std::nullopt, place);
            sessions::test::write_file(out / (name + ".json"), jobs::StoredPage{read.result, {}}.to_json());
            if (read.review_jpeg) sessions::test::write_file(out / (name + "-kontrol.jpg"), *read.review_jpeg);
            if (read.turned_jpeg) sessions::test::write_file(out / (name + "-cevrilmis.jpg"), *read.turned_jpeg);
            ++written;
        }
    }
    std::cout << written << " sayfa\n";
    return 0;
}

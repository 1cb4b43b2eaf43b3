// journey-sheets FOLDER: writes the filled sheets that the page's journeys
// import: three sheets of the program's 40-question form (each with one
// double mark), a second scan of the first sheet, a PDF of one sheet and one
// blank page, a sheet of the program's 160-question form (the widest record,
// for the journeys of large exams), and a text file that is no sheet at all.

#include <filesystem>
#include <iostream>
#include <stdexcept>

#include "sheet_files.hpp"
#include "test_pdf.hpp"

namespace {

namespace fs = std::filesystem;
using namespace kavrin::sessions::test;

constexpr std::string_view kForm = "kavrin-40";
constexpr std::string_view kWideForm = "kavrin-160";
constexpr int kDpi = 200;
// Size of the blank PDF page's scan: A4 at the sheets' resolution.
constexpr std::uint32_t kBlankWidth = 1654;
constexpr std::uint32_t kBlankHeight = 2339;

std::string sheet_jpeg(std::uint64_t seed) { return to_jpeg(make_sheet(kForm, seed, kDpi).page.image); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "kullanım: journey-sheets KLASÖR\n";
        return 2;
    }
    try {
        const fs::path folder = argv[1];
        fs::create_directories(folder);
        const std::string first = sheet_jpeg(1);
        write_file(folder / "kagit-1.jpg", first);
        write_file(folder / "kagit-2.jpg", sheet_jpeg(2));
        write_file(folder / "kagit-3.jpg", sheet_jpeg(3));
        write_file(folder / "tekrar.jpg", first);

        const Sheet fourth = make_sheet(kForm, 4, kDpi);
        const std::vector<kavrin::pdf::test::TestPage> pages = {
            scan_pdf_page(to_jpeg(fourth.page.image), fourth.page.image.width, fourth.page.image.height, kDpi),
            scan_pdf_page(kavrin::pdf::test::white_jpeg(kBlankWidth, kBlankHeight), kBlankWidth, kBlankHeight, kDpi),
        };
        write_file(folder / "karisik.pdf", kavrin::pdf::test::pdf_with_pages(pages));
        write_file(folder / "genis-1.jpg", to_jpeg(make_sheet(kWideForm, 5, kDpi).page.image));
        write_file(folder / "notlar.txt", "Bu bir optik form değil.\n");
    } catch (const std::exception& failure) {
        std::cerr << failure.what() << "\n";
        return 1;
    }
    return 0;
}

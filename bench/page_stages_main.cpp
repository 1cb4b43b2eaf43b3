// page-stages: the page road as a session's worker takes it (decode,
// identification among the built-in forms, reading, review image drawn and
// encoded), once for each sheet of a fixed set at one resolution: two filled
// sheets of every built-in form, drawn with fixed seeds. It is the subject of
// an instruction count, which a busy machine leaves as it is where processor
// times stretch:
//
//   valgrind --tool=callgrind --toggle-collect='*read_fixed_pages*' page-stages 200
//   callgrind_annotate --inclusive=yes callgrind.out.PID
//
// and the inclusive counts of decode_image, prepare_scan, identify_form,
// read_aligned, draw_review_rings and encode_jpeg are the steps' shares.
//
//   page-stages DPI

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "sessions/page_reading.hpp"
#include "sheet_files.hpp"

namespace {

using namespace kavrin;

constexpr int kSheetsPerForm = 2;
constexpr std::uint64_t kFirstSeed = 900;

// Kept out of line: the count is taken inside it only, without drawing the sheets.
[[gnu::noinline]] std::size_t read_fixed_pages(const forms::FormRegistryHandle& registry,
                                               const std::vector<std::string>& pages) {
    std::size_t read = 0;
    std::uint64_t page_number = 0;
    for (const std::string& bytes : pages) {
        const sessions::PagePlace place{"job", ++page_number, "/sayfa.jpg"};
        const jobs::PageInMemory page = sessions::read_page_in_memory(registry, std::nullopt, bytes, std::nullopt, place);
        if (page.result.sheet && page.review_jpeg) ++read;
    }
    return read;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "kullanım: page-stages DPI\n";
        return 2;
    }
    const int dpi = std::atoi(argv[1]);
    const auto registry = sessions::test::builtin_registry();
    std::vector<std::string> pages;
    std::uint64_t seed = kFirstSeed;
    for (const auto& form : sessions::test::builtin_forms())
        for (int i = 0; i < kSheetsPerForm; ++i)
            pages.push_back(sessions::test::to_jpeg(sessions::test::make_sheet(form->id, ++seed, dpi).page.image));
    const std::size_t read = read_fixed_pages(registry, pages);
    std::cout << read << " / " << pages.size() << " sayfa okundu\n";
    return read == pages.size() ? 0 : 1;
}

// fake-escl-scanner ADDRESS PORT PAGES: an eSCL feeder scanner for the page's
// journeys, on a loopback address of the test's own network namespace. It
// answers its capabilities, reports an idle scanner with paper in the
// feeder, and delivers PAGES filled sheets of the program's 40-question form,
// then an empty feeder. It prints "hazır" once it listens and serves until
// its standard input closes.

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "escl_documents.hpp"
#include "fake_escl_device.hpp"
#include "sheet_files.hpp"

namespace {

using namespace kavrin::scanner::testing;

constexpr int kDpi = 200;
// Seeds of the delivered sheets start here, away from those the import journey uses.
constexpr std::uint64_t kFirstSeed = 11;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "kullanım: fake-escl-scanner ADRES PORT SAYFA\n";
        return 2;
    }
    try {
        FakeEsclDevice device(argv[1], "eSCL", static_cast<std::uint16_t>(std::atoi(argv[2])));
        device.set_capabilities(capabilities_reply(kCapabilitiesWithFeeder));
        std::vector<FakeReply> pages;
        for (int i = 0; i < std::atoi(argv[3]); ++i)
            pages.push_back(page_reply(kavrin::sessions::test::to_jpeg(
                kavrin::sessions::test::make_sheet("kavrin-40", kFirstSeed + static_cast<std::uint64_t>(i), kDpi).page.image)));
        device.set_pages(std::move(pages));
        std::cout << "hazır" << std::endl;
        std::string line;
        while (std::getline(std::cin, line)) {
        }
    } catch (const std::exception& failure) {
        std::cerr << failure.what() << "\n";
        return 1;
    }
    return 0;
}

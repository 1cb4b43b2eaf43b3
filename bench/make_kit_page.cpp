// make-kit-page: writes one synthetic filled sheet as JPEG and its form
// package as JSON, for the harness and for trying the reader by hand.
//
//   make-kit-page VARIANT DPI page.jpg form.json

#include <cstdlib>
#include <fstream>
#include <iostream>

#include "common/image_codec.hpp"
#include "sheet_kit.hpp"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "kullanım: make-kit-page VARYANT DPI sayfa.jpg form.json\n";
        return 2;
    }
    const int variant = std::atoi(argv[1]);
    kavrin::kit::Degrade degrade;
    degrade.dpi = std::atoi(argv[2]);
    const auto form = kavrin::kit::make_form(variant);
    kavrin::kit::FillPattern pattern;
    pattern.blank_cells = 10;
    pattern.double_marks = 2;
    auto page = kavrin::kit::make_page(form, kavrin::kit::make_fill(form, pattern), false, degrade);
    if (!page) {
        std::cerr << page.error().full() << "\n";
        return 1;
    }
    auto jpeg = kavrin::encode_jpeg(page->image.view(), 85);
    if (!jpeg) {
        std::cerr << jpeg.error().full() << "\n";
        return 1;
    }
    std::ofstream(argv[3], std::ios::binary) << *jpeg;
    std::ofstream(argv[4], std::ios::binary) << form.to_json();
    return 0;
}

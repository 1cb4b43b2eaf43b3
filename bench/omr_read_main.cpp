// omr-read: reads page images against form package files and prints one JSON
// line per page: the chosen form, whether it was confident, and the sheet, or
// the error chain. The peak resident memory goes to the standard error stream.
//
//   omr-read --form a.json [--form b.json …] [--use ID] page.jpg …

#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "common/image_codec.hpp"
#include "common/json_write.hpp"
#include "omr/read_page.hpp"

namespace {

// Returns the whole file as bytes, or nullopt only when it cannot be opened; an empty file gives
// an empty string.
std::optional<std::string> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Builds the one-line JSON object printed for a page that could not be read, with the page's path
// and the error text.
std::string error_line(const std::string& file, const std::string& error) {
    std::string line;
    kavrin::json::ObjectWriter object(line);
    kavrin::json::write_string(object.key("file"), file);
    kavrin::json::write_string(object.key("error"), error);
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<kavrin::omr::FormPackageHandle> forms;
    std::optional<std::string> use;
    std::vector<std::string> pages;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // A --form or --use given as the last argument has no value, so it falls through and is
        // taken as a page path; a repeated --use keeps the last one.
        if ((arg == "--form" || arg == "--use") && i + 1 < argc) {
            const std::string value = argv[++i];
            if (arg == "--use") {
                use = value;
                continue;
            }
            auto text = read_file(value);
            if (!text) {
                std::cerr << value << ": okunamadı\n";
                return 2;
            }
            auto package = kavrin::omr::FormPackage::from_json(*text);
            if (!package) {
                std::cerr << value << ": " << package.error().full() << "\n";
                return 2;
            }
            // Each parsed package is held as a shared const handle, so every page's read uses the
            // same packages.
            forms.push_back(std::make_shared<const kavrin::omr::FormPackage>(std::move(package).value()));
        } else {
            pages.push_back(arg);
        }
    }
    // Usage and package errors end the run with status 2 before any page is read.
    if (forms.empty() || pages.empty()) {
        std::cerr << "kullanım: omr-read --form paket.json [--form …] [--use KİMLİK] sayfa.jpg …\n";
        return 2;
    }
    // A page that fails prints its own error line and the loop moves on, so the exit status stays
    // 0 however many pages fail.
    for (const auto& file : pages) {
        auto bytes = read_file(file);
        if (!bytes) {
            std::cout << error_line(file, "dosya okunamadı") << "\n";
            continue;
        }
        auto image = kavrin::decode_image(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
        if (!image) {
            std::cout << error_line(file, "Görüntü açılamadı: " + image.error().full()) << "\n";
            continue;
        }
        // Every loaded form and the optional --use id go to the reader together.
        const kavrin::omr::PageRead read = kavrin::omr::read_page(image->view(), forms, use);
        if (!read.sheet) {
            std::cout << error_line(file, read.sheet.error().full()) << "\n";
            continue;
        }
        std::string line;
        {
            kavrin::json::ObjectWriter object(line);
            kavrin::json::write_string(object.key("file"), file);
            kavrin::json::write_string(object.key("form"), read.form->id);
            kavrin::json::write_bool(object.key("confident"), read.form_confident);
            // Only whether the page was turned is reported, not how.
            kavrin::json::write_bool(object.key("turned"), read.turned.has_value());
            read.sheet->write_json(object.key("sheet"));
        }
        std::cout << line << "\n";
    }
    // ru_maxrss is divided by 1024, which gives whole mebibytes, rounded down, where it is counted
    // in kilobytes as on Linux.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::cerr << "peak_rss_mb " << usage.ru_maxrss / 1024 << "\n";
    return 0;
}

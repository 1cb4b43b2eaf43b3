#pragma once
// The page's files, compiled into the program and served from memory.

#include <span>
#include <string_view>

namespace kavrin::shell {

struct PageFile {
    std::string_view path;          // "/index.html", "/assets/app.js", …
    std::string_view content_type;  // with its character set for text
    std::string_view bytes;
};

using PageFiles = std::span<const PageFile>;

// The file served at `path`, or null; "/" is the page frame "/index.html".
const PageFile* find_page_file(PageFiles files, std::string_view path);

// The files embedded at build time (generated from desktop/ui).
PageFiles embedded_page_files();

}  // namespace kavrin::shell

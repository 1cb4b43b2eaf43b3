/*
 * Finds a file by its exact path in a linear scan, and "/" is looked up as "/index.html".
 */
#include "shell/page_files.hpp"

namespace kavrin::shell {

const PageFile* find_page_file(PageFiles files, std::string_view path) {
    if (path == "/") path = "/index.html";
    for (const PageFile& file : files)
        if (file.path == path) return &file;
    return nullptr;
}

}  // namespace kavrin::shell

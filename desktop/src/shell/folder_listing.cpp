/*
 * Lists one folder for a file dialog. The path is resolved with canonical; entries not starting
 * with a dot are collected with a folder flag and sorted folders first, then by byte-wise name.
 * The parent is added unless the folder is the root.
 */
#include "shell/folder_listing.hpp"

#include <algorithm>

namespace kavrin::shell {

namespace fs = std::filesystem;

Result<FolderListing> list_folder(const fs::path& folder) {
    std::error_code ec;
    const fs::path real = fs::canonical(folder, ec);
    if (ec || !fs::is_directory(real, ec)) return Error("Klasör açılamadı: " + folder.string());

    std::vector<FolderEntry> entries;
    fs::directory_iterator it(real, fs::directory_options::skip_permission_denied, ec);
    if (ec) return Error("Klasör açılamadı: " + folder.string());
    // An error while advancing ends the loop, and the entries gathered so far are returned instead
    // of a failure.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::string name = it->path().filename().string();
        if (name.empty() || name.front() == '.') continue;
        std::error_code kind_ec;
        // If an entry's kind cannot be read, it is listed as a file.
        entries.push_back(FolderEntry{std::move(name), it->is_directory(kind_ec)});
    }
    std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) {
        if (a.dir != b.dir) return a.dir;
        return a.name < b.name;
    });

    std::optional<std::string> parent;
    // The root "/" has no relative path, so it gets no parent.
    if (real.has_relative_path()) parent = real.parent_path().string();
    return FolderListing{real.string(), std::move(parent), std::move(entries)};
}

}  // namespace kavrin::shell

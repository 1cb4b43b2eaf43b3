#include "shell/folder_listing.hpp"

#include <algorithm>
#include <vector>

#include "common/json_write.hpp"

namespace kavrin::shell {
namespace {

namespace fs = std::filesystem;

struct Entry {
    std::string name;
    bool dir = false;
};

}  // namespace

Result<std::string> list_folder_json(const fs::path& folder) {
    std::error_code ec;
    const fs::path real = fs::canonical(folder, ec);
    if (ec || !fs::is_directory(real, ec)) return Error("Klasör açılamadı: " + folder.string());

    std::vector<Entry> entries;
    fs::directory_iterator it(real, fs::directory_options::skip_permission_denied, ec);
    if (ec) return Error("Klasör açılamadı: " + folder.string());
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::string name = it->path().filename().string();
        if (name.empty() || name.front() == '.') continue;
        std::error_code kind_ec;
        entries.push_back(Entry{std::move(name), it->is_directory(kind_ec)});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.dir != b.dir) return a.dir;
        return a.name < b.name;
    });

    std::string out;
    {
        json::ObjectWriter object(out);
        json::write_string(object.key("path"), real.string());
        if (real.has_relative_path())
            json::write_string(object.key("parent"), real.parent_path().string());
        else
            object.key("parent") += "null";
        json::write_list(object.key("entries"), entries, [](std::string& o, const Entry& entry) {
            json::ObjectWriter item(o);
            json::write_string(item.key("name"), entry.name);
            json::write_bool(item.key("dir"), entry.dir);
        });
    }
    return out;
}

}  // namespace kavrin::shell

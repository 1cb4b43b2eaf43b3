#include "platform/drop_paths.hpp"

#include <string_view>

#include "shell/request_rules.hpp"

namespace kavrin::platform {

std::vector<std::string> file_paths_from_uris(const std::vector<std::string>& uris) {
    constexpr std::string_view kScheme = "file://";
    constexpr std::string_view kLocalHost = "localhost";
    std::vector<std::string> paths;
    for (const std::string& uri : uris) {
        if (uri.size() <= kScheme.size() || uri.compare(0, kScheme.size(), kScheme) != 0) continue;
        std::string_view rest = std::string_view(uri).substr(kScheme.size());
        if (rest.substr(0, kLocalHost.size()) == kLocalHost) rest.remove_prefix(kLocalHost.size());
        if (rest.empty() || rest.front() != '/') continue;
        // A fragment or query has no meaning for a file; its path ends before them.
        rest = rest.substr(0, rest.find_first_of("?#"));
        std::optional<std::string> path = shell::percent_decode(rest);
        // A URI that percent_decode rejects, or whose decoded path holds a NUL byte, is dropped.
        if (!path || path->find('\0') != std::string::npos) continue;
        paths.push_back(std::move(*path));
    }
    return paths;
}

}  // namespace kavrin::platform

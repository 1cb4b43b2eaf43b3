#pragma once
// Files dropped on the window arrive as a list of URIs; the page wants paths.

#include <string>
#include <vector>

namespace kavrin::platform {

// The local paths of the "file:" URIs (host empty or "localhost"), in order;
// other URIs are left out.
std::vector<std::string> file_paths_from_uris(const std::vector<std::string>& uris);

}  // namespace kavrin::platform

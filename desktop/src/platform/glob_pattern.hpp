#pragma once
// File-chooser filters match names by glob; extensions are meant without case.

#include <string>
#include <string_view>

namespace kavrin::platform {

// "png" → "*.[pP][nN][gG]"; "*" → "*". Glob special characters of the
// extension are bracketed so that they match themselves.
std::string extension_glob(std::string_view extension);

}  // namespace kavrin::platform

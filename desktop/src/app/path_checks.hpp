#pragma once
// What a path that arrives in a command must be before any file is touched.
// The system ends a path at its first NUL byte, so "a.csv\0/etc/x" would be
// checked as one path and used as another; a relative path would be taken
// from the program's working folder, which the user never chose.

#include <optional>
#include <string_view>

namespace kavrin::app {

enum class PathUse {
    Read,   // a file to open (an image, a blank form)
    Write,  // a file the user chose to write (an export, a package)
};

constexpr std::string_view kPathWithNul = "Dosya yolu geçersiz: içinde boş (NUL) karakter var.";
constexpr std::string_view kRelativeWritePath = "Dosya yolu geçersiz: kaydedilecek dosyanın tam yolu verilmeli.";

// The refusal of `path` for `use`, or none when it may be used.
std::optional<std::string_view> path_refusal(std::string_view path, PathUse use);

}  // namespace kavrin::app

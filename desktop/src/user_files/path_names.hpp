#pragma once
// What the name of a file says: its last component, its extension, whether
// it names a PDF or a JPEG file, and the name as it is shown in messages.
// All pure; the file itself is never looked at.

#include <optional>
#include <string>
#include <string_view>

namespace kavrin::user_files {

// The last component of a path: trailing separators are not components, and
// "." or ".." names no file. None when there is no such component.
std::optional<std::string_view> last_component(std::string_view path);

// The text after the last full stop of the last component. A component whose
// only full stop is its first character (".pdf"), and ".." have none.
std::optional<std::string_view> path_extension(std::string_view path);

// Whether the extension equals `lower_extension` (given in lower case)
// without regard to ASCII letter case.
bool extension_is(std::string_view path, std::string_view lower_extension);

// "pdf": an imported file read as a PDF file.
bool names_pdf(std::string_view path);
// "jpg" or "jpeg": a page file that a turned page may be written back to as JPEG.
bool names_jpeg(std::string_view path);

// The last component as text, each byte that is not valid UTF-8 replaced by
// U+FFFD; empty when the path has no last component.
std::string file_name_text(std::string_view path);

}  // namespace kavrin::user_files

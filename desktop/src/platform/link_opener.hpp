#pragma once
// Opening an address with the user's default handler (browser, mail program,
// phone application) through xdg-open. Of the addresses a page asks for only
// the schemes http, https, mailto and tel are opened; the address is handed
// over as one argument of an argument list, never through a shell.

#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"

namespace kavrin::platform {

// True for "http://…", "https://…", "mailto:…" and "tel:…" (scheme in any
// case) without white space or control characters.
bool url_allowed(std::string_view url);

// The program that opens addresses, with its leading arguments.
std::vector<std::string> default_opener();

// Starts `opener` with `url` as its last argument and returns without
// waiting for it (a browser started this way may run for hours).
// Standard input and output of the child go nowhere, so that nothing it
// prints mixes with the program's own output.
Status open_url(std::string_view url, const std::vector<std::string>& opener = default_opener());

// Opens a file of the program's own, given as a "file:///…" address (the
// browser's start file), the same way; not for addresses from a page.
Status open_file_url(std::string_view url, const std::vector<std::string>& opener = default_opener());

}  // namespace kavrin::platform

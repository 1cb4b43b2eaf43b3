#pragma once
// Loading a file into poppler; a refusal says why in Turkish, with poppler's
// own complaint in parentheses.

#include <filesystem>
#include <memory>

#include "common/error.hpp"

namespace poppler {
class document;
}

namespace kavrin::pdf {

// Loads the file at `path` (absolute) without a password. A file that needs
// a password is refused: poppler hands it back locked, and a locked document
// must not be used.
Result<std::unique_ptr<poppler::document>> load_poppler_document(const std::filesystem::path& path);

// Starts collecting poppler's messages on the calling thread (instead of
// poppler printing them) and forgets the ones collected so far.
void clear_poppler_message();

// The last message poppler reported on this thread since clear_poppler_message,
// without poppler's "error:" prefix; empty when there was none.
std::string last_poppler_message();

}  // namespace kavrin::pdf

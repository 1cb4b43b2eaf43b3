/*
 * Builds error messages as a chain, outermost context first, joined by ": " when printed.
 */
#include "common/error.hpp"

namespace kavrin {

Error Error::context(std::string_view outer) const& {
    Error copy = *this;
    return std::move(copy).context(outer);
}

Error Error::context(std::string_view outer) && {
    // Inserting at the front keeps the outer context first: "open" with context "load" prints
    // "load: open".
    chain_.emplace(chain_.begin(), outer);
    return std::move(*this);
}

std::string Error::full() const {
    std::string text;
    for (const auto& message : chain_) {
        if (!text.empty()) text += ": ";
        text += message;
    }
    return text;
}

}  // namespace kavrin

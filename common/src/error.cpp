#include "common/error.hpp"

namespace kavrin {

Error Error::context(std::string outer) const& {
    Error copy = *this;
    return std::move(copy).context(std::move(outer));
}

Error Error::context(std::string outer) && {
    chain_.insert(chain_.begin(), std::move(outer));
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

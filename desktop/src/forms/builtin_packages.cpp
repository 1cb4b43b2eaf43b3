/*
 * Copies the embedded views into a vector; the texts themselves are not copied.
 */
#include "forms/builtin_packages.hpp"

#include "forms/builtin_package_data.hpp"

namespace kavrin::forms {

std::vector<std::string_view> builtin_package_texts() {
    const auto texts = detail::embedded_package_texts();
    return {texts.begin(), texts.end()};
}

}  // namespace kavrin::forms

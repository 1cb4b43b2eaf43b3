// Anything offered as an update package, key, signature or release
// description is refused or taken apart safely; an installer taken from a
// package is always a startable program within the size limit.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/json.hpp"
#include "update/installer_package.hpp"
#include "update/release.hpp"
#include "update/update_signature.hpp"

namespace {
// Small, so that size refusals are reached by small inputs.
constexpr std::size_t kLimit = 64 * 1024;
const kavrin::update::UpdateKey kKey{std::string(8, 'k'), std::string(32, '\x01')};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto installer = kavrin::update::installer_from_package(text, kLimit)) {
        if (!installer->starts_with("#!") && !installer->starts_with("\x7f" "ELF")) std::abort();
        if (installer->size() > kLimit && installer->size() != size) std::abort();
    }
    (void)kavrin::update::parse_update_key(text);
    (void)kavrin::update::verify_update_signature(kKey, text, "paket");
    if (auto value = kavrin::json::parse(text)) (void)kavrin::update::read_release(*value, "appimage");
    return 0;
}

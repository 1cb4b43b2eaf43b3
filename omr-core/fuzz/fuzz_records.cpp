// Any text given to the package and sheet readers yields a value or an error;
// what is read is written, read back and written again to the same text.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "omr/form_package.hpp"
#include "omr/sheet_read.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto package = kavrin::omr::FormPackage::from_json(text)) {
        const std::string written = package->to_json();
        auto again = kavrin::omr::FormPackage::from_json(written);
        if (!again || !(*again == *package)) std::abort();
    }
    if (auto sheet = kavrin::omr::SheetRead::from_json(text)) {
        const std::string written = sheet->to_json();
        auto again = kavrin::omr::SheetRead::from_json(written);
        if (!again || again->to_json() != written) std::abort();
    }
    return 0;
}

// Any text given to the JSON reader yields a value or an error; a value written
// back and read again gives the same text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/json.hpp"
#include "common/json_write.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto value = kavrin::json::parse(text);
    if (!value) return 0;
    std::string written;
    kavrin::json::write_value(written, *value);
    auto again = kavrin::json::parse(written);
    if (!again) std::abort();
    std::string rewritten;
    kavrin::json::write_value(rewritten, *again);
    if (rewritten != written) std::abort();
    return 0;
}

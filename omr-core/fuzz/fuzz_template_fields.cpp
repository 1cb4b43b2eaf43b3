// Any text given as the template tool's form definition is read or refused,
// and a definition that reads is built on a small blank form without a crash
// or a hang: every definition ends as one field of a whole grid or as one
// error, in the order given.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/json.hpp"
#include "omr/template_fields.hpp"

namespace {

using namespace kavrin;

// A blank page with a printed grid of 6 rows by 4 columns of rings.
constexpr std::uint32_t kWidth = 240;
constexpr std::uint32_t kHeight = 300;
constexpr std::uint32_t kPitch = 30;
constexpr std::uint32_t kRingHalf = 8;

omr::BlankForm make_blank() {
    omr::BlankForm blank;
    blank.width = kWidth;
    blank.height = kHeight;
    blank.radius = static_cast<float>(kRingHalf);
    for (std::uint32_t row = 0; row < 6; ++row)
        for (std::uint32_t col = 0; col < 4; ++col) {
            const std::uint32_t x = 60 + col * kPitch, y = 40 + row * kPitch;
            blank.boxes.push_back({x - kRingHalf, y - kRingHalf, x + kRingHalf, y + kRingHalf, 0});
        }
    for (std::uint32_t k = 0; k < 8; ++k) blank.marks.push_back({10.0f, static_cast<float>(20 + k * 35)});
    return blank;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const omr::BlankForm blank = make_blank();
    static const RgbImage page(kWidth, kHeight);
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto value = json::parse(text);
    if (!value) return 0;
    auto spec = omr::form_spec_from_value(*value);
    if (!spec) return 0;
    const omr::FieldsBuild built = omr::build_fields(*spec, blank, page.view());
    if (built.template_.fields.size() + built.errors.size() != spec->fields.size()) std::abort();
    for (const omr::Field& field : built.template_.fields)
        if (field.bubbles.size() != field.rows * field.cols) std::abort();
    return 0;
}

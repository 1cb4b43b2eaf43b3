#include "forms/blank_form.hpp"

#include <vector>

#include "forms/blank_form_drawing.hpp"
#include "forms/blank_form_layout.hpp"

namespace kavrin::forms {

namespace {

// The drawings never change while the program runs; each is drawn once, on
// first use, in the order of the sheets.
const std::vector<std::string>& drawings() {
    static const std::vector<std::string> all = [] {
        std::vector<std::string> texts;
        for (const SheetLayout& sheet : sheet_layouts()) texts.push_back(draw_blank_form(sheet));
        return texts;
    }();
    return all;
}

}  // namespace

Result<std::string> blank_form_svg(std::string_view id) {
    const auto sheets = sheet_layouts();
    for (std::size_t i = 0; i < sheets.size(); ++i)
        if (sheets[i].id == id) return drawings()[i];
    return Error(kNotPrintableMessage);
}

}  // namespace kavrin::forms

#pragma once
// The few SVG elements the printable sheets are made of, written as compact
// text: numbers in plain decimal (whole numbers without a decimal point) and
// text content escaped for XML.

#include <optional>
#include <string>
#include <string_view>

namespace kavrin::forms::svg {

// A coordinate or length in plain decimal: whole values without a decimal
// point, others to two decimals without trailing zeros.
std::string number(double value);

// `text` with the characters that XML gives a meaning escaped.
std::string escape_text(std::string_view text);

// Number of Unicode characters of a UTF-8 text.
std::size_t character_count(std::string_view utf8);

enum class Anchor { Start, Middle, End };

struct TextStyle {
    double size = 0.0;
    std::optional<int> weight;  // none: no font-weight attribute
    Anchor anchor = Anchor::Start;
    std::string_view fill;
};

// `paint` holds the element's remaining attributes (fill, stroke), already
// formatted; `corner` is the rx of a rounded rectangle.
void rect(std::string& out, double x, double y, double w, double h, std::optional<double> corner,
          std::string_view paint);
void circle(std::string& out, double cx, double cy, double r, std::string_view paint);
void text(std::string& out, double x, double y, const TextStyle& style, std::string_view content);

}  // namespace kavrin::forms::svg

/*
 * Appends SVG elements as text to a caller-owned string. Numeric attributes go through number, and
 * every attribute is written by the same helper. Each element writer appends the caller's
 * preformatted paint text as it stands. Text content is passed through the XML escaper before it
 * is written.
 */
#include "common/xml_escape.hpp"
#include "forms/blank_form_svg_elements.hpp"

#include <cmath>
#include <cstdio>

namespace kavrin::forms::svg {

namespace {

// Every font of the sheets; printers without Segoe UI fall back to Arial or
// any sans-serif face.
constexpr std::string_view kFontFamily = "Segoe UI, Arial, sans-serif";

// Hundredths of a pixel at 300 dpi are far below what a printer resolves.
constexpr double kDecimalsScale = 100.0;

// The return after the switch covers values outside the three enumerators.
std::string_view anchor_name(Anchor anchor) {
    switch (anchor) {
        case Anchor::Start: return "start";
        case Anchor::Middle: return "middle";
        case Anchor::End: return "end";
    }
    return "start";
}

// Writes a leading space and then name="value", so successive calls can be appended directly after
// the tag name.
void attribute(std::string& out, std::string_view name, std::string_view value) {
    out += ' ';
    out += name;
    out += "=\"";
    out += value;
    out += '"';
}

}  // namespace

std::string number(double value) {
    const double rounded = std::round(value * kDecimalsScale) / kDecimalsScale;
    if (rounded == std::trunc(rounded)) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.0f", rounded == 0.0 ? 0.0 : rounded);
        return buffer;
    }
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.2f", rounded);
    std::string text = buffer;
    while (text.back() == '0') text.pop_back();
    return text;
}

std::string escape_text(std::string_view text) { return xml_escape(text); }

// Counts every byte that is not a continuation byte (10xxxxxx). "Ç" is two bytes but counts as 1.
std::size_t character_count(std::string_view utf8) {
    std::size_t count = 0;
    for (char c : utf8)
        if ((static_cast<unsigned char>(c) & 0xC0u) != 0x80u) ++count;
    return count;
}

// rx is written only when a corner is given. paint follows after one space, before the
// self-closing end.
void rect(std::string& out, double x, double y, double w, double h, std::optional<double> corner,
          std::string_view paint) {
    out += "<rect";
    attribute(out, "x", number(x));
    attribute(out, "y", number(y));
    attribute(out, "width", number(w));
    attribute(out, "height", number(h));
    if (corner) attribute(out, "rx", number(*corner));
    out += ' ';
    out += paint;
    out += "/>";
}

void circle(std::string& out, double cx, double cy, double r, std::string_view paint) {
    out += "<circle";
    attribute(out, "cx", number(cx));
    attribute(out, "cy", number(cy));
    attribute(out, "r", number(r));
    out += ' ';
    out += paint;
    out += "/>";
}

// font-weight appears only when the style has one. The font family is the same on every text
// element.
void text(std::string& out, double x, double y, const TextStyle& style, std::string_view content) {
    out += "<text";
    attribute(out, "x", number(x));
    attribute(out, "y", number(y));
    attribute(out, "font-family", kFontFamily);
    attribute(out, "font-size", number(style.size));
    if (style.weight) attribute(out, "font-weight", std::to_string(*style.weight));
    attribute(out, "text-anchor", anchor_name(style.anchor));
    attribute(out, "fill", style.fill);
    out += '>';
    out += escape_text(content);
    out += "</text>";
}

}  // namespace kavrin::forms::svg

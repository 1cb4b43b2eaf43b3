#include "scanner/escl_text.hpp"

#include "common/utf8.hpp"

namespace kavrin::scanner {

namespace {

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The scalar whose UTF-8 sequence is `bytes`, or U+FFFD (no space) when the
// bytes are not one well-formed, shortest sequence.
char32_t scalar_of(std::string_view bytes) {
    constexpr char32_t kReplacement = 0xFFFD;
    const auto lead = static_cast<unsigned char>(bytes.front());
    const std::size_t length = bytes.size();
    if (length == 1) return lead < 0x80 ? lead : kReplacement;
    const std::size_t expected = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (expected != length) return kReplacement;
    char32_t value = lead & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
    for (std::size_t i = 1; i < length; ++i) value = (value << 6) | (static_cast<unsigned char>(bytes[i]) & 0x3F);
    const char32_t shortest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    return value < shortest || value > 0x10FFFF ? kReplacement : value;
}

// Length of the UTF-8 sequence that starts at the front of `text`.
std::size_t front_length(std::string_view text) {
    std::size_t length = 1;
    while (length < text.size() && length < 4 && is_continuation(static_cast<unsigned char>(text[length]))) ++length;
    return length;
}

// Length of the UTF-8 sequence that ends at the back of `text`.
std::size_t back_length(std::string_view text) {
    std::size_t length = 1;
    while (length < text.size() && length < 4 &&
           is_continuation(static_cast<unsigned char>(text[text.size() - length])))
        ++length;
    return length;
}

struct Found {
    std::string_view text;
    std::size_t end = 0;  // just past the closing tag
};

std::optional<Found> find_element(std::string_view document, std::string_view tag, std::size_t from) {
    const std::string open = "<" + std::string(tag) + ">";
    const std::string close = "</" + std::string(tag) + ">";
    const auto start = document.find(open, from);
    if (start == std::string_view::npos) return std::nullopt;
    const auto content = start + open.size();
    const auto stop = document.find(close, content);
    if (stop == std::string_view::npos) return std::nullopt;
    return Found{trim_unicode_space(document.substr(content, stop - content)), stop + close.size()};
}

}  // namespace

std::string_view trim_unicode_space(std::string_view text) {
    while (!text.empty()) {
        const auto length = front_length(text);
        if (!is_unicode_white_space(scalar_of(text.substr(0, length)))) break;
        text.remove_prefix(length);
    }
    while (!text.empty()) {
        const auto length = back_length(text);
        if (!is_unicode_white_space(scalar_of(text.substr(text.size() - length)))) break;
        text.remove_suffix(length);
    }
    return text;
}

std::optional<std::string> xml_text(std::string_view document, std::string_view tag) {
    auto found = find_element(document, tag, 0);
    if (!found) return std::nullopt;
    return std::string(found->text);
}

std::vector<std::string> xml_texts(std::string_view document, std::string_view tag) {
    std::vector<std::string> texts;
    std::size_t from = 0;
    while (auto found = find_element(document, tag, from)) {
        texts.emplace_back(found->text);
        from = found->end;
    }
    return texts;
}

}  // namespace kavrin::scanner

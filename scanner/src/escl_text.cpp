/*
 * Finds element text in an XML document by plain string search, without parsing. An element
 * matches only as an exact "<tag>" with no attributes, and its text runs to the first close tag of
 * that name, trimmed of Unicode white space. xml_texts resumes each search just past the previous
 * close tag, so texts come in document order and none is taken twice.
 */
#include "scanner/escl_text.hpp"

#include "common/utf8.hpp"

namespace kavrin::scanner {

namespace {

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
    // Nested elements of the same tag end at the inner close tag, e.g. "<a><a>x</a></a>" gives
    // "<a>x".
    return Found{trim_unicode_white_space(document.substr(content, stop - content)), stop + close.size()};
}

}  // namespace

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

#pragma once
// eSCL documents read as XML. Devices differ in the prefixes they bind and even
// in which of the two eSCL namespaces they put an element, so elements are
// matched by their local name alone. The declared encoding is honoured (UTF-8
// and UTF-16 are what devices send); character references, the predefined
// entities and CDATA sections become text. Nothing is loaded from outside and
// no other entity is expanded: an entity of a document's own DTD contributes
// no text.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"

namespace kavrin::scanner {

// The most elements taken from one document: real capability documents hold a
// few hundred; beyond this a document is refused rather than held whole.
inline constexpr std::size_t kMaxXmlElements = 20'000;

struct XmlElement {
    std::string name;  // the local name, without a prefix
    // The element's own text (its text and CDATA children, not those of its
    // child elements), trimmed of Unicode white space at both ends.
    std::string text;
    std::vector<XmlElement> children;

    // The first child element of this name, or null.
    const XmlElement* child(std::string_view local_name) const;
    // The first element of this name below this one, in document order, or null.
    const XmlElement* find(std::string_view local_name) const;
    // Every element of this name below this one, in document order; the
    // elements below a found one are searched too.
    std::vector<const XmlElement*> find_all(std::string_view local_name) const;
    // The text of the first child of this name, or none.
    std::optional<std::string> child_text(std::string_view local_name) const;
    // The text of the first element of this name below this one, or none.
    std::optional<std::string> find_text(std::string_view local_name) const;
};

// The root element of a document, or the parser's reason ("XML okunamadı: …")
// when it is not well formed or holds more than kMaxXmlElements elements.
Result<XmlElement> parse_xml_document(std::span<const std::uint8_t> bytes);
Result<XmlElement> parse_xml_document(std::string_view text);

}  // namespace kavrin::scanner

/*
 * Parses XML with libxml2 into a tree of plain XmlElement values, and searches that tree by local
 * name. parse_xml_document reads the bytes with network access, entity substitution and printed
 * messages off. A failure becomes the kUnreadable message, with the parser's own reason appended
 * when it has one. The root element is then copied down into XmlElement, dropping namespace
 * prefixes and joining each element's text. The libxml2 document is freed when parse_xml_document
 * returns, so callers hold only the copied tree. child looks one level down; find and find_all
 * search depth-first in document order.
 */
#include "scanner/escl_xml.hpp"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <climits>
#include <memory>
#include <mutex>

#include "common/utf8.hpp"

namespace kavrin::scanner {

namespace {

// No network, no DTD loaded, no entity substituted (the predefined ones and
// character references are always decoded), CDATA merged into text, the
// parser's own size limits kept (no XML_PARSE_HUGE), and nothing printed.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOCDATA | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

constexpr std::string_view kUnreadable = "XML okunamadı";

// Deleters, so the context and the document are freed on every return path of parse_xml_document.
struct FreeDoc {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct FreeContext {
    void operator()(xmlParserCtxt* context) const { xmlFreeParserCtxt(context); }
};

// libxml2 sets up its global tables on first use; two threads doing it at
// once race, so the first use is made once.
void init_parser_once() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

// libxml2 strings are unsigned bytes; a null pointer reads as an empty view.
std::string_view as_view(const xmlChar* text) {
    return text == nullptr ? std::string_view() : std::string_view(reinterpret_cast<const char*>(text));
}

// False when the document holds more than kMaxXmlElements elements.
bool convert(const xmlNode* node, XmlElement& out, std::size_t& count) {
    // The count is shared across the whole recursion, so the limit applies to the total number of
    // elements, not to the children of one element; converting stops at the first element past it.
    if (++count > kMaxXmlElements) return false;
    // An element whose prefix is bound nowhere keeps it in its name.
    std::string_view name = as_view(node->name);
    // Keeps what follows the last colon, e.g. "pwg:Version" becomes "Version", so lookups by local
    // name work whether or not the prefix was bound.
    if (const auto colon = name.rfind(':'); colon != std::string_view::npos) name.remove_prefix(colon + 1);
    out.name = std::string(name);
    std::string text;
    for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
        switch (child->type) {
            case XML_ELEMENT_NODE: {
                XmlElement& element = out.children.emplace_back();
                if (!convert(child, element, count)) return false;
                break;
            }
            case XML_TEXT_NODE:
            case XML_CDATA_SECTION_NODE:
                // Text pieces split by child elements or comments are joined, e.g. "a<b/>c" gives
                // "ac" for the outer element.
                text += as_view(child->content);
                break;
            default:  // comments, processing instructions, references to a DTD's entities
                break;
        }
    }
    // Trimmed once, after all pieces are joined, so white space inside the joined text is kept.
    out.text = std::string(trim_unicode_white_space(text));
    return true;
}

// Pre-order: a match is added before its own descendants, and matches nested inside a match are
// collected too.
void collect(const XmlElement& element, std::string_view name, std::vector<const XmlElement*>& found) {
    for (const XmlElement& child : element.children) {
        if (child.name == name) found.push_back(&child);
        collect(child, name, found);
    }
}

}  // namespace

const XmlElement* XmlElement::child(std::string_view local_name) const {
    for (const XmlElement& element : children)
        if (element.name == local_name) return &element;
    return nullptr;
}

// Depth-first: returns the first match in document order at any depth, never this element itself.
const XmlElement* XmlElement::find(std::string_view local_name) const {
    for (const XmlElement& element : children) {
        if (element.name == local_name) return &element;
        if (const XmlElement* below = element.find(local_name)) return below;
    }
    return nullptr;
}

std::vector<const XmlElement*> XmlElement::find_all(std::string_view local_name) const {
    std::vector<const XmlElement*> found;
    collect(*this, local_name, found);
    return found;
}

std::optional<std::string> XmlElement::child_text(std::string_view local_name) const {
    const XmlElement* element = child(local_name);
    if (element == nullptr) return std::nullopt;
    return element->text;
}

std::optional<std::string> XmlElement::find_text(std::string_view local_name) const {
    const XmlElement* element = find(local_name);
    if (element == nullptr) return std::nullopt;
    return element->text;
}

Result<XmlElement> parse_xml_document(std::span<const std::uint8_t> bytes) {
    // libxml2 takes the length as an int, so longer input is refused before the cast.
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return Error(std::string(kUnreadable));
    init_parser_once();
    std::unique_ptr<xmlParserCtxt, FreeContext> context(xmlNewParserCtxt());
    if (!context) return Error(std::string(kUnreadable));
    std::unique_ptr<xmlDoc, FreeDoc> doc(xmlCtxtReadMemory(context.get(), reinterpret_cast<const char*>(bytes.data()),
                                                           static_cast<int>(bytes.size()), nullptr, nullptr,
                                                           kParseOptions));
    // Either a missing document or a flag saying the input was not well-formed counts as failure;
    // the reason is the context's last error message, trimmed.
    if (!doc || !context->wellFormed) {
        const auto reason = trim_unicode_white_space(context->lastError.message == nullptr
                                                         ? std::string_view()
                                                         : std::string_view(context->lastError.message));
        if (reason.empty()) return Error(std::string(kUnreadable));
        return Error(std::string(kUnreadable) + ": " + std::string(reason));
    }
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    // A document without a root element gets the plain message, without a reason.
    if (root == nullptr) return Error(std::string(kUnreadable));
    XmlElement element;
    std::size_t count = 0;
    if (!convert(root, element, count))
        return Error(std::string(kUnreadable) + ": " + std::to_string(kMaxXmlElements) + " öğeden fazla");
    return element;
}

// Reads the string's bytes in place as the input of the span overload.
Result<XmlElement> parse_xml_document(std::string_view text) {
    return parse_xml_document(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace kavrin::scanner

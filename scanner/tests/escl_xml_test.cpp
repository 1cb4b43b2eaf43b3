/*
 * Tests parse_xml_document, the namespace-aware parser for eSCL replies, through the texts helper,
 * which looks elements up by local name with find_all. The cases cover prefixes, entities, CDATA,
 * comments, declared encodings, malformed input, the element limit kMaxXmlElements and nested
 * entity expansion. An element's text is only its own character data, decoded and trimmed, and
 * excludes the text of its children.
 */
#include "scanner/escl_xml.hpp"

#include <gtest/gtest.h>

#include <string>

#include "escl_documents.hpp"

namespace kavrin::scanner {
namespace {

// The texts of every element of this local name, joined by "|"; "error" when
// the document is refused.
std::string texts(const Result<XmlElement>& document, std::string_view name) {
    // A refused document yields the word "error", so success and failure compare as a single
    // string.
    if (!document) return "error";
    std::string out;
    for (const XmlElement* element : document->find_all(name)) {
        if (!out.empty()) out += '|';
        out += element->text;
    }
    return out;
}

TEST(EsclXml, ElementsAreFoundByLocalNameWhateverTheirShape) {
    const std::string ns = R"( xmlns:scan="http://schemas.hp.com/imaging/escl/2011/05/03")";
    // Lookup ignores the prefix and the namespace, even for an unbound prefix, and whitespace
    // inside tags is allowed. Character references and the predefined entities are decoded, and
    // CDATA text is trimmed like plain text. Comments and processing instructions drop out, so the
    // pieces around them join. Entities declared in a DTD, internal or external, are replaced by
    // nothing, so "3&big;00" reads 300 and "&x;1" reads 1. Input declared as UTF-16 or ISO-8859-9
    // comes back as UTF-8.
    const struct {
        const char* what;
        std::string document;
        std::string expected;  // texts of every XResolution
    } cases[] = {
        {"attributes", "<scan:R" + ns + R"(><scan:XResolution scan:default="true">300</scan:XResolution></scan:R>)",
         "300"},
        {"white space inside the tags and around the text",
         "<scan:R" + ns + "><scan:XResolution \n>\n 300\t</scan:XResolution\n></scan:R>",
         "300"},
        {"another prefix", R"(<e:R xmlns:e="http://schemas.hp.com/imaging/escl/2011/05/03"><e:XResolution>150</e:XResolution></e:R>)",
         "150"},
        {"the default namespace", R"(<R xmlns="http://schemas.hp.com/imaging/escl/2011/05/03"><XResolution>600</XResolution></R>)",
         "600"},
        {"a prefix bound nowhere", "<scan:R><scan:XResolution>200</scan:XResolution></scan:R>", "200"},
        {"character references and predefined entities",
         "<scan:R" + ns + "><scan:XResolution>&#51;&#x30;0</scan:XResolution><scan:XResolution>&lt;1&gt;</scan:XResolution></scan:R>",
         "300|<1>"},
        {"CDATA", "<scan:R" + ns + "><scan:XResolution><![CDATA[ 75 ]]></scan:XResolution></scan:R>", "75"},
        {"comments and processing instructions",
         "<scan:R" + ns + "><scan:XResolution>3<!-- x -->00<?pi y?></scan:XResolution></scan:R>", "300"},
        {"nested: the element's own text only",
         "<scan:R" + ns + "><scan:XResolution>1<scan:XResolution>2</scan:XResolution></scan:XResolution></scan:R>",
         "1|2"},
        {"a DTD's own entity contributes nothing",
         R"(<?xml version="1.0"?><!DOCTYPE R [<!ENTITY big "999">]><R><XResolution>3&big;00</XResolution></R>)",
         "300"},
        {"an outside entity is never loaded",
         R"(<?xml version="1.0"?><!DOCTYPE R [<!ENTITY x SYSTEM "file:///etc/hostname">]><R><XResolution>&x;1</XResolution></R>)",
         "1"},
        {"UTF-16 declared", testing::as_utf16(R"(<?xml version="1.0" encoding="UTF-16"?><R><XResolution>300</XResolution></R>)"),
         "300"},
        {"ISO-8859-9 declared",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-9\"?><R><XResolution>\xDD" "300</XResolution></R>",
         "\xC4\xB0" "300"},
        {"not well formed", "<R><XResolution>300</R>", "error"},
        {"two roots", "<R/><R/>", "error"},
        {"empty", "", "error"},
        {"an HTML page", "<html><body>Not Found<br></body></html>", "error"},
    };
    // An unclosed element, two roots, empty input and an HTML page with an unclosed br all come
    // back as "error".
    for (const auto& c : cases) EXPECT_EQ(texts(parse_xml_document(c.document), "XResolution"), c.expected) << c.what;
}

TEST(EsclXml, ADocumentWithTooManyElementsIsRefused) {
    // document(n) builds n elements in all, the root plus n-1 empty X children, so exactly
    // kMaxXmlElements is accepted and one more is refused.
    const auto document = [](std::size_t elements) {
        std::string out = "<R>";
        for (std::size_t i = 1; i < elements; ++i) out += "<X/>";
        return out + "</R>";
    };
    EXPECT_TRUE(parse_xml_document(document(kMaxXmlElements)));
    const auto refused = parse_xml_document(document(kMaxXmlElements + 1));
    ASSERT_FALSE(refused);
    // The message states the limit as 20000.
    EXPECT_EQ(refused.error().message(), "XML okunamadı: 20000 öğeden fazla");
}

TEST(EsclXml, EntityExpansionIsBounded) {
    // Ten entities are chained, each one after a referencing the previous one ten times. Since a
    // holds 10 characters, b expands to 100 and j would expand to 10 to the 10th characters.
    std::string doc = R"(<?xml version="1.0"?><!DOCTYPE R [<!ENTITY a "aaaaaaaaaa">)";
    for (char c = 'b'; c <= 'j'; ++c) {
        doc += "<!ENTITY ";
        doc += c;
        doc += " \"";
        for (int i = 0; i < 10; ++i) doc += std::string("&") + static_cast<char>(c - 1) + ";";
        doc += "\">";
    }
    doc += "]><R><X>&j;</X></R>";
    const auto parsed = parse_xml_document(doc);  // either refused or read without the entity's text
    // The parser may refuse the document outright; if it accepts it, X must hold no text, just as
    // with any other DTD entity.
    if (parsed) {
        EXPECT_EQ(parsed->find_text("X"), std::optional<std::string>(""));
    }
}

}  // namespace
}  // namespace kavrin::scanner

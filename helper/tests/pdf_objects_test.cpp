/*
 * Builds small PDFs in memory with PdfWriter, parses them with qpdf and checks the object readers
 * against them. The readers cover inherited entries along Parent chains, image stream entries, a
 * page's image streams, Rotate and MediaBox, and the raw bytes of a stream. parse_page lays every
 * file out the same way: catalog 1, page tree 2, page 3 and extras from 4 on. Each case can
 * therefore name its objects by number.
 */
#include "pdf_objects.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "test_pdf.hpp"

namespace kavrin::pdf {
namespace {

using test::PdfWriter;

// An object after the catalog (1), the page tree (2) and the page (3): number 4, 5, ...
struct Extra {
    // When data is set, the entry is written as a stream with those bytes. Otherwise `object` is
    // written as a plain object.
    std::string object;  // the stream's dictionary entries when `data` is set
    std::optional<std::string> data;
};

// The buffer and the parsed document live in one heap object, and the pointer keeps them from
// moving apart. Members are destroyed in reverse order, so document is destroyed before the bytes
// it reads.
struct Parsed {
    std::string bytes;  // qpdf reads from this buffer
    QPDF document;
    // parse_page always puts the page at 3 0.
    PdfObjectId page{3, 0};
};

// Reserving three numbers before adding the extras puts the catalog, tree and page at 1 to 3, and
// the extras at 4 upward in the order given.
std::unique_ptr<Parsed> parse_page(const std::string& page_entries, const std::string& root_entries = "",
                                   const std::vector<Extra>& extras = {}) {
    PdfWriter pdf;
    const int catalog = pdf.reserve();
    const int tree = pdf.reserve();
    const int page = pdf.reserve();
    for (const Extra& extra : extras) {
        if (extra.data) {
            pdf.add_stream(extra.object, *extra.data);
        } else {
            pdf.add(extra.object);
        }
    }
    pdf.set(catalog, "<< /Type /Catalog /Pages 2 0 R >>");
    // Extra root entries go on the page tree, the page's default parent, so tests can place
    // inheritable keys there.
    pdf.set(tree, "<< /Type /Pages /Kids [3 0 R] /Count 1 " + root_entries + " >>");
    // A page that names its own /Parent gets no default one, so tests can point it at a number or
    // a loop.
    const bool own_parent = page_entries.find("/Parent") != std::string::npos;
    pdf.set(page, "<< /Type /Page " + std::string(own_parent ? "" : "/Parent 2 0 R ") + page_entries + " >>");
    auto parsed = std::make_unique<Parsed>();
    parsed->bytes = pdf.bytes(catalog);
    // Warnings are silenced because several cases hold objects of the wrong kind.
    parsed->document.setSuppressWarnings(true);
    parsed->document.processMemoryFile("test.pdf", parsed->bytes.data(), parsed->bytes.size());
    return parsed;
}

// Returns -1 for a value of another kind, so the tests can tell a wrong-kind value from an absent
// one (nullopt).
std::optional<long long> integer_of(const std::optional<QPDFObjectHandle>& value) {
    if (!value) return std::nullopt;
    QPDFObjectHandle handle = *value;
    if (!handle.isInteger()) return -1;
    return handle.getIntValue();
}

// A chain of `length` page-tree dictionaries (objects 4, 5, ...), each the
// Parent of the one before; the one at `key_at` (0 is the first) holds /Key 7.
std::unique_ptr<Parsed> parent_chain(int length, int key_at) {
    std::vector<Extra> extras;
    for (int i = 0; i < length; ++i) {
        std::string dict = "<< /Type /Pages ";
        if (i == key_at) dict += "/Key 7 ";
        // Object 4 + i points to 4 + i + 1 as its Parent; the last one has none, which ends the
        // chain.
        if (i + 1 < length) dict += "/Parent " + test::ref(4 + i + 1) + " ";
        extras.push_back({dict + ">>", std::nullopt});
    }
    return parse_page("/MediaBox [0 0 10 10]", "", extras);
}

// The walk starts at object 4. The key at index 31 is found and the key at index 32 is not, so 32
// dictionaries are searched, counting the start.
TEST(PdfObjects, InheritedEntryWalksParentsUpToThirtyTwoDictionaries) {
    const struct {
        std::string name;
        int length, key_at;
        std::optional<long long> value;
    } cases[] = {
        {"in the dictionary itself", 3, 0, 7},
        {"in the parent", 3, 1, 7},
        {"in the grandparent", 3, 2, 7},
        {"nowhere", 3, -1, std::nullopt},
        {"in the 32nd dictionary", 40, 31, 7},
        {"in the 33rd dictionary", 40, 32, std::nullopt},
    };
    for (const auto& c : cases) {
        auto parsed = parent_chain(c.length, c.key_at);
        EXPECT_EQ(integer_of(inherited_entry(parsed->document.getObject(4, 0), "/Key")), c.value) << c.name;
    }
}

// The page's own value shadows the root's. A Parent that is a number, direct or indirect, ends the
// walk before the root's /Key 2 is seen. A two-object Parent loop ends with no value.
TEST(PdfObjects, InheritedEntryResolvesValuesAndStopsAtNonDictionaries) {
    const struct {
        std::string name;
        std::string page_entries, root_entries;
        std::vector<Extra> extras;
        std::optional<long long> value;
    } cases[] = {
        {"indirect value", "/Key 4 0 R", "", {{"42", std::nullopt}}, 42},
        {"indirect value on the parent", "", "/Key 4 0 R", {{"42", std::nullopt}}, 42},
        {"the page's own value wins", "/Key 1", "/Key 2", {}, 1},
        {"parent is a number", "/Parent 5", "/Key 2", {}, std::nullopt},
        {"parent is an indirect number", "/Parent 4 0 R", "/Key 2", {{"9", std::nullopt}}, std::nullopt},
        {"parent chain loops without the key", "/Parent 4 0 R", "",
         {{"<< /Parent 5 0 R >>", std::nullopt}, {"<< /Parent 4 0 R >>", std::nullopt}}, std::nullopt},
    };
    for (const auto& c : cases) {
        auto parsed = parse_page(c.page_entries, c.root_entries, c.extras);
        EXPECT_EQ(integer_of(inherited_entry(parsed->document.getObject(3, 0), "/Key")), c.value) << c.name;
    }
}

// Object 4 is the integer 42, not a dictionary.
TEST(PdfObjects, InheritedEntryOfANonDictionaryIsNone) {
    auto parsed = parse_page("", "", {{"42", std::nullopt}});
    EXPECT_FALSE(inherited_entry(parsed->document.getObject(4, 0), "/Key").has_value());
}

// With every entry absent, the expected defaults are: no filters, no colour space, width and
// height 0, depth 8 and no mask. References are resolved for filters, colour spaces, sizes and
// depth. A real width counts as 0, and filter arrays keep only their names, in order. /ImageMask
// counts only as a direct true.
TEST(PdfObjects, EmbeddedImageTakesEachEntryByItsRule) {
    // Objects 4 to 8 are there to be referred to by the image stream, object 9.
    const std::vector<Extra> referred = {
        {"/DCTDecode", std::nullopt}, {"2480", std::nullopt}, {"true", std::nullopt},
        {"/DeviceGray", std::nullopt}, {"[/ICCBased 4 0 R]", std::nullopt},
    };
    const struct {
        std::string name;
        std::string entries;
        std::vector<std::string> filters;
        std::optional<std::string> color_space;
        std::int64_t width, height, bits;
        bool mask;
    } cases[] = {
        {"all absent", "", {}, std::nullopt, 0, 0, 8, false},
        {"a plain scan", "/Filter /DCTDecode /ColorSpace /DeviceRGB /Width 2480 /Height 3508 /BitsPerComponent 8",
         {"DCTDecode"}, "DeviceRGB", 2480, 3508, 8, false},
        {"filter array in order", "/Filter [/FlateDecode /DCTDecode]", {"FlateDecode", "DCTDecode"}, std::nullopt, 0, 0, 8, false},
        {"filter array skips what is no name", "/Filter [/FlateDecode 4 0 R (x) 5]", {"FlateDecode"}, std::nullopt, 0, 0, 8, false},
        {"indirect filter is resolved", "/Filter 4 0 R", {"DCTDecode"}, std::nullopt, 0, 0, 8, false},
        {"filter of another kind", "/Filter 5", {}, std::nullopt, 0, 0, 8, false},
        {"colour space array names its family", "/ColorSpace [/ICCBased 4 0 R]", {}, "ICCBased", 0, 0, 8, false},
        {"indirect colour space is resolved", "/ColorSpace 7 0 R", {}, "DeviceGray", 0, 0, 8, false},
        {"indirect colour space array", "/ColorSpace 8 0 R", {}, "ICCBased", 0, 0, 8, false},
        {"colour space array with an indirect family", "/ColorSpace [4 0 R]", {}, std::nullopt, 0, 0, 8, false},
        {"empty colour space array", "/ColorSpace []", {}, std::nullopt, 0, 0, 8, false},
        {"indirect width", "/Width 5 0 R /Height 5 0 R", {}, std::nullopt, 2480, 2480, 8, false},
        {"real width", "/Width 10.5 /Height 7", {}, std::nullopt, 0, 7, 8, false},
        {"1 bit", "/BitsPerComponent 1", {}, std::nullopt, 0, 0, 1, false},
        {"real depth", "/BitsPerComponent 8.0", {}, std::nullopt, 0, 0, 8, false},
        {"indirect depth", "/BitsPerComponent 5 0 R", {}, std::nullopt, 0, 0, 2480, false},
        {"image mask", "/ImageMask true", {}, std::nullopt, 0, 0, 8, true},
        {"image mask false", "/ImageMask false", {}, std::nullopt, 0, 0, 8, false},
        {"indirect image mask is not followed", "/ImageMask 6 0 R", {}, std::nullopt, 0, 0, 8, false},
        {"image mask of another kind", "/ImageMask 1", {}, std::nullopt, 0, 0, 8, false},
    };
    for (const auto& c : cases) {
        // Each case appends its image stream after the five shared objects, so the stream is
        // object 9.
        std::vector<Extra> extras = referred;
        extras.push_back({"/Type /XObject /Subtype /Image " + c.entries, std::string("data")});
        auto parsed = parse_page("", "", extras);
        const EmbeddedImage image = read_embedded_image(parsed->document.getObject(9, 0));
        EXPECT_EQ(image.filters, c.filters) << c.name;
        EXPECT_EQ(image.color_space, c.color_space) << c.name;
        EXPECT_EQ(image.width, c.width) << c.name;
        EXPECT_EQ(image.height, c.height) << c.name;
        EXPECT_EQ(image.bits_per_component, c.bits) << c.name;
        EXPECT_EQ(image.image_mask, c.mask) << c.name;
        // The id is the stream's object number and generation.
        EXPECT_EQ(image.id, (PdfObjectId{9, 0})) << c.name;
    }
}

// Only streams with a direct /Subtype of /Image count. Forms, dictionaries, streams without a
// Subtype and streams whose Subtype is a reference are skipped. Resources and their XObject
// dictionary may be inherited or indirect. Anything other than a dictionary at either level yields
// no images.
TEST(PdfObjects, PageImagesAreTheImageStreamsOfTheResources) {
    // Object 4 is an image, 5 a form, 6 a dictionary, 7 the name /Image,
    // 8 a stream whose Subtype is given indirectly, 9 a resource dictionary,
    // 10 an XObject dictionary, 11 a stream without Subtype, 12 another image.
    const std::vector<Extra> objects = {
        {"/Type /XObject /Subtype /Image /Width 8 /Height 8 /BitsPerComponent 1", std::string(8, '\0')},
        {"/Type /XObject /Subtype /Form /BBox [0 0 1 1]", std::string()},
        {"<< /Subtype /Image >>", std::nullopt},
        {"/Image", std::nullopt},
        {"/Subtype 7 0 R /Width 8", std::string("x")},
        {"<< /XObject << /Im0 4 0 R >> >>", std::nullopt},
        {"<< /Im0 4 0 R /Im1 12 0 R >>", std::nullopt},
        {"/Width 8", std::string("x")},
        {"/Type /XObject /Subtype /Image /Width 9 /Height 9", std::string("x")},
    };
    const struct {
        std::string name;
        std::string page_entries, root_entries;
        std::vector<std::uint32_t> images;  // object numbers found
    } cases[] = {
        {"one image", "/Resources << /XObject << /Im0 4 0 R >> >>", "", {4}},
        {"two images", "/Resources << /XObject << /Im0 4 0 R /Im1 12 0 R >> >>", "", {4, 12}},
        {"a form is skipped", "/Resources << /XObject << /Fm0 5 0 R /Im0 4 0 R >> >>", "", {4}},
        {"a dictionary is skipped", "/Resources << /XObject << /X 6 0 R >> >>", "", {}},
        {"a direct dictionary is skipped", "/Resources << /XObject << /X << /Subtype /Image >> >> >>", "", {}},
        {"an indirect Subtype is not followed", "/Resources << /XObject << /X 8 0 R >> >>", "", {}},
        {"a stream without Subtype is skipped", "/Resources << /XObject << /X 11 0 R >> >>", "", {}},
        {"resources inherited from the root", "", "/Resources << /XObject << /Im0 4 0 R >> >>", {4}},
        {"indirect resources", "/Resources 9 0 R", "", {4}},
        {"indirect XObject dictionary", "/Resources << /XObject 10 0 R >>", "", {4, 12}},
        {"no resources", "", "", {}},
        {"resources of another kind", "/Resources [4 0 R]", "", {}},
        {"XObject of another kind", "/Resources << /XObject [4 0 R] >>", "", {}},
    };
    for (const auto& c : cases) {
        auto parsed = parse_page(c.page_entries, c.root_entries, objects);
        std::vector<std::uint32_t> found;
        for (const EmbeddedImage& image : collect_page_images(parsed->document, parsed->page)) {
            found.push_back(image.id.number);
        }
        EXPECT_EQ(found, c.images) << c.name;
    }
}

// Object 4 is a number and object 99 does not exist. Both give an empty image list and a frame
// marked unreadable.
TEST(PdfObjects, PageOfANonDictionaryHasNoImagesAndNoFrame) {
    auto parsed = parse_page("", "", {{"42", std::nullopt}});
    EXPECT_TRUE(collect_page_images(parsed->document, {4, 0}).empty());
    EXPECT_FALSE(read_page_frame(parsed->document, {4, 0}).readable);
    EXPECT_FALSE(read_page_frame(parsed->document, {99, 0}).readable);
}

// Objects 4 to 6 are 612, the array [0 0 612 792] and 90. MediaBox and Rotate are inherited from
// the tree and resolved through references. Box elements that are not numbers are dropped, and a
// MediaBox that is not an array counts as absent.
TEST(PdfObjects, PageFrameReadsRotateAndTheNumbersOfMediaBox) {
    const std::vector<Extra> objects = {{"612", std::nullopt}, {"[0 0 612 792]", std::nullopt}, {"90", std::nullopt}};
    using Box = std::optional<std::vector<float>>;
    const struct {
        std::string name;
        std::string page_entries, root_entries;
        std::optional<std::int64_t> rotate;
        Box box;
    } cases[] = {
        {"A4", "/MediaBox [0 0 595.276 841.89]", "", std::nullopt, std::vector<float>{0, 0, 595.276f, 841.89f}},
        {"MediaBox on the root only", "", "/MediaBox [0 0 612 792]", std::nullopt, std::vector<float>{0, 0, 612, 792}},
        {"indirect MediaBox", "/MediaBox 5 0 R", "", std::nullopt, std::vector<float>{0, 0, 612, 792}},
        {"indirect element", "/MediaBox [0 0 4 0 R 792]", "", std::nullopt, std::vector<float>{0, 0, 612, 792}},
        {"non-numbers are skipped", "/MediaBox [0 /x 0 (s) 612 true 792]", "", std::nullopt,
         std::vector<float>{0, 0, 612, 792}},
        {"reals in every PDF spelling", "/MediaBox [+12.5 -.5 5. 0.0]", "", std::nullopt,
         std::vector<float>{12.5f, -0.5f, 5.0f, 0.0f}},
        {"MediaBox of another kind", "/MediaBox /Letter", "", std::nullopt, std::nullopt},
        {"no MediaBox", "", "", std::nullopt, std::nullopt},
        {"Rotate 90", "/Rotate 90", "", 90, std::nullopt},
        {"Rotate -90", "/Rotate -90", "", -90, std::nullopt},
        {"Rotate on the root", "", "/Rotate 270", 270, std::nullopt},
        {"indirect Rotate", "/Rotate 6 0 R", "", 90, std::nullopt},
        {"real Rotate counts as none", "/Rotate 90.0", "", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        auto parsed = parse_page(c.page_entries, c.root_entries, objects);
        const PageFrame frame = read_page_frame(parsed->document, parsed->page);
        // Every page here is a dictionary, so the frame is readable even with no entries.
        EXPECT_TRUE(frame.readable) << c.name;
        EXPECT_EQ(frame.rotate, c.rotate) << c.name;
        EXPECT_EQ(frame.media_box, c.box) << c.name;
    }
}

// The stored bytes come back as written, not inflated, although the stream declares FlateDecode. A
// dictionary that is not a stream gives nullopt, and so does a missing object.
TEST(PdfObjects, RawStreamBytesAreTheStoredBytes) {
    // The explicit length of 19 keeps the embedded NUL and the byte after it in the string.
    const std::string stored = std::string("not really flate\0\xff", 19);
    auto parsed = parse_page("", "", {{"/Filter /FlateDecode", stored}, {"<< /A 1 >>", std::nullopt}});
    EXPECT_EQ(raw_stream_bytes(parsed->document, {4, 0}), stored);
    EXPECT_EQ(raw_stream_bytes(parsed->document, {5, 0}), std::nullopt);
    EXPECT_EQ(raw_stream_bytes(parsed->document, {77, 0}), std::nullopt);
}

}  // namespace
}  // namespace kavrin::pdf

// Values are resolved where the PDF allows indirect references; a few
// entries (Subtype, ImageMask, array elements of Filter and ColorSpace) are
// accepted only when given directly, as writers of scan PDFs do. qpdf names
// keep their slash; EmbeddedImage stores them without it.

#include "pdf/pdf_objects.hpp"

#include <charconv>
#include <limits>
#include <memory>
#include <system_error>

#include <qpdf/Buffer.hh>

namespace kavrin::pdf {

namespace {

// getName includes the leading slash, so dropping the first character gives the stored form, e.g.
// "/DCTDecode" becomes "DCTDecode".
std::string bare_name(QPDFObjectHandle name) { return name.getName().substr(1); }

// A direct name (an indirect reference is not followed).
bool is_direct_name(QPDFObjectHandle value) { return !value.isIndirect() && value.isName(); }

// A single name gives one filter; in an array, elements that are indirect or not names are dropped
// silently, so a damaged array can yield fewer filters than it lists, and any other value yields
// none.
std::vector<std::string> read_filters(QPDFObjectHandle value) {
    std::vector<std::string> filters;
    if (value.isName()) {
        filters.push_back(bare_name(value));
    } else if (value.isArray()) {
        for (QPDFObjectHandle item : value.getArrayAsVector()) {
            if (is_direct_name(item)) filters.push_back(bare_name(item));
        }
    }
    return filters;
}

// For an array colour space such as [/ICCBased ...] the family name at index 0 is returned; an
// empty array or a first element that is not a direct name gives no colour space.
std::optional<std::string> read_color_space(QPDFObjectHandle value) {
    if (value.isName()) return bare_name(value);
    if (value.isArray() && value.getArrayNItems() > 0) {
        QPDFObjectHandle family = value.getArrayItem(0);
        if (is_direct_name(family)) return bare_name(family);
    }
    return std::nullopt;
}

// Only a true integer counts, so a real Width such as 100.0 falls back to 0 and later fails the
// image-size test.
std::int64_t integer_or(QPDFObjectHandle value, std::int64_t fallback) {
    return value.isInteger() ? static_cast<std::int64_t>(value.getIntValue()) : fallback;
}

// A PDF real straight to f32, so that it is rounded once. PDF allows a
// leading plus sign, which from_chars does not.
float real_as_f32(QPDFObjectHandle value) {
    const std::string text = value.getRealValue();
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // from_chars rejects a leading plus, so it is skipped: "+1.5" parses as 1.5.
    if (first != last && *first == '+') ++first;
    float result = 0.0f;
    const auto [end, error] = std::from_chars(first, last, result);
    if (error == std::errc() && end == last) return result;
    // When the text does not parse in full, qpdf's numeric value is narrowed to float instead.
    return static_cast<float>(value.getNumericValue());
}

// Elements that are neither integer nor real are skipped rather than rejected, so the count can
// fall below four; check_embedded_jpeg then refuses a box that is not exactly four numbers.
std::optional<std::vector<float>> read_media_box(QPDFObjectHandle page) {
    std::optional<QPDFObjectHandle> box = inherited_entry(page, "/MediaBox");
    if (!box || !box->isArray()) return std::nullopt;
    std::vector<float> numbers;
    for (QPDFObjectHandle item : box->getArrayAsVector()) {
        if (item.isInteger()) {
            numbers.push_back(static_cast<float>(item.getIntValue()));
        } else if (item.isReal()) {
            numbers.push_back(real_as_f32(item));
        }
    }
    return numbers;
}

}  // namespace

// Walks up the Parent chain for inheritable entries such as MediaBox, Resources and Rotate,
// through at most kMaxInheritanceDepth dictionaries, so a Parent cycle ends; an explicit null
// counts as absent and stops the search instead of looking higher, and any qpdf exception also
// gives nothing.
std::optional<QPDFObjectHandle> inherited_entry(QPDFObjectHandle dictionary, const std::string& key) {
    try {
        QPDFObjectHandle node = dictionary;
        for (int examined = 0; examined < kMaxInheritanceDepth; ++examined) {
            if (!node.isDictionary()) return std::nullopt;
            if (node.hasKey(key)) {
                QPDFObjectHandle value = node.getKey(key);
                if (value.isNull()) return std::nullopt;
                return value;
            }
            node = node.getKey("/Parent");
        }
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

QPDFObjectHandle object_at(QPDF& document, PdfObjectId id) {
    return document.getObject(static_cast<int>(id.number), static_cast<int>(id.generation));
}

EmbeddedImage read_embedded_image(QPDFObjectHandle stream) {
    EmbeddedImage image;
    const QPDFObjGen id = stream.getObjGen();
    // The object number and generation are narrowed to 32 and 16 bits to fit PdfObjectId.
    image.id = {static_cast<std::uint32_t>(id.getObj()), static_cast<std::uint16_t>(id.getGen())};
    QPDFObjectHandle dict = stream.getDict();
    image.filters = read_filters(dict.getKey("/Filter"));
    image.color_space = read_color_space(dict.getKey("/ColorSpace"));
    image.width = integer_or(dict.getKey("/Width"), 0);
    image.height = integer_or(dict.getKey("/Height"), 0);
    image.bits_per_component = integer_or(dict.getKey("/BitsPerComponent"), 8);
    QPDFObjectHandle mask = dict.getKey("/ImageMask");
    // An indirect ImageMask is ignored and counts as false.
    image.image_mask = !mask.isIndirect() && mask.isBool() && mask.getBoolValue();
    return image;
}

std::vector<EmbeddedImage> collect_page_images(QPDF& document, PdfObjectId page) {
    std::vector<EmbeddedImage> images;
    try {
        QPDFObjectHandle page_dict = object_at(document, page);
        if (!page_dict.isDictionary()) return images;
        std::optional<QPDFObjectHandle> resources = inherited_entry(page_dict, "/Resources");
        if (!resources || !resources->isDictionary()) return images;
        QPDFObjectHandle xobjects = resources->getKey("/XObject");
        if (!xobjects.isDictionary()) return images;
        for (auto& [name, value] : xobjects.getDictAsMap()) {
            try {
                // Only indirect streams are taken, since the image's object id is what later
                // fetches its bytes.
                if (!value.isIndirect() || !value.isStream()) continue;
                QPDFObjectHandle subtype = value.getDict().getKey("/Subtype");
                if (subtype.isIndirect() || !subtype.isNameAndEquals("/Image")) continue;
                images.push_back(read_embedded_image(value));
            } catch (const std::exception&) {
                // A damaged entry is skipped; the others still count.
            }
        }
    } catch (const std::exception&) {
        // A failure outside a single entry gives no images at all rather than a partial list.
        images.clear();
    }
    return images;
}

PageFrame read_page_frame(QPDF& document, PdfObjectId page) {
    try {
        QPDFObjectHandle page_dict = object_at(document, page);
        // An unreadable page leaves readable false, which check_embedded_jpeg reports as
        // PageUnreadable.
        if (!page_dict.isDictionary()) return {};
        PageFrame frame;
        frame.readable = true;
        std::optional<QPDFObjectHandle> rotate = inherited_entry(page_dict, "/Rotate");
        if (rotate && rotate->isInteger()) frame.rotate = static_cast<std::int64_t>(rotate->getIntValue());
        frame.media_box = read_media_box(page_dict);
        return frame;
    } catch (const std::exception&) {
        return {};
    }
}

std::optional<std::string> raw_stream_bytes(QPDF& document, PdfObjectId id) {
    try {
        QPDFObjectHandle stream = object_at(document, id);
        if (!stream.isStream()) return std::nullopt;
        const std::shared_ptr<Buffer> data = stream.getRawStreamData();
        // An empty stream gives an empty string, distinct from nullopt for a missing or unreadable
        // object; the bytes are not decoded, so a DCTDecode image yields its JPEG data.
        if (!data || data->getSize() == 0) return std::string();
        return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace kavrin::pdf

// Values are resolved where the PDF allows indirect references; a few
// entries (Subtype, ImageMask, array elements of Filter and ColorSpace) are
// accepted only when given directly, as writers of scan PDFs do. qpdf names
// keep their slash; EmbeddedImage stores them without it.

#include "pdf_objects.hpp"

#include <charconv>
#include <limits>
#include <memory>
#include <system_error>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

namespace kavrin::pdf {

namespace {

// qpdf gives names with their slash, so "/DCTDecode" becomes "DCTDecode".
std::string bare_name(QPDFObjectHandle name) { return name.getName().substr(1); }

// A direct name (an indirect reference is not followed).
bool is_direct_name(QPDFObjectHandle value) { return !value.isIndirect() && value.isName(); }

// A name gives one filter, and an array gives its direct names only, so [/FlateDecode 5 0 R]
// yields just FlateDecode. Anything else, including an absent key, gives no filters.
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

// A name is the space itself; an array is named by its first item, so [/ICCBased 7 0 R] gives
// "ICCBased". An indirect first item or an empty array gives none.
std::optional<std::string> read_color_space(QPDFObjectHandle value) {
    if (value.isName()) return bare_name(value);
    if (value.isArray() && value.getArrayNItems() > 0) {
        QPDFObjectHandle family = value.getArrayItem(0);
        if (is_direct_name(family)) return bare_name(family);
    }
    return std::nullopt;
}

// A real is not truncated: 8.0 gives the fallback, like an absent key.
std::int64_t integer_or(QPDFObjectHandle value, std::int64_t fallback) {
    return value.isInteger() ? static_cast<std::int64_t>(value.getIntValue()) : fallback;
}

// A PDF real straight to f32, so that it is rounded once. PDF allows a
// leading plus sign, which from_chars does not.
float real_as_f32(QPDFObjectHandle value) {
    const std::string text = value.getRealValue();
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+') ++first;
    float result = 0.0f;
    const auto [end, error] = std::from_chars(first, last, result);
    // Text that from_chars rejects, or whose value lies outside f32, goes through qpdf's double
    // instead and is then rounded to f32.
    if (error == std::errc() && end == last) return result;
    return static_cast<float>(value.getNumericValue());
}

// Follows the current transformation matrix through the page's content and
// notes it at every Do of one image; stops at the second.
class PlacementFinder : public QPDFObjectHandle::ParserCallbacks {
public:
    // The name is compared with the Do operand as qpdf gives it, so it must keep its slash, as the
    // XObject dictionary's keys do.
    explicit PlacementFinder(std::string name) : name_(std::move(name)) {}

    // Operands gather until the next operator, which takes them all, so each operator sees exactly
    // the ones written since the previous operator.
    void handleObject(QPDFObjectHandle object) override {
        if (!object.isOperator()) {
            operands_.push_back(object);
            return;
        }
        const std::string op = object.getOperatorValue();
        if (op == "q") {
            // The stack is bounded by the content's length, which the helper's memory limit bounds.
            saved_.push_back(current_);
        } else if (op == "Q") {
            // A Q without a matching q leaves the matrix as it is.
            if (!saved_.empty()) {
                current_ = saved_.back();
                saved_.pop_back();
            }
        } else if (op == "cm") {
            concatenate();
        } else if (op == "Do" && operands_.size() == 1 && operands_[0].isName() &&
                   operands_[0].getName() == name_) {
            ++draws_;
            // Placement records the matrix at the latest draw; a second draw stops parsing, and
            // placement() then gives none.
            placement_ = current_;
            if (draws_ > 1) terminateParsing();
        }
        operands_.clear();
    }

    void handleEOF() override {}

    std::optional<ImagePlacement> placement() const {
        // No draw, or more than one, gives none, so an image drawn twice is never taken as the
        // page.
        if (draws_ != 1) return std::nullopt;
        return placement_;
    }

private:
    // cm: the new matrix is the operands' times the current one.
    void concatenate() {
        // A cm with the wrong operand count or a non-number operand is ignored, and the matrix
        // stays.
        if (operands_.size() != 6) return;
        float m[6];
        for (std::size_t i = 0; i < 6; ++i) {
            if (!operands_[i].isNumber()) return;
            m[i] = static_cast<float>(operands_[i].getNumericValue());
        }
        const ImagePlacement c = current_;
        // From the identity, "612 0 0 792 0 0 cm" gives a=612, d=792 and e=f=0: the image fills a
        // [0 0 612 792] page.
        current_.a = m[0] * c.a + m[1] * c.c;
        current_.b = m[0] * c.b + m[1] * c.d;
        current_.c = m[2] * c.a + m[3] * c.c;
        current_.d = m[2] * c.b + m[3] * c.d;
        current_.e = m[4] * c.a + m[5] * c.c + c.e;
        current_.f = m[4] * c.b + m[5] * c.d + c.f;
    }

    std::string name_;
    std::vector<QPDFObjectHandle> operands_;
    ImagePlacement current_;
    std::vector<ImagePlacement> saved_;
    ImagePlacement placement_;
    int draws_ = 0;
};

}  // namespace

// Integer and real items are kept and anything else is skipped, so the vector may hold fewer than
// four numbers; an empty array gives an empty vector, not none.
std::optional<std::vector<float>> read_page_box(QPDFObjectHandle page, const std::string& key) {
    std::optional<QPDFObjectHandle> box = inherited_entry(page, key);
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

namespace {

std::optional<std::vector<float>> read_media_box(QPDFObjectHandle page) { return read_page_box(page, "/MediaBox"); }

}  // namespace

// The walk stops after kMaxInheritanceDepth nodes, so a Parent loop ends. An explicit null counts
// as absent and is not looked for higher up; any qpdf exception gives none.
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
            // A node without Parent gives qpdf's null here, which the next isDictionary test turns
            // into none.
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
    // The generation is narrowed to 16 bits to fit PdfObjectId.
    image.id = {static_cast<std::uint32_t>(id.getObj()), static_cast<std::uint16_t>(id.getGen())};
    QPDFObjectHandle dict = stream.getDict();
    image.filters = read_filters(dict.getKey("/Filter"));
    image.color_space = read_color_space(dict.getKey("/ColorSpace"));
    image.width = integer_or(dict.getKey("/Width"), 0);
    image.height = integer_or(dict.getKey("/Height"), 0);
    // An absent BitsPerComponent counts as 8.
    image.bits_per_component = integer_or(dict.getKey("/BitsPerComponent"), 8);
    QPDFObjectHandle mask = dict.getKey("/ImageMask");
    // Only a direct true sets it; an indirect ImageMask counts as false.
    image.image_mask = !mask.isIndirect() && mask.isBool() && mask.getBoolValue();
    // Either key's presence alone marks the image, whatever its value.
    image.masked = dict.hasKey("/SMask") || dict.hasKey("/Mask");
    return image;
}

// Only indirect streams with a direct /Image Subtype are counted, so form XObjects never enter the
// image count.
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
                if (!value.isIndirect() || !value.isStream()) continue;
                QPDFObjectHandle subtype = value.getDict().getKey("/Subtype");
                if (subtype.isIndirect() || !subtype.isNameAndEquals("/Image")) continue;
                images.push_back(read_embedded_image(value));
                // The key keeps its slash, as PlacementFinder needs it.
                images.back().name = name;
            } catch (const std::exception&) {
                // A damaged entry is skipped; the others still count.
            }
        }
    } catch (const std::exception&) {
        // A failure outside one entry drops every image rather than leave a partial list whose
        // count could pass the one-image test.
        images.clear();
    }
    return images;
}

// A missing or damaged page gives the default frame, with readable false.
PageFrame read_page_frame(QPDF& document, PdfObjectId page) {
    try {
        QPDFObjectHandle page_dict = object_at(document, page);
        if (!page_dict.isDictionary()) return {};
        PageFrame frame;
        frame.readable = true;
        std::optional<QPDFObjectHandle> rotate = inherited_entry(page_dict, "/Rotate");
        // A non-integer Rotate leaves rotate empty, which check_embedded_jpeg takes as unturned.
        if (rotate && rotate->isInteger()) frame.rotate = static_cast<std::int64_t>(rotate->getIntValue());
        frame.media_box = read_media_box(page_dict);
        return frame;
    } catch (const std::exception&) {
        return {};
    }
}

// All of the page's content is parsed for Do operators naming this image; any qpdf exception gives
// none.
std::optional<ImagePlacement> read_image_placement(QPDF& document, PdfObjectId page, const std::string& name) {
    try {
        QPDFObjectHandle page_dict = object_at(document, page);
        if (!page_dict.isDictionary()) return std::nullopt;
        PlacementFinder finder(name);
        QPDFPageObjectHelper(page_dict).parseContents(&finder);
        return finder.placement();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The raw data is the stream's bytes with no filter applied, so for a DCTDecode image they are the
// JPEG as stored. An empty stream gives an empty string, which differs from the none of a failure.
std::optional<std::string> raw_stream_bytes(QPDF& document, PdfObjectId id) {
    try {
        QPDFObjectHandle stream = object_at(document, id);
        if (!stream.isStream()) return std::nullopt;
        const std::shared_ptr<Buffer> data = stream.getRawStreamData();
        if (!data || data->getSize() == 0) return std::string();
        return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace kavrin::pdf

#pragma once
// Lookups in the parsed document (qpdf): inheritable page attributes, the
// images a page draws from, the page's frame and the raw bytes of a stream.
// Every lookup that fails, including a qpdf exception on a damaged object,
// answers "nothing" rather than an error: the caller then renders the page.

#include <optional>
#include <string>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "embedded_jpeg.hpp"

namespace kavrin::pdf {

// Page-tree nodes examined by inherited_entry, the page itself included:
// bounds the walk on a Parent chain that loops.
constexpr int kMaxInheritanceDepth = 32;

// The value of `key` (with its slash, e.g. "/MediaBox") in `dictionary` or,
// when absent, in the nearest Parent that has it; resolved. None when no
// dictionary of the chain holds it within kMaxInheritanceDepth.
std::optional<QPDFObjectHandle> inherited_entry(QPDFObjectHandle dictionary, const std::string& key);

// The object with this id, or a null object.
QPDFObjectHandle object_at(QPDF& document, PdfObjectId id);

// The image XObjects of the page's resources, each read by read_embedded_image.
std::vector<EmbeddedImage> collect_page_images(QPDF& document, PdfObjectId page);

// The EmbeddedImage of an image stream, from its dictionary.
EmbeddedImage read_embedded_image(QPDFObjectHandle stream);

// Rotate and MediaBox of the page, both inherited.
PageFrame read_page_frame(QPDF& document, PdfObjectId page);

// The numbers of the page's inherited `key` box ("/MediaBox", "/CropBox"),
// when it is an array.
std::optional<std::vector<float>> read_page_box(QPDFObjectHandle page, const std::string& key);

// Where the page's own content draws the image named `name` (with its
// slash): the matrix in force at its one Do. None when the content draws it
// more or less than once, draws it through a form, or does not parse.
std::optional<ImagePlacement> read_image_placement(QPDF& document, PdfObjectId page, const std::string& name);

// The data of a stream exactly as stored in the file (filters not applied),
// or none when `id` names no stream or the data cannot be read.
std::optional<std::string> raw_stream_bytes(QPDF& document, PdfObjectId id);

}  // namespace kavrin::pdf

#pragma once
// Whether a PDF page is one embedded JPEG scan that can be taken as the page
// image unchanged, decided from facts already read out of the file. Taking
// the scan's own bytes avoids rendering and a second lossy encoding; a page
// whose picture is not exactly those bytes (a mask over them, a scan drawn
// over part of the page) is drawn instead, so that it is stored as it looks.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kavrin::pdf {

// An indirect object of the parsed document.
struct PdfObjectId {
    std::uint32_t number = 0;
    std::uint16_t generation = 0;

    bool operator==(const PdfObjectId&) const = default;
};

// One image XObject of a page, as its stream dictionary describes it.
struct EmbeddedImage {
    std::vector<std::string> filters;       // filter names without the leading slash
    std::optional<std::string> color_space;  // the colour space's name (or its family's)
    PdfObjectId id;                          // the image stream
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t bits_per_component = 8;
    bool image_mask = false;
    bool masked = false;  // a soft mask (SMask) or a mask (Mask) shows the image only in part
    std::string name;     // its name in the page's resources, with the slash
};

// The transformation in force where the page's content draws an image (the
// current matrix a b c d e f): the unit square of the image goes to
// (e, f) + (a, b) x + (c, d) y in user space.
struct ImagePlacement {
    float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

// What the page dictionary says about the page's frame.
struct PageFrame {
    bool readable = false;                        // the page dictionary could be read
    std::optional<std::int64_t> rotate;           // Rotate, when it is an integer
    std::optional<std::vector<float>> media_box;  // the numbers of MediaBox, when it is an array
    // Where the page's content draws its one image: none unless the content
    // itself draws it exactly once.
    std::optional<ImagePlacement> placement;
};

// The first test that keeps the embedded JPEG from being taken, in the order
// the tests run, or Taken when all pass.
enum class JpegCheck {
    Taken,
    ImageCount,     // not exactly one image
    Filter,         // not exactly the one filter DCTDecode
    SampleDepth,    // not 8 bits per component, or an image mask
    Masked,         // a soft mask or a mask goes with the image
    ColorSpace,     // neither absent, DeviceRGB nor DeviceGray
    PageUnreadable, // the page dictionary could not be read again
    Rotated,        // the page is turned
    MediaBox,       // no MediaBox array of exactly four numbers
    EmptyMediaBox,  // MediaBox of zero width or height
    EmptyImage,     // image width or height not positive
    Proportions,    // the image's proportions differ from the page's by more than 2 %
    Placement,      // not drawn once over the whole MediaBox (each edge within 2 % of the side)
};

// True when the page has images and every one is black-and-white.
bool images_bilevel(std::span<const EmbeddedImage> images);

// The page rotation in 0..359 degrees.
std::int64_t normalized_rotation(std::int64_t rotate);

// Runs the tests of the images and the page frame in order.
JpegCheck check_embedded_jpeg(std::span<const EmbeddedImage> images, const PageFrame& frame);

// Horizontal resolution of an image `width` pixels wide spread over the page
// width of `frame` (whose MediaBox passed check_embedded_jpeg), in dots per inch.
float embedded_dpi(std::int64_t width, const PageFrame& frame);

}  // namespace kavrin::pdf

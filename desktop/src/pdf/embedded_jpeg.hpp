#pragma once
// Whether a PDF page is one embedded JPEG scan that can be taken as the page
// image unchanged, decided from facts already read out of the file. Taking
// the scan's own bytes avoids rendering and a second lossy encoding.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pdf/pdf_source.hpp"

namespace kavrin::pdf {

// One image XObject of a page, as its stream dictionary describes it.
struct EmbeddedImage {
    std::vector<std::string> filters;       // filter names without the leading slash
    std::optional<std::string> color_space;  // the colour space's name (or its family's)
    PdfObjectId id;                          // the image stream
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t bits_per_component = 8;
    bool image_mask = false;
};

// What the page dictionary says about the page's frame.
struct PageFrame {
    bool readable = false;                        // the page dictionary could be read
    std::optional<std::int64_t> rotate;           // Rotate, when it is an integer
    std::optional<std::vector<float>> media_box;  // the numbers of MediaBox, when it is an array
};

// The first test that keeps the embedded JPEG from being taken, in the order
// the tests run, or Taken when all pass.
enum class JpegCheck {
    Taken,
    ImageCount,     // not exactly one image
    Filter,         // not exactly the one filter DCTDecode
    SampleDepth,    // not 8 bits per component, or an image mask
    ColorSpace,     // neither absent, DeviceRGB nor DeviceGray
    PageUnreadable, // the page dictionary could not be read again
    Rotated,        // the page is turned
    MediaBox,       // no MediaBox array of exactly four numbers
    EmptyMediaBox,  // MediaBox of zero width or height
    EmptyImage,     // image width or height not positive
    Proportions,    // the image's proportions differ from the page's by more than 2 %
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

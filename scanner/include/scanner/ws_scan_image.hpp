#pragma once
// Getting the page image out of a RetrieveImage reply: the image part of an
// MTOM (multipart) reply, or the JPEG data inside a plain reply; and trimming a
// page that is larger than A4 back to A4.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavrin::scanner {

// The bytes from the first FF D8 FF up to and including the last FF D9 that
// ends after it; none when either is missing.
std::optional<std::string_view> find_jpeg_data(std::string_view body);

// The boundary parameter of a multipart Content-Type value, quotes removed;
// none when there is no such parameter.
std::optional<std::string> multipart_boundary(std::string_view content_type);

// The image of an MTOM reply: the first part labelled "image/", or else the
// first whose content begins FF D8 (base64-encoded parts are never decoded),
// or else the JPEG data anywhere in the body. None when nothing is found.
std::optional<std::string_view> extract_mtom_image(std::string_view content_type, std::string_view body);

// A4 in pixels at `dpi` and the 2 % allowance a page may exceed it by.
struct A4Limits {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t width_allowance = 0;
    std::uint32_t height_allowance = 0;
};
A4Limits a4_limits(std::uint32_t dpi);

// The page as it should be stored: the input bytes unchanged when they cannot
// be decoded or the page is within A4 plus the allowance; otherwise the
// top-left A4 area re-encoded as baseline JPEG at quality 75. Never fails.
std::vector<std::uint8_t> fit_a4(std::vector<std::uint8_t> bytes, std::uint32_t dpi);

}  // namespace kavrin::scanner

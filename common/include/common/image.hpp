#pragma once
// Page images. An RgbImage owns its pixels; an RgbView is a non-owning view of
// one (the image must outlive the view). Pixels are three bytes, red, green,
// blue, row by row from the top without padding: pixel (x, y) starts at byte
// 3 * (y * width + x).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace kavrin {

struct RgbView {
    const std::uint8_t* pixels = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    std::size_t byte_count() const { return std::size_t{3} * width * height; }
    const std::uint8_t* at(std::uint32_t x, std::uint32_t y) const {
        return pixels + std::size_t{3} * (std::size_t{y} * width + x);
    }
};

struct RgbImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;
    // A decoded image's share of the program's pixel budget (pixel_budget.hpp),
    // held for as long as the image or a copy of it lives; empty otherwise.
    std::shared_ptr<const void> budget_share;

    RgbImage() = default;
    RgbImage(std::uint32_t w, std::uint32_t h, std::uint8_t fill = 255)
        : width(w), height(h), pixels(std::size_t{3} * w * h, fill) {}

    RgbView view() const { return {pixels.data(), width, height}; }
    std::uint8_t* at(std::uint32_t x, std::uint32_t y) {
        return pixels.data() + std::size_t{3} * (std::size_t{y} * width + x);
    }
};

// A one-byte-per-pixel map (gray, ink or mask) in the page's pixel order.
struct ByteMap {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> bytes;

    ByteMap() = default;
    ByteMap(std::uint32_t w, std::uint32_t h, std::uint8_t fill = 0)
        : width(w), height(h), bytes(std::size_t{w} * h, fill) {}
    std::uint8_t at(std::uint32_t x, std::uint32_t y) const { return bytes[std::size_t{y} * width + x]; }
};

}  // namespace kavrin

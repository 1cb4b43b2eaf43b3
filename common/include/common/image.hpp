#pragma once
// Page images. An RgbImage owns its pixels; an RgbView is a non-owning view of
// one (the image must outlive the view). Pixels are three bytes, red, green,
// blue, row by row from the top without padding: pixel (x, y) starts at byte
// 3 * (y * width + x).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "common/page_memory.hpp"

namespace kavrin {

// Storage of page-sized pixel buffers. A buffer grown by resize() keeps new
// bytes as they are instead of zero-filling them: the decoders and the passes
// over a page write every byte of what they make, and filling a page's
// megabytes first took about a sixth of a one-core import. Buffers of a
// page's size are page buffers (page_memory.hpp), kept for the next page.
template <class T>
struct UnfilledAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UnfilledAllocator<U>;
    };
    UnfilledAllocator() = default;
    template <class U>
    UnfilledAllocator(const UnfilledAllocator<U>&) noexcept {}

    T* allocate(std::size_t count) {
        if (count >= kSmallestPageBuffer / sizeof(T)) return static_cast<T*>(take_page_buffer(count * sizeof(T)));
        return std::allocator<T>::allocate(count);
    }
    void deallocate(T* start, std::size_t count) noexcept {
        if (count >= kSmallestPageBuffer / sizeof(T)) return give_back_page_buffer(start, count * sizeof(T));
        std::allocator<T>::deallocate(start, count);
    }

    template <class U>
    void construct(U* place) noexcept {
        ::new (static_cast<void*>(place)) U;  // default-initialised: left as it is
    }
    template <class U, class... Args>
    void construct(U* place, Args&&... args) {
        ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
    }
};

// The bytes of an image or a map. The standard library copies and fills
// through an allocator of its own one byte at a time, so filling, copying
// and assigning a range go through memset and memcpy here.
class PixelBytes : public std::vector<std::uint8_t, UnfilledAllocator<std::uint8_t>> {
    using Base = std::vector<std::uint8_t, UnfilledAllocator<std::uint8_t>>;

public:
    PixelBytes() = default;
    PixelBytes(std::initializer_list<std::uint8_t> bytes) : Base(bytes) {}
    PixelBytes(std::size_t count, std::uint8_t fill) {
        resize(count);
        if (count != 0) std::memset(data(), fill, count);
    }
    PixelBytes(const PixelBytes& other) : Base() { assign(other.data(), other.data() + other.size()); }
    PixelBytes(PixelBytes&&) noexcept = default;
    PixelBytes& operator=(const PixelBytes& other) {
        if (this != &other) assign(other.data(), other.data() + other.size());
        return *this;
    }
    PixelBytes& operator=(PixelBytes&&) noexcept = default;
    PixelBytes& operator=(std::initializer_list<std::uint8_t> bytes) {
        Base::operator=(bytes);
        return *this;
    }
    ~PixelBytes() = default;

    // The bytes [first, last), which must not lie in this buffer.
    void assign(const std::uint8_t* first, const std::uint8_t* last) {
        const auto count = static_cast<std::size_t>(last - first);
        clear();  // nothing of the old bytes is moved when the buffer grows
        resize(count);
        if (count != 0) std::memcpy(data(), first, count);
    }
};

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
    PixelBytes pixels;
    // A decoded image's share of the program's pixel budget (pixel_budget.hpp),
    // held for as long as the image or a copy of it lives; empty otherwise.
    std::shared_ptr<const void> budget_share;

    RgbImage() = default;
    RgbImage(std::uint32_t w, std::uint32_t h, std::uint8_t fill = 255)
        : width(w), height(h), pixels(std::size_t{3} * w * h, fill) {}
    // An image whose pixels the caller writes, every one of them, before it is used.
    static RgbImage unfilled(std::uint32_t w, std::uint32_t h) {
        RgbImage image;
        image.pixels.resize(std::size_t{3} * w * h);
        image.width = w;
        image.height = h;
        return image;
    }

    RgbView view() const { return {pixels.data(), width, height}; }
    std::uint8_t* at(std::uint32_t x, std::uint32_t y) {
        return pixels.data() + std::size_t{3} * (std::size_t{y} * width + x);
    }
};

// A one-byte-per-pixel map (gray, ink or mask) in the page's pixel order.
struct ByteMap {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    PixelBytes bytes;

    ByteMap() = default;
    ByteMap(std::uint32_t w, std::uint32_t h, std::uint8_t fill = 0)
        : width(w), height(h), bytes(std::size_t{w} * h, fill) {}
    // A map whose bytes the caller writes, every one of them, before it is used.
    static ByteMap unfilled(std::uint32_t w, std::uint32_t h) {
        ByteMap map;
        map.bytes.resize(std::size_t{w} * h);
        map.width = w;
        map.height = h;
        return map;
    }
    std::uint8_t at(std::uint32_t x, std::uint32_t y) const { return bytes[std::size_t{y} * width + x]; }
};

}  // namespace kavrin

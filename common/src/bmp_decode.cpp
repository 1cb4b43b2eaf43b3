// BMP decoding, written here because every header version must be read:
// BITMAPCOREHEADER (OS/2 1.x), the OS/2 2.x header in any length from 16 to
// 64 bytes, and BITMAPINFOHEADER with its V2, V3, V4 and V5 extensions. A
// 40-byte header is read as BITMAPINFOHEADER; an OS/2 2.x header of that
// length has the same fields.
//
// Order: read the file header and the info header (sizes and offsets in 64
// bits, every field inside the bytes checked to exist); decide bit depth and
// compression; take the colour masks (defaults, after a 40-byte header, or
// inside a longer one) and the palette; refuse images above the pixel cap;
// only then allocate and decode the rows or the run-length data.
//
// A file cut short is an error wherever the cut falls, in the headers, the
// palette or the pixel data; nothing is guessed for missing bytes. Palette
// indexes beyond the entries the file defines read black. Run-length data is
// also accepted with a negative height, rows then counted from the top.

#include <bit>
#include <string>

#include "common/image_codec.hpp"
#include "image_codec_bmp.hpp"
#include "image_codec_internal.hpp"

namespace kavrin::detail {

namespace bmp {

namespace {

// "BM", file size, two reserved fields, pixel data offset.
constexpr std::uint64_t kFileHeaderSize = 14;
// Offset of the pixel data offset field in the file header.
constexpr std::uint64_t kPixelOffsetField = 10;
// BITMAPCOREHEADER of OS/2 1.x and early Windows: 16-bit sides, 3-byte palette entries.
constexpr std::uint32_t kCoreHeaderSize = 12;
// OS/2 2.x headers may end after any field from the bit count (16) on up to 64 bytes.
constexpr std::uint32_t kOs2MinHeaderSize = 16;
constexpr std::uint32_t kOs2MaxHeaderSize = 64;
// BITMAPINFOHEADER and its V2, V3, V4 and V5 extensions.
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kV2HeaderSize = 52;  // first with the colour masks inside the header
constexpr std::uint32_t kV3HeaderSize = 56;
constexpr std::uint32_t kV4HeaderSize = 108;
constexpr std::uint32_t kV5HeaderSize = 124;

// Compression values of the info headers.
constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiRle8 = 1;
constexpr std::uint32_t kBiRle4 = 2;
constexpr std::uint32_t kBiBitfields = 3;       // in OS/2 2.x headers, Huffman 1D instead
constexpr std::uint32_t kBiAlphaBitfields = 6;  // red, green, blue and alpha masks

// 5-5-5 layout of 16-bit pixels without bit fields; 8-8-8 of 32-bit ones.
constexpr std::array<std::uint32_t, 3> kDefaultMasks16 = {0x7C00, 0x03E0, 0x001F};
constexpr std::array<std::uint32_t, 3> kDefaultMasks32 = {0x00FF0000, 0x0000FF00, 0x000000FF};

enum class Version { Core, Os2, Windows };

struct Bytes {
    std::span<const std::uint8_t> data;

    bool has(std::uint64_t offset, std::uint64_t length) const {
        return offset <= data.size() && length <= data.size() - offset;
    }
    // Reads of fields whose bounds the caller has checked with has().
    std::uint16_t u16(std::uint64_t offset) const {
        return static_cast<std::uint16_t>(data[offset] | data[offset + 1] << 8);
    }
    std::uint32_t u32(std::uint64_t offset) const {
        return std::uint32_t{data[offset]} | std::uint32_t{data[offset + 1]} << 8 |
               std::uint32_t{data[offset + 2]} << 16 | std::uint32_t{data[offset + 3]} << 24;
    }
};

Error truncated() { return Error("truncated BMP file"); }

std::optional<Version> version_of(std::uint32_t header_size) {
    switch (header_size) {
        case kCoreHeaderSize:
            return Version::Core;
        case kInfoHeaderSize:
        case kV2HeaderSize:
        case kV3HeaderSize:
        case kV4HeaderSize:
        case kV5HeaderSize:
            return Version::Windows;
        default:
            if (header_size >= kOs2MinHeaderSize && header_size <= kOs2MaxHeaderSize) return Version::Os2;
            return std::nullopt;
    }
}

bool valid_bit_count(Version version, unsigned bit_count) {
    switch (bit_count) {
        case 1:
        case 4:
        case 8:
        case 24:
            return true;
        case 16:
        case 32:
            return version != Version::Core;
        default:
            return false;
    }
}

// The channel for `mask`, or none when its bits are not one run or do not fit
// in a pixel of `bit_count` bits.
std::optional<Channel> channel_for(std::uint32_t mask, unsigned bit_count) {
    if (mask == 0) return Channel{};
    if (bit_count < 32 && (mask >> bit_count) != 0) return std::nullopt;
    const auto shift = static_cast<unsigned>(std::countr_zero(mask));
    const std::uint64_t run = mask >> shift;
    if ((run & (run + 1)) != 0) return std::nullopt;
    return Channel{mask, shift, static_cast<std::uint32_t>(run)};
}

}  // namespace

Result<Layout> read_layout(std::span<const std::uint8_t> file) {
    const Bytes bytes{file};
    if (!bytes.has(0, kFileHeaderSize + 4)) return truncated();
    const std::uint64_t pixel_offset = bytes.u32(kPixelOffsetField);
    const std::uint32_t header_size = bytes.u32(kFileHeaderSize);
    const std::optional<Version> version = version_of(header_size);
    if (!version) return Error("unsupported BMP header size " + std::to_string(header_size));
    if (!bytes.has(kFileHeaderSize, header_size)) return truncated();
    const std::uint64_t h = kFileHeaderSize;  // fields below are offsets from the info header

    Layout layout;
    std::uint32_t compression = kBiRgb;
    std::uint32_t colors_used = 0;
    if (*version == Version::Core) {
        layout.width = bytes.u16(h + 4);
        layout.height = bytes.u16(h + 6);
        layout.bit_count = bytes.u16(h + 10);
    } else {
        const std::uint32_t width = bytes.u32(h + 4);
        const std::uint32_t height = bytes.u32(h + 8);
        layout.bit_count = bytes.u16(h + 14);
        if (header_size >= 20) compression = bytes.u32(h + 16);
        if (header_size >= 36) colors_used = bytes.u32(h + 32);
        if (*version == Version::Os2) {
            // OS/2 sides are unsigned and its rows always run from the bottom.
            layout.width = width;
            layout.height = height;
        } else {
            const auto signed_width = static_cast<std::int32_t>(width);
            const auto signed_height = static_cast<std::int32_t>(height);
            if (signed_width < 0) return Error("invalid BMP dimensions");
            layout.width = static_cast<std::uint64_t>(signed_width);
            layout.top_down = signed_height < 0;
            layout.height = static_cast<std::uint64_t>(layout.top_down ? -std::int64_t{signed_height} : std::int64_t{signed_height});
        }
    }
    if (layout.width == 0 || layout.height == 0) return Error("empty BMP image");
    if (!valid_bit_count(*version, layout.bit_count)) {
        return Error("unsupported BMP bit depth " + std::to_string(layout.bit_count));
    }

    const bool windows = *version == Version::Windows;
    const bool bitfields = windows && (compression == kBiBitfields || compression == kBiAlphaBitfields);
    const bool supported = compression == kBiRgb || (compression == kBiRle8 && layout.bit_count == 8) ||
                           (compression == kBiRle4 && layout.bit_count == 4) ||
                           (bitfields && (layout.bit_count == 16 || layout.bit_count == 32));
    if (!supported) {
        return Error("unsupported BMP compression " + std::to_string(compression) + " at " +
                     std::to_string(layout.bit_count) + " bits per pixel");
    }
    if (compression == kBiRle8) layout.encoding = Encoding::Rle8;
    if (compression == kBiRle4) layout.encoding = Encoding::Rle4;

    if (layout.bit_count == 16 || layout.bit_count == 32) {
        std::array<std::uint32_t, 3> masks = layout.bit_count == 16 ? kDefaultMasks16 : kDefaultMasks32;
        if (bitfields) {
            // Inside headers of 52 bytes and more; right behind a 40-byte one.
            const std::uint64_t count = compression == kBiAlphaBitfields ? 4 : 3;
            const std::uint64_t at = h + kInfoHeaderSize;
            if (header_size == kInfoHeaderSize && !bytes.has(at, 4 * count)) return truncated();
            masks = {bytes.u32(at), bytes.u32(at + 4), bytes.u32(at + 8)};
        }
        for (std::size_t i = 0; i < masks.size(); ++i) {
            const std::optional<Channel> channel = channel_for(masks[i], layout.bit_count);
            if (!channel) return Error("invalid BMP bit fields");
            layout.channels[i] = *channel;
        }
    }

    if (layout.bit_count <= 8) {
        const std::uint64_t defined = std::uint64_t{1} << layout.bit_count;
        const std::uint64_t entries = colors_used == 0 || colors_used > defined ? defined : colors_used;
        const std::uint64_t entry_size = *version == Version::Core ? 3 : 4;
        const std::uint64_t at = h + header_size;
        if (!bytes.has(at, entries * entry_size)) return truncated();
        for (std::uint64_t i = 0; i < entries; ++i) {
            const std::uint64_t entry = at + i * entry_size;  // blue, green, red
            layout.palette[i] = {file[entry + 2], file[entry + 1], file[entry]};
        }
    }

    if (pixel_offset < h + header_size) return Error("invalid BMP pixel data offset");
    if (pixel_offset > file.size()) return Error("truncated BMP pixel data");
    layout.pixel_offset = pixel_offset;
    return layout;
}

}  // namespace bmp

Result<RgbImage> decode_bmp(std::span<const std::uint8_t> bytes) {
    Result<bmp::Layout> layout = bmp::read_layout(bytes);
    if (!layout) return std::move(layout).error();
    if (!fits_pixel_cap(layout->width, layout->height)) return Error(kImageTooLarge);

    RgbImage image;
    const bool rows = layout->encoding == bmp::Encoding::Rows;
    // Uncompressed data must be complete before the pixel buffer is allocated.
    if (rows) {
        Status complete = bmp::check_rows_present(bytes, *layout);
        if (!complete) return std::move(complete).error();
    }
    if (!allocate_image(image, static_cast<std::uint32_t>(layout->width), static_cast<std::uint32_t>(layout->height))) {
        return Error(kOutOfMemory);
    }
    Status decoded = rows ? bmp::decode_rows(bytes, *layout, image) : bmp::decode_rle(bytes, *layout, image);
    if (!decoded) return std::move(decoded).error();
    return image;
}

}  // namespace kavrin::detail

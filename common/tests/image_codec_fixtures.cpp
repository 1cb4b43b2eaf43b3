/*
 * Builds test input files in memory and records the largest single request made through the global
 * operator new. The replaced allocation functions route every new and new[] into allocate, which
 * raises a shared atomic maximum; AllocationWatch resets that maximum when constructed and reads
 * it back. make_png drives libpng with a write callback that appends to a std::string, packing the
 * fixture's samples row by row through pack_row. make_jpeg drives libjpeg into a memory buffer
 * that is then copied out, and make_bmp writes the file and info headers by hand with
 * little-endian helpers. jpeg_segments walks an encoded JPEG's marker segments so tests can
 * inspect its headers.
 */
#include "image_codec_fixtures.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

#include <jpeglib.h>
#include <png.h>

namespace {

// Largest request size seen since the last AllocationWatch was made, shared by every thread and
// every watch.
std::atomic<std::size_t> g_largest_allocation{0};

// Raises the maximum to size when size is larger. A failed compare_exchange_weak reloads seen with
// the current value, so the loop ends once the stored maximum is at least size, even if other
// threads race; spurious failures simply retry.
void note_allocation(std::size_t size) {
    std::size_t seen = g_largest_allocation.load(std::memory_order_relaxed);
    while (size > seen && !g_largest_allocation.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
}

void* allocate(std::size_t size) {
    note_allocation(size);
    // A zero-byte request still gets a distinct non-null block through malloc(1). A failure throws
    // std::bad_alloc, because a replacement operator new must not return null.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

}  // namespace

// Replacements of the global allocation functions, watched by AllocationWatch.
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
// Every delete form frees with std::free because every block comes from malloc in allocate; the
// sized forms ignore the size.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace kavrin::fixtures {

// The span views the string's own bytes without copying, so it stays valid only while the string
// lives unmodified.
std::span<const std::uint8_t> bytes_of(const std::string& file) {
    return {reinterpret_cast<const std::uint8_t*>(file.data()), file.size()};
}

std::span<const std::uint8_t> bytes_of(const std::vector<std::uint8_t>& file) { return {file.data(), file.size()}; }

// Resets the shared maximum, so a later watch also clears what an earlier one would report.
AllocationWatch::AllocationWatch() { g_largest_allocation.store(0); }
std::size_t AllocationWatch::largest() const { return g_largest_allocation.load(); }

// With 16 bits each value becomes two bytes, high byte first: 0x1234 gives 0x12 then 0x34.
std::vector<std::uint8_t> pack_row(const std::vector<std::uint16_t>& values, unsigned bits) {
    std::vector<std::uint8_t> row;
    if (bits == 16) {
        for (std::uint16_t v : values) {
            row.push_back(static_cast<std::uint8_t>(v >> 8));
            row.push_back(static_cast<std::uint8_t>(v & 0xFF));
        }
        return row;
    }
    // Narrower widths share bytes. The row rounds up to whole bytes and starts zeroed so that
    // OR-ing in each value works. With bits 2 and values {3, 1, 2} the row is one byte: value 0 at
    // bit 0 shifts by 6 (0xC0), value 1 at bit 2 by 4 (0x10), value 2 at bit 4 by 2 (0x08), giving
    // 0xD8.
    row.assign((values.size() * bits + 7) / 8, 0);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::size_t bit = i * bits;
        // Each value must fit in bits bits; a wider one would overlap the fields to its left.
        row[bit / 8] = static_cast<std::uint8_t>(row[bit / 8] | values[i] << (8 - bits - bit % 8));
    }
    return row;
}

namespace {

// libpng write callback. The io pointer is the std::string registered in make_png, and each piece
// of output is appended to it.
void append_png(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), length);
}

// Nothing to flush, because the output already sits in the string.
void flush_png(png_structp) {}

// Samples per pixel for a colour type. Gray and palette images take the default of one, the latter
// being a palette index.
int png_channels(int color_type) {
    switch (color_type) {
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            return 2;
        case PNG_COLOR_TYPE_RGB:
            return 3;
        case PNG_COLOR_TYPE_RGB_ALPHA:
            return 4;
        default:
            return 1;
    }
}

}  // namespace

std::string make_png(const PngFixture& f) {
    std::string out;
    // Fixtures are valid by construction; libpng aborts on its own errors.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Output goes to out through append_png instead of to a FILE.
    png_set_write_fn(png, &out, append_png, flush_png);
    png_set_IHDR(png, info, f.width, f.height, f.bit_depth, f.color_type,
                 f.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    // Palette entries are copied into libpng's png_color layout; PLTE is written only when the
    // fixture gives entries.
    for (const auto& c : f.palette) palette.push_back(png_color{c[0], c[1], c[2]});
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    if (!f.palette_alpha.empty()) {
        png_set_tRNS(png, info, f.palette_alpha.data(), static_cast<int>(f.palette_alpha.size()), nullptr);
    }
    // One tRNS colour serves both gray and RGB images. Gray takes the first value, and libpng
    // writes only the fields that the colour type uses.
    if (f.transparent) {
        png_color_16 colour{};
        colour.gray = (*f.transparent)[0];
        colour.red = (*f.transparent)[0];
        colour.green = (*f.transparent)[1];
        colour.blue = (*f.transparent)[2];
        png_set_tRNS(png, info, nullptr, 0, &colour);
    }
    // The header chunks must be written before any image rows.
    png_write_info(png, info);

    // Samples per row before packing: width 5 in RGB gives 15. samples must hold height times this
    // many values.
    const std::size_t per_row = std::size_t{f.width} * static_cast<std::size_t>(png_channels(f.color_type));
    std::vector<std::vector<std::uint8_t>> rows;
    std::vector<png_bytep> pointers;
    for (std::uint32_t y = 0; y < f.height; ++y) {
        // Row y's samples start at y * per_row, and each row is packed to the bit depth before
        // libpng sees it.
        const auto first = f.samples.begin() + static_cast<std::ptrdiff_t>(y * per_row);
        rows.push_back(pack_row(std::vector<std::uint16_t>(first, first + static_cast<std::ptrdiff_t>(per_row)),
                                static_cast<unsigned>(f.bit_depth)));
    }
    // Row pointers are gathered once every row exists. rows keeps the packed bytes alive through
    // png_write_image and png_write_end.
    for (auto& row : rows) pointers.push_back(row.data());
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    // Frees both libpng structures; out already holds the complete file.
    png_destroy_write_struct(&png, &info);
    return out;
}

std::string make_jpeg(const JpegFixture& f) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    // Fixtures are valid by construction; libjpeg's default handler exits on errors.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    // jpeg_mem_dest points buffer and size at a block that the library allocates and grows. Both
    // are meaningful only after jpeg_finish_compress.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = f.width;
    cinfo.image_height = f.height;
    // CmykAdobe, CmykPlain and Ycck all feed four CMYK samples per pixel; they differ only in how
    // the file stores them, as set below.
    switch (f.kind) {
        case JpegKind::Gray:
            cinfo.input_components = 1;
            cinfo.in_color_space = JCS_GRAYSCALE;
            break;
        case JpegKind::Rgb:
            cinfo.input_components = 3;
            cinfo.in_color_space = JCS_RGB;
            break;
        default:
            cinfo.input_components = 4;
            cinfo.in_color_space = JCS_CMYK;
            break;
    }
    // The defaults must come first because they reset colour space, tables, sampling and markers,
    // so every override follows this call.
    jpeg_set_defaults(&cinfo);
    // The CMYK input is stored converted to YCCK.
    if (f.kind == JpegKind::Ycck) jpeg_set_colorspace(&cinfo, JCS_YCCK);
    // Without the Adobe marker the file carries plain CMYK ink values.
    if (f.kind == JpegKind::CmykPlain) cinfo.write_Adobe_marker = FALSE;
    // TRUE keeps quantisation entries within baseline's 8-bit range.
    jpeg_set_quality(&cinfo, f.quality, TRUE);
    // Only the first component's factors change, and the others keep the defaults' 1x1. So 2
    // halves colour resolution both ways and 1 keeps it full. Gray files have one component and
    // are left alone.
    if (cinfo.num_components > 1) {
        cinfo.comp_info[0].h_samp_factor = f.luma_sampling;
        cinfo.comp_info[0].v_samp_factor = f.luma_sampling;
    }
    if (f.fast_dct) cinfo.dct_method = JDCT_IFAST;
    // Replaces the single sequential scan with the library's standard progressive scan series. It
    // is called after the colour-space choice, because the series depends on the components.
    if (f.progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    // Samples are packed with no row padding: width 16 RGB gives 48 bytes a row.
    const std::size_t stride = std::size_t{f.width} * static_cast<std::size_t>(cinfo.input_components);
    while (cinfo.next_scanline < cinfo.image_height) {
        // JSAMPROW is a non-const pointer, hence the cast. Each call writes one scanline and
        // advances next_scanline.
        JSAMPROW row = const_cast<std::uint8_t*>(f.samples.data() + cinfo.next_scanline * stride);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // The file is copied out so that the library's buffer can be released with std::free.
    std::string out(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return out;
}

namespace {

// Little-endian writers, as BMP stores integers. put16 keeps only the low 16 bits of value.
void put16(std::vector<std::uint8_t>& out, std::uint64_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8 & 0xFF));
}

void put32(std::vector<std::uint8_t>& out, std::uint64_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16 & 0xFFFF);
}

// Overwrites four bytes, little-endian, at a fixed offset inside the already-sized header; at + 4
// must not exceed its size.
void poke32(std::vector<std::uint8_t>& out, std::size_t at, std::uint64_t value) {
    for (int i = 0; i < 4; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i) & 0xFF);
}

}  // namespace

std::vector<std::uint8_t> make_bmp(const BmpFixture& f) {
    std::vector<std::uint8_t> header;
    // The first field of every BMP info header is its own size, written as given even when no real
    // header has that size.
    put32(header, f.header_size);
    // A 12-byte header has 16-bit width and height fields, so larger values lose their high bits.
    if (f.header_size == 12) {
        put16(header, static_cast<std::uint64_t>(f.width));
        put16(header, static_cast<std::uint64_t>(f.height));
        put16(header, 1);
        put16(header, f.bit_count);
    } else {
        // The cast keeps the low 32 bits of the two's-complement value: height -4 becomes
        // 0xFFFFFFFC, meaning top-down rows.
        put32(header, static_cast<std::uint32_t>(f.width));
        put32(header, static_cast<std::uint32_t>(f.height));
        put16(header, 1);
        put16(header, f.bit_count);
        // Absurd sizes are for refusal tests: write no more than the largest real header.
        header.resize(std::min<std::uint32_t>(f.header_size, 124), 0);
        // Each optional field is written only when the declared size reaches past it. Sizes below
        // 16 have already had the fields just written cut off by the resize. The image size and
        // important-colour fields stay zero.
        if (f.header_size >= 20) poke32(header, 16, f.compression);
        if (f.header_size >= 28) poke32(header, 24, 2835);  // 72 dpi in pixels per metre
        if (f.header_size >= 32) poke32(header, 28, 2835);
        if (f.header_size >= 36) poke32(header, 32, f.colors_used);
        // Masks sit from offset 40 on, while whole four-byte slots fit: a 52-byte header holds
        // three and a 56-byte one four. A 64-byte header gets none.
        if (f.header_size >= 52 && f.header_size != 64) {
            for (std::size_t i = 0; i < f.masks.size() && 40 + 4 * i + 4 <= f.header_size; ++i) {
                poke32(header, 40 + 4 * i, f.masks[i]);
            }
        }
        if (f.header_size >= 108) poke32(header, 56, 0x73524742);  // colour space 'sRGB'
    }
    // With a 40-byte header the masks follow the header instead, ahead of any palette.
    if (f.header_size == 40) {
        for (std::uint32_t mask : f.masks) put32(header, mask);
    }
    // Palette entries are written as blue, green, red, with a fourth zero byte except after a
    // 12-byte header.
    for (const auto& c : f.palette) {
        header.push_back(c[2]);
        header.push_back(c[1]);
        header.push_back(c[0]);
        if (f.header_size != 12) header.push_back(0);
    }
    // The default offset points just past the palette: a 40-byte header with two palette entries
    // gives 14 + 48 = 62. The file-size field below ignores a custom offset.
    const std::size_t offset = f.pixel_offset.value_or(14 + header.size());
    std::vector<std::uint8_t> file = {'B', 'M'};
    put32(file, 14 + header.size() + f.pixels.size());
    put32(file, 0);
    put32(file, offset);
    file.insert(file.end(), header.begin(), header.end());
    file.insert(file.end(), f.pixels.begin(), f.pixels.end());
    return file;
}

std::vector<JpegSegment> jpeg_segments(const std::string& file) {
    std::vector<JpegSegment> segments;
    std::size_t at = 2;  // after SOI
    // Walks the segments from just after SOI while a 0xFF marker and its two-byte length fit. Any
    // other byte at that spot ends the walk.
    while (at + 4 <= file.size() && static_cast<std::uint8_t>(file[at]) == 0xFF) {
        const auto marker = static_cast<std::uint8_t>(file[at + 1]);
        const std::size_t length =
            std::size_t{static_cast<std::uint8_t>(file[at + 2])} << 8 | static_cast<std::uint8_t>(file[at + 3]);
        // The length counts its own two bytes, so a value below 2, or one running past the end,
        // stops the walk. A DQT of length 67 gives a 65-byte payload.
        if (length < 2 || at + 2 + length > file.size()) break;
        const auto* begin = reinterpret_cast<const std::uint8_t*>(file.data()) + at + 4;
        segments.push_back({marker, std::vector<std::uint8_t>(begin, begin + (length - 2))});
        // Entropy-coded data follows SOS rather than segments, so the walk stops with SOS
        // included.
        if (marker == 0xDA) break;
        at += 2 + length;
    }
    return segments;
}

}  // namespace kavrin::fixtures

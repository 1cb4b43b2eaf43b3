// PNG decoding with libpng into 8-bit RGB.
//
// libpng leaves a failing call by longjmp to the setjmp of the running decode,
// after our error callback copied its message. As for JPEG, every object that
// lives across libpng calls sits in a job struct owned by the caller, and the
// function that calls setjmp holds only trivial locals.
//
// Order: skip every ancillary chunk; read the header chunks; refuse sizes above the pixel cap before any
// pixel memory exists; ask libpng for 8-bit RGB (palette and gray expanded,
// 16-bit samples rounded, alpha and tRNS transparency dropped, interlacing
// merged); read the rows pass by pass straight into the image; read on to
// IEND, so that a file cut anywhere is an error.

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include <png.h>

#include "common/image_codec.hpp"
#include "image_codec_internal.hpp"

namespace kavrin::detail {

namespace {

// Per-side limit handed to libpng, in pixels: libpng's own default. The pixel
// count cap is the real bound; this one keeps libpng's row buffers small.
constexpr png_uint_32 kMaxPngSide = 1'000'000;
// No ancillary chunk is of any use here (no gamma, profile, text or time is
// applied), so all are skipped unread, whatever their size. The limits are a
// second fence: a chunk whose header claims more than this ends the decode
// at once (libpng's own suggested bound, above any real colour profile or
// metadata block), and libpng keeps no more than this many chunks.
constexpr png_alloc_size_t kMaxPngChunkBytes = 8'000'000;
constexpr png_uint_32 kMaxPngCachedChunks = 128;
// Room for libpng's error texts, which are short single lines.
constexpr std::size_t kPngMessageSize = 200;

struct PngDecodeJob {
    std::span<const std::uint8_t> bytes;
    std::size_t offset = 0;  // next byte libpng reads
    png_structp png = nullptr;
    png_infop info = nullptr;
    RgbImage image;
    char message[kPngMessageSize] = {};
};

[[noreturn]] void fail_png(png_structp png, const char* text) {
    auto* job = static_cast<PngDecodeJob*>(png_get_error_ptr(png));
    std::snprintf(job->message, sizeof job->message, "%s", text);
    png_longjmp(png, 1);
}

[[noreturn]] void on_png_error(png_structp png, png_const_charp text) {
    fail_png(png, text);
}

// Warnings (bad ancillary chunks and the like) are not fatal and not printed.
void on_png_warning(png_structp, png_const_charp) {}

void on_png_read(png_structp png, png_bytep out, png_size_t length) {
    auto* job = static_cast<PngDecodeJob*>(png_get_io_ptr(png));
    if (length > job->bytes.size() - job->offset) fail_png(png, "truncated PNG file");
    std::memcpy(out, job->bytes.data() + job->offset, length);
    job->offset += length;
}

// libpng allocates through operator new like the rest of the decoder: one
// allocator to account for, and the one the tests watch.
png_voidp png_allocate(png_structp, png_alloc_size_t size) { return ::operator new(size, std::nothrow); }
void png_release(png_structp, png_voidp memory) { ::operator delete(memory); }

// Holds no object with a destructor: libpng may leave it by longjmp.
bool run_png_decode(PngDecodeJob& job) {
    job.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &job, on_png_error, on_png_warning, nullptr, png_allocate,
                                       png_release);
    if (job.png == nullptr) {
        std::snprintf(job.message, sizeof job.message, "%s", kOutOfMemory);
        return false;
    }
    if (setjmp(png_jmpbuf(job.png))) {
        png_destroy_read_struct(&job.png, &job.info, nullptr);
        return false;
    }
    job.info = png_create_info_struct(job.png);
    if (job.info == nullptr) fail_png(job.png, kOutOfMemory);
    png_set_user_limits(job.png, kMaxPngSide, kMaxPngSide);
    png_set_chunk_malloc_max(job.png, kMaxPngChunkBytes);
    png_set_chunk_cache_max(job.png, kMaxPngCachedChunks);
    // A negative count: every chunk but IHDR, PLTE, tRNS, IDAT and IEND.
    png_set_keep_unknown_chunks(job.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_read_fn(job.png, &job, on_png_read);
    png_read_info(job.png, job.info);

    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bit_depth = 0;
    int color_type = 0;
    png_get_IHDR(job.png, job.info, &width, &height, &bit_depth, &color_type, nullptr, nullptr, nullptr);
    if (!fits_pixel_cap(width, height)) fail_png(job.png, kImageTooLarge);

    if (color_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(job.png);
    if (color_type == PNG_COLOR_TYPE_GRAY && bit_depth < 8) png_set_expand_gray_1_2_4_to_8(job.png);
    if (bit_depth == 16) png_set_scale_16(job.png);
    // Also drops the alpha that palette expansion makes of a tRNS chunk.
    png_set_strip_alpha(job.png);
    if ((color_type & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(job.png);
    const int passes = png_set_interlace_handling(job.png);
    png_read_update_info(job.png, job.info);
    if (png_get_bit_depth(job.png, job.info) != 8 || png_get_channels(job.png, job.info) != 3 ||
        png_get_rowbytes(job.png, job.info) != std::size_t{3} * width) {
        fail_png(job.png, "unexpected PNG output layout");
    }

    if (!allocate_image(job.image, width, height)) fail_png(job.png, kOutOfMemory);
    // With interlace handling on, every pass visits every row and libpng merges
    // that pass's pixels into the row.
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < height; ++y) png_read_row(job.png, job.image.at(0, y), nullptr);
    }
    png_read_end(job.png, nullptr);
    png_destroy_read_struct(&job.png, &job.info, nullptr);
    return true;
}

}  // namespace

Result<RgbImage> decode_png(std::span<const std::uint8_t> bytes) {
    auto job = std::make_unique<PngDecodeJob>();
    job->bytes = bytes;
    if (!run_png_decode(*job)) return Error(job->message);
    return std::move(job->image);
}

}  // namespace kavrin::detail

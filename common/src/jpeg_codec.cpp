// JPEG decoding and encoding with libjpeg.
//
// libjpeg reports errors through a callback that must not return; ours copies
// the library's message and leaves by longjmp to the setjmp of the running
// call. A longjmp over C++ objects with destructors is undefined, so every
// object that lives across libjpeg calls sits in a job struct owned by the
// caller, and the functions that call setjmp hold only trivial locals. The
// pixel buffers are allocated with helpers that never throw.
//
// Warnings (stray bytes before a marker, a redundant scan) do not stop
// decoding, with one exception: libjpeg answers data that ends early with a
// warning and a grey remainder, and a truncated file is an error for us.

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <vector>

// After <cstdio>: jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>
#include <jerror.h>
// The decoder's table of inverse transforms, one per component (flat_blocks below).
#include <jpegint.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/image_codec.hpp"
#include "image_codec_internal.hpp"

namespace kavrin::detail {

namespace {

// Progressive scans a decoder reads before giving up: the TurboJPEG API's own
// bound against files that repeat tiny scans to make decoding take hours.
constexpr int kMaxJpegScans = 500;
// The largest side that encode_jpeg accepts, in pixels (the format's 16-bit fields).
constexpr std::uint32_t kMaxJpegSide = 65535;

// jpeg_mem_src takes the length as unsigned long.
static_assert(sizeof(unsigned long) >= sizeof(std::size_t));

struct JpegErrorManager {
    jpeg_error_mgr pub;  // first, so that libjpeg's pointer can be cast back to this struct
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void fail_jpeg(j_common_ptr cinfo, const char* text) {
    auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    std::snprintf(err->message, sizeof err->message, "%s", text);
    std::longjmp(err->jump, 1);
}

[[noreturn]] void on_jpeg_error(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Nothing is printed. Trace messages (level > 0) and warnings pass, except the
// warning of data that ended before the image did.
void on_jpeg_message(j_common_ptr cinfo, int level) {
    if (level >= 0) return;
    if (cinfo->err->msg_code == JWRN_JPEG_EOF) on_jpeg_error(cinfo);
    cinfo->err->num_warnings++;
}

void on_jpeg_progress(j_common_ptr cinfo) {
    if (!cinfo->is_decompressor) return;
    const auto* dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (dinfo->input_scan_number > kMaxJpegScans) fail_jpeg(cinfo, "JPEG file has too many scans");
}

void install_error_manager(jpeg_common_struct& cinfo, JpegErrorManager& err) {
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = on_jpeg_error;
    err.pub.emit_message = on_jpeg_message;
    err.message[0] = '\0';
}

// (a * b) / 255 rounded to nearest, for a and b in 0..255.
std::uint8_t scale_product(unsigned a, unsigned b) {
    return static_cast<std::uint8_t>((a * b + 127) / 255);
}

// CMYK to RGB without a colour profile: each ink darkens its complementary
// channel and black darkens all three. Files with an Adobe marker store the
// four values inverted (255 is no ink), as Adobe's applications write them.
void cmyk_row_to_rgb(const std::uint8_t* cmyk, std::uint8_t* rgb, std::uint32_t width, bool inverted) {
    for (std::uint32_t x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
        const auto clear = [inverted](std::uint8_t v) { return inverted ? unsigned{v} : 255u - v; };
        const unsigned k = clear(cmyk[3]);
        rgb[0] = scale_product(clear(cmyk[0]), k);
        rgb[1] = scale_product(clear(cmyk[1]), k);
        rgb[2] = scale_product(clear(cmyk[2]), k);
    }
}

// Blocks whose coefficients are all zero but the first (the mean) are most
// of a page: paper, and the inside of printed and pencilled areas, which a
// scanner's JPEG keeps as flat blocks. Each such block's inverse transform
// is a block of one value that depends only on the mean and the component's
// quantisation, so the library's own transform is run once per component and
// mean, on a block of that mean alone, and its output reused: the pixels
// are byte for byte those the library makes, at a fraction of the cost (the
// transform was about two fifths of decoding a page).
constexpr int kDctRows = DCTSIZE;
static_assert(DCTSIZE == sizeof(std::uint64_t), "a row of a block is one word");
constexpr int kDctCoefficients = DCTSIZE2;
// Quantised means of baseline and progressive 8-bit JPEG lie in [-2048, 2047];
// others go to the library's transform.
constexpr int kMeanRange = 4096;
constexpr int kLowestMean = -kMeanRange / 2;
// A cache entry: not seen yet, seen but the block is not of one value, or
// the value plus kFlatValueBase.
constexpr std::uint16_t kMeanNotSeen = 0;
constexpr std::uint16_t kMeanNotFlat = 1;
constexpr std::uint16_t kFlatValueBase = 2;

struct FlatBlockCache {
    inverse_DCT_method_ptr transform = nullptr;   // the library's
    std::uint16_t by_mean[kMeanRange] = {};
};

struct FlatBlocks {
    FlatBlockCache components[MAX_COMPONENTS];
};

// Read sixteen bytes at a time: a coefficient at a time, the test cost more
// than the vectorised transform it spares. A textured block nearly always
// has one of the two lowest frequencies (the first across and the first
// down), which are looked at first.
bool only_mean(const JCOEF* coefficients) {
    if ((coefficients[1] | coefficients[DCTSIZE]) != 0) return false;
#if defined(__SSE2__)
    static_assert(sizeof(JCOEF) == 2, "eight coefficients a vector");
    const auto* vectors = reinterpret_cast<const __m128i*>(coefficients);
    // All of the first vector but the mean.
    __m128i others = _mm_and_si128(_mm_loadu_si128(vectors), _mm_set_epi16(-1, -1, -1, -1, -1, -1, -1, 0));
#pragma GCC unroll 8
    for (int v = 1; v < kDctCoefficients / 8; ++v) others = _mm_or_si128(others, _mm_loadu_si128(vectors + v));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(others, _mm_setzero_si128())) == 0xFFFF;
#else
    JCOEF others = 0;
    for (int k = 1; k < kDctCoefficients; ++k) others |= coefficients[k];
    return others == 0;
#endif
}

// The library's output for a block of mean `mean` alone: its one value plus
// kFlatValueBase, or kMeanNotFlat.
std::uint16_t flat_value(j_decompress_ptr cinfo, jpeg_component_info* component, inverse_DCT_method_ptr transform,
                         JCOEF mean) {
    alignas(32) JCOEF block[kDctCoefficients] = {};
    block[0] = mean;
    JSAMPLE pixels[kDctRows][kDctRows];
    JSAMPROW rows[kDctRows];
    for (int r = 0; r < kDctRows; ++r) rows[r] = pixels[r];
    transform(cinfo, component, block, rows, 0);
    for (int r = 0; r < kDctRows; ++r)
        for (int c = 0; c < kDctRows; ++c)
            if (pixels[r][c] != pixels[0][0]) return kMeanNotFlat;
    return static_cast<std::uint16_t>(kFlatValueBase + pixels[0][0]);
}

// The block of one value that a cache entry (kFlatValueBase and over) stands for.
[[gnu::always_inline]] inline void write_flat_block(std::uint16_t entry, JSAMPARRAY output, JDIMENSION column) {
    const std::uint64_t row = std::uint64_t{0x0101010101010101} * static_cast<unsigned>(entry - kFlatValueBase);
#pragma GCC unroll 8
    for (int r = 0; r < kDctRows; ++r) std::memcpy(output[r] + column, &row, sizeof row);
}

// The first block of a mean in a component: its entry is made, and the block
// written from it or by the library. Apart from the common path, which then
// calls nothing but the library's transform, last, and so saves no registers.
[[gnu::noinline]] void first_block_of_mean(j_decompress_ptr cinfo, jpeg_component_info* component,
                                           FlatBlockCache& cache, std::uint16_t& entry, JCOEFPTR coefficients,
                                           JSAMPARRAY output, JDIMENSION column) {
    entry = flat_value(cinfo, component, cache.transform, coefficients[0]);
    if (entry != kMeanNotFlat) return write_flat_block(entry, output, column);
    return cache.transform(cinfo, component, coefficients, output, column);
}

void inverse_transform_flat_aware(j_decompress_ptr cinfo, jpeg_component_info* component, JCOEFPTR coefficients,
                                  JSAMPARRAY output, JDIMENSION column) {
    FlatBlockCache& cache = static_cast<FlatBlocks*>(cinfo->client_data)->components[component->component_index];
    const int slot = coefficients[0] - kLowestMean;
    if (only_mean(coefficients) && slot >= 0 && slot < kMeanRange) {
        std::uint16_t& entry = cache.by_mean[slot];
        if (entry >= kFlatValueBase) return write_flat_block(entry, output, column);
        if (entry == kMeanNotSeen)
            return first_block_of_mean(cinfo, component, cache, entry, coefficients, output, column);
    }
    return cache.transform(cinfo, component, coefficients, output, column);
}

// Puts the flat block shortcut before the library's transforms, once they
// are chosen (jpeg_start_decompress), for components transformed at full
// size: a scaled transform's output is not eight by eight.
void skip_flat_blocks(jpeg_decompress_struct& cinfo, FlatBlocks& flat) {
    cinfo.client_data = &flat;
    for (int ci = 0; ci < cinfo.num_components && ci < MAX_COMPONENTS; ++ci) {
        const jpeg_component_info& component = cinfo.comp_info[ci];
#if JPEG_LIB_VERSION >= 70
        const bool full_size = component.DCT_h_scaled_size == DCTSIZE && component.DCT_v_scaled_size == DCTSIZE;
#else
        const bool full_size = component.DCT_scaled_size == DCTSIZE;
#endif
        if (!full_size || component.component_index != ci) continue;
        flat.components[ci].transform = cinfo.idct->inverse_DCT[ci];
        cinfo.idct->inverse_DCT[ci] = inverse_transform_flat_aware;
    }
}

bool allocate_row(std::vector<std::uint8_t>& row, std::size_t size) noexcept {
    try {
        row.assign(size, 0);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

struct JpegDecodeJob {
    std::span<const std::uint8_t> bytes;
    jpeg_decompress_struct cinfo{};
    JpegErrorManager err{};
    jpeg_progress_mgr progress{};
    RgbImage image;
    std::vector<std::uint8_t> cmyk_row;  // one row of four-component samples
    FlatBlocks flat;
};

// Holds no object with a destructor: libjpeg may leave it by longjmp.
bool run_jpeg_decode(JpegDecodeJob& job) {
    jpeg_decompress_struct& cinfo = job.cinfo;
    const j_common_ptr common = reinterpret_cast<j_common_ptr>(&cinfo);
    install_error_manager(*common, job.err);
    if (setjmp(job.err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    job.progress.progress_monitor = on_jpeg_progress;
    cinfo.progress = &job.progress;
    jpeg_mem_src(&cinfo, job.bytes.data(), static_cast<unsigned long>(job.bytes.size()));
    jpeg_read_header(&cinfo, TRUE);

    if (!fits_pixel_cap(cinfo.image_width, cinfo.image_height)) fail_jpeg(common, kImageTooLarge);
    const bool four_component = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    // libjpeg turns YCCK into CMYK; gray, YCbCr and RGB come out as RGB.
    cinfo.out_color_space = four_component ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&cinfo);
    skip_flat_blocks(cinfo, job.flat);

    const std::uint32_t width = cinfo.output_width;
    const std::uint32_t height = cinfo.output_height;
    const int components = four_component ? 4 : 3;
    if (cinfo.output_components != components) fail_jpeg(common, "unexpected JPEG output layout");
    if (!allocate_image(job.image, width, height)) fail_jpeg(common, kOutOfMemory);
    if (four_component && !allocate_row(job.cmyk_row, std::size_t{4} * width)) {
        fail_jpeg(common, kOutOfMemory);
    }
    while (cinfo.output_scanline < height) {
        const std::uint32_t y = cinfo.output_scanline;
        JSAMPROW row = four_component ? job.cmyk_row.data() : job.image.at(0, y);
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) fail_jpeg(common, "JPEG decoding stalled");
        if (four_component) cmyk_row_to_rgb(job.cmyk_row.data(), job.image.at(0, y), width, cinfo.saw_Adobe_marker);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// The encoder's counterpart of the decoder's flat blocks: a block of eight
// by eight samples of one value (paper, and the inside of print and pencil
// on the review image) transforms and quantises to coefficients that depend
// only on that value and the component's quantisation. The library's own
// transform is run once per component and value, on the first such block,
// and its coefficients reused: the file is byte for byte the one the
// library writes (the transform and quantisation were over a third of
// encoding a page).
constexpr int kSampleValues = 1 << BITS_IN_JSAMPLE;

struct FlatSampleCache {
    bool seen[kSampleValues] = {};
    JBLOCK coefficients[kSampleValues];
};

struct FlatEncodeBlocks {
    void (*transform)(j_compress_ptr, jpeg_component_info*, JSAMPARRAY, JBLOCKROW, JDIMENSION, JDIMENSION,
                      JDIMENSION) = nullptr;  // the library's
    // Filled within the library's calls, which cannot allocate: the encoder
    // writes three components (YCbCr).
    FlatSampleCache components[3];
};

// The eight samples from `column` on of a row, as one word.
std::uint64_t row_word(JSAMPROW row, JDIMENSION column) {
    std::uint64_t word = 0;
    std::memcpy(&word, row + column, sizeof word);
    return word;
}

// The word of eight samples of the first sample's value.
std::uint64_t repeated_first(std::uint64_t word) { return std::uint64_t{0x0101010101010101} * (word & 0xFF); }

// True when the first row of the block at `column` is of one value: a
// textured block nearly always fails here.
bool first_row_flat(JSAMPROW row, JDIMENSION column) {
    const std::uint64_t first = row_word(row, column);
    return first == repeated_first(first);
}

// True when the block whose top left sample is rows[0][column] holds one
// value. The test stops at the first row that differs, most often the
// first: on a noisy page few blocks are flat, and testing all eight rows of
// each cost an eighth of the transforms it spares on a clean one.
bool block_is_flat(JSAMPARRAY rows, JDIMENSION column) {
    const std::uint64_t same = repeated_first(row_word(rows[0], column));
#pragma GCC unroll 8
    for (int r = 0; r < kDctRows; ++r)
        if (row_word(rows[r], column) != same) return false;
    return true;
}

// The cached coefficients of the block at `column` where it is flat and its
// value's first block has been transformed, else null.
const JCOEF* cached_flat_block(const FlatSampleCache& cache, JSAMPARRAY rows, JDIMENSION column) {
    if (!block_is_flat(rows, column)) return nullptr;
    const int value = GETJSAMPLE(rows[0][column]);
    return cache.seen[value] ? cache.coefficients[value] : nullptr;
}

// The blocks of a call that may hold a flat one: each flat block from the
// cache (filled on its value's first block), each run of textured ones by
// the library.
[[gnu::noinline]] void transform_with_flat_blocks(j_compress_ptr cinfo, FlatSampleCache& cache,
                                                  jpeg_component_info* component, JSAMPARRAY samples,
                                                  JBLOCKROW blocks, JDIMENSION start_row, JDIMENSION start_column,
                                                  JDIMENSION block_count) {
    const auto transform = static_cast<FlatEncodeBlocks*>(cinfo->client_data)->transform;
    JSAMPARRAY rows = samples + start_row;
    JDIMENSION textured_from = 0;
    const auto transform_textured = [&](JDIMENSION up_to) {
        if (up_to > textured_from) {
            transform(cinfo, component, samples, blocks + textured_from, start_row,
                      start_column + textured_from * DCTSIZE, up_to - textured_from);
        }
    };
    for (JDIMENSION b = 0; b < block_count; ++b) {
        const JDIMENSION column = start_column + b * DCTSIZE;
        if (!block_is_flat(rows, column)) continue;
        transform_textured(b);
        textured_from = b + 1;
        const int value = GETJSAMPLE(rows[0][column]);
        if (!cache.seen[value]) {
            transform(cinfo, component, samples, blocks + b, start_row, column, 1);
            std::memcpy(cache.coefficients[value], blocks[b], sizeof(JBLOCK));
            cache.seen[value] = true;
        } else {
            std::memcpy(blocks[b], cache.coefficients[value], sizeof(JBLOCK));
        }
    }
    transform_textured(block_count);
}

// Most often every block of a call with a flat first row is flat, of values
// met before: their coefficients are copied at once, and any other call
// goes on to the blocks one by one. Kept apart from the textured calls'
// path, and ending in a jump to the other, so that it saves few registers.
// It takes the library's arguments alone, so that the caller can jump to it
// too; `component` is one of the cached ones.
[[gnu::noinline]] void copy_or_transform_flat(j_compress_ptr cinfo, jpeg_component_info* component,
                                              JSAMPARRAY samples, JBLOCKROW blocks, JDIMENSION start_row,
                                              JDIMENSION start_column, JDIMENSION block_count) {
    FlatSampleCache& cache =
        static_cast<FlatEncodeBlocks*>(cinfo->client_data)->components[component->component_index];
    JSAMPARRAY rows = samples + start_row;
    if (block_count == 1 || block_count == 2) {
        const JCOEF* first = cached_flat_block(cache, rows, start_column);
        const JCOEF* second =
            first != nullptr && block_count == 2 ? cached_flat_block(cache, rows, start_column + DCTSIZE) : nullptr;
        if (first != nullptr && (block_count == 1 || second != nullptr)) {
            std::memcpy(blocks[0], first, sizeof(JBLOCK));
            if (second != nullptr) std::memcpy(blocks[1], second, sizeof(JBLOCK));
            return;
        }
    }
    return transform_with_flat_blocks(cinfo, cache, component, samples, blocks, start_row, start_column,
                                      block_count);
}

// The library calls its transform for the one or two blocks of a component
// in each MCU (more only where it pads the edge), so the call itself is kept
// short: a call whose blocks all differ in their first rows goes to the
// library at once.
void forward_transform_flat_aware(j_compress_ptr cinfo, jpeg_component_info* component, JSAMPARRAY samples,
                                  JBLOCKROW blocks, JDIMENSION start_row, JDIMENSION start_column,
                                  JDIMENSION block_count) {
    FlatEncodeBlocks& flat = *static_cast<FlatEncodeBlocks*>(cinfo->client_data);
    const int index = component->component_index;
    const JSAMPROW first_row = samples[start_row];
    const bool all_textured = block_count <= 2 && !first_row_flat(first_row, start_column) &&
                              (block_count < 2 || !first_row_flat(first_row, start_column + DCTSIZE));
    // Both calls last, so that the compiler can jump to them.
    if (all_textured || index < 0 || static_cast<std::size_t>(index) >= std::size(flat.components)) {
        return flat.transform(cinfo, component, samples, blocks, start_row, start_column, block_count);
    }
    return copy_or_transform_flat(cinfo, component, samples, blocks, start_row, start_column, block_count);
}

// Puts the flat block shortcut before the library's transform, once it is
// chosen (jpeg_start_compress).
void reuse_flat_block_coefficients(jpeg_compress_struct& cinfo, FlatEncodeBlocks& flat) {
    cinfo.client_data = &flat;
    flat.transform = cinfo.fdct->forward_DCT;
    cinfo.fdct->forward_DCT = forward_transform_flat_aware;
}

struct JpegEncodeJob {
    RgbView image;
    int quality = 0;
    JpegChroma chroma = JpegChroma::Full;
    JpegDct dct = JpegDct::Exact;
    jpeg_compress_struct cinfo{};
    JpegErrorManager err{};
    unsigned char* buffer = nullptr;  // grown by libjpeg with malloc; freed by the caller
    unsigned long size = 0;
    FlatEncodeBlocks flat;
};

// Holds no object with a destructor: libjpeg may leave it by longjmp.
bool run_jpeg_encode(JpegEncodeJob& job) {
    jpeg_compress_struct& cinfo = job.cinfo;
    install_error_manager(*reinterpret_cast<j_common_ptr>(&cinfo), job.err);
    if (setjmp(job.err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &job.buffer, &job.size);

    cinfo.image_width = job.image.width;
    cinfo.image_height = job.image.height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_colorspace(&cinfo, JCS_YCbCr);
    cinfo.write_JFIF_header = TRUE;
    cinfo.JFIF_major_version = 1;
    cinfo.JFIF_minor_version = 1;
    cinfo.density_unit = 0;  // no unit: the densities give only the pixel aspect ratio
    cinfo.X_density = 1;
    cinfo.Y_density = 1;
    // Standard tables scaled by quality, each entry clamped to 1..255 for baseline.
    jpeg_set_quality(&cinfo, job.quality, TRUE);
    // Brightness sampled 2x2 against colour 1x1 halves the colour resolution.
    const int luma_sampling = job.chroma == JpegChroma::Halved ? 2 : 1;
    for (int i = 0; i < cinfo.num_components; ++i) {
        cinfo.comp_info[i].h_samp_factor = i == 0 ? luma_sampling : 1;
        cinfo.comp_info[i].v_samp_factor = i == 0 ? luma_sampling : 1;
    }
    cinfo.optimize_coding = FALSE;
    cinfo.arith_code = FALSE;
    cinfo.dct_method = job.dct == JpegDct::Fast ? JDCT_IFAST : JDCT_ISLOW;

    jpeg_start_compress(&cinfo, TRUE);
    reuse_flat_block_coefficients(cinfo, job.flat);
    while (cinfo.next_scanline < cinfo.image_height) {
        // libjpeg reads input rows without writing them; its API just lacks const.
        JSAMPROW row = const_cast<std::uint8_t*>(job.image.at(0, cinfo.next_scanline));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

}  // namespace

Result<RgbImage> decode_jpeg(std::span<const std::uint8_t> bytes) {
    auto job = std::make_unique<JpegDecodeJob>();
    job->bytes = bytes;
    if (!run_jpeg_decode(*job)) return Error(job->err.message);
    return std::move(job->image);
}

}  // namespace kavrin::detail

namespace kavrin {

Result<std::string> encode_jpeg(RgbView image, int quality, JpegChroma chroma, JpegDct dct) {
    if (image.width == 0 || image.height == 0) return Error("boş görüntü JPEG olarak kaydedilemez");
    if (image.width > detail::kMaxJpegSide || image.height > detail::kMaxJpegSide) {
        return Error("görüntü JPEG için çok büyük: " + std::to_string(image.width) + "x" + std::to_string(image.height));
    }
    auto job = std::make_unique<detail::JpegEncodeJob>();
    job->image = image;
    job->quality = quality;
    job->chroma = chroma;
    job->dct = dct;
    const bool ok = detail::run_jpeg_encode(*job);
    // The output buffer is libjpeg's malloc block, also after a failure.
    const std::unique_ptr<unsigned char, decltype(&std::free)> buffer(job->buffer, &std::free);
    if (!ok) return Error(job->err.message);
    return std::string(reinterpret_cast<const char*>(buffer.get()), job->size);
}

}  // namespace kavrin

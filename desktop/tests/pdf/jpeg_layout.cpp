/*
 * Walks the marker segments of a JPEG from SOI up to the start of scan and gathers the JFIF
 * density, quantization tables, Huffman tables and frame header into one JpegLayout that tests
 * compare against expected encodings. Each segment's two-byte length, which counts itself but not
 * the marker, gives the offset of the next marker, so segments that are not parsed are simply
 * stepped over. Every read is bounds-checked, and malformed or truncated input throws
 * std::runtime_error instead of returning a partial layout.
 */
#include "jpeg_layout.hpp"

#include <stdexcept>

namespace kavrin::pdf::test {

namespace {

// Position in the 8x8 block of each coefficient in the order a DQT segment stores them.
constexpr int kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                             12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                             35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                             58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

}  // namespace

JpegLayout read_jpeg_layout(const std::string& jpeg) {
    // All reads go through this check, so a file that ends inside a segment, or that has no SOS at
    // all, throws here rather than reading past the string.
    const auto byte = [&jpeg](std::size_t at) {
        if (at >= jpeg.size()) throw std::runtime_error("JPEG ends inside a segment");
        return static_cast<int>(static_cast<unsigned char>(jpeg[at]));
    };
    // Big-endian 16-bit value: bytes 0x01 0x2C give 300.
    const auto word = [&byte](std::size_t at) { return byte(at) * 256 + byte(at + 1); };
    if (word(0) != 0xFFD8) throw std::runtime_error("no SOI");
    JpegLayout layout;
    // Just past the two SOI bytes.
    std::size_t at = 2;
    while (true) {
        if (byte(at) != 0xFF) throw std::runtime_error("no marker");
        const int marker = byte(at + 1);
        // The length includes its own two bytes, so a DQT segment holding one 8-bit table has
        // length 67 and a 65-byte body.
        const std::size_t length = static_cast<std::size_t>(word(at + 2));
        const std::size_t body = at + 4;
        const std::size_t end = at + 2 + length;
        // Stops before the scan: what follows SOS is entropy-coded data, not more length-prefixed
        // segments.
        if (marker == 0xDA) break;
        // The five-byte compare includes the terminating NUL. The density unit sits after the two
        // version bytes, and the two densities follow it.
        if (marker == 0xE0 && jpeg.compare(body, 5, std::string("JFIF\0", 5)) == 0) {
            layout.jfif = true;
            layout.density_unit = byte(body + 7);
            layout.x_density = word(body + 8);
            layout.y_density = word(body + 10);
        } else if (marker == 0xDB) {
            // Each 8-bit table takes one Pq/Tq byte plus 64 values, 65 bytes in all, and one
            // segment may hold several tables.
            for (std::size_t p = body; p < end; p += 65) {
                // A nonzero high nibble means 16-bit entries (129 bytes per table), which the
                // 65-byte stride cannot walk.
                if (byte(p) >> 4 != 0) throw std::runtime_error("16-bit quantization table");
                std::array<int, 64> table{};
                // Values arrive in zigzag order; kZigzag maps each one to its row-order position.
                for (int i = 0; i < 64; ++i) table[static_cast<std::size_t>(kZigzag[i])] = byte(p + 1 + static_cast<std::size_t>(i));
                // The low nibble is the table id; a later table with the same id replaces the
                // earlier one.
                layout.quant_tables[byte(p) & 15] = table;
            }
        } else if (marker == 0xC4) {
            for (std::size_t p = body; p < end;) {
                // This equals the class/id byte itself, for example 0x10 for AC table 0.
                const int key = (byte(p) >> 4) * 16 + (byte(p) & 15);
                std::vector<int> counts;
                int total = 0;
                // Counts of codes of lengths 1 to 16; their sum is how many symbol values follow.
                for (std::size_t i = 0; i < 16; ++i) {
                    counts.push_back(byte(p + 1 + i));
                    total += counts.back();
                }
                std::vector<int> values;
                for (std::size_t i = 0; i < static_cast<std::size_t>(total); ++i) values.push_back(byte(p + 17 + i));
                layout.huffman_counts[key] = counts;
                layout.huffman_values[key] = values;
                // Skips the class byte, the 16 counts and the values: 29 bytes for a DC table with
                // 12 symbols.
                p += 17 + static_cast<std::size_t>(total);
            }
        } else if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            layout.frame_marker = marker;
            layout.precision = byte(body);
            layout.height = word(body + 1);
            layout.width = word(body + 3);
            // Each component takes three bytes: the id, a sampling byte (H in the high nibble, V
            // in the low), and a quantization table selector.
            const int count = byte(body + 5);
            for (int i = 0; i < count; ++i) {
                const std::size_t c = body + 6 + 3 * static_cast<std::size_t>(i);
                layout.components.push_back({byte(c), byte(c + 1) >> 4, byte(c + 1) & 15, byte(c + 2)});
            }
        }
        // Also steps over segments not parsed above, such as COM or other APPn segments.
        at = end;
    }
    return layout;
}

}  // namespace kavrin::pdf::test

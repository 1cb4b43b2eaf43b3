/*
 * Builds a ZIP archive in memory for the update tests. Each entry becomes a local header followed
 * by its name and its bytes, either stored or raw-deflated with zlib, while a matching central
 * directory record is collected alongside. The directory and the end record are appended after the
 * last entry. Sizes and offsets are written as 32-bit little-endian fields and counts as 16-bit
 * ones, with no ZIP64 record, and names go in unchanged.
 */
#pragma once
// Small ZIP archives made in tests: entries stored or deflated, names as given.

#include <zlib.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kavrin::test_zip {

struct ZipEntry {
    std::string name;
    std::string bytes;
    bool deflate = false;
};

// Appends the low width bytes of value, least significant first, so width 2 keeps only the low 16
// bits.
inline void put_le(std::string& out, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

inline std::string raw_deflate(std::string_view bytes) {
    z_stream stream{};
    // A negative window size makes zlib write raw deflate data without its header and checksum,
    // which is the form ZIP method 8 stores. Sizing the buffer with deflateBound lets a single
    // Z_FINISH call complete.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

inline std::string make_zip(const std::vector<ZipEntry>& entries) {
    std::string out;
    std::string directory;
    for (const ZipEntry& entry : entries) {
        // The CRC and the uncompressed size are taken over the original bytes; the compressed size
        // is taken over what is stored.
        const std::string data = entry.deflate ? raw_deflate(entry.bytes) : entry.bytes;
        const auto crc = static_cast<std::uint32_t>(
            crc32(0L, reinterpret_cast<const Bytef*>(entry.bytes.data()), static_cast<uInt>(entry.bytes.size())));
        const std::uint16_t method = entry.deflate ? 8 : 0;
        // The local header's offset is kept for the central directory record that points back to
        // it.
        const auto offset = static_cast<std::uint32_t>(out.size());
        put_le(out, 0x04034b50, 4);
        put_le(out, 20, 2);
        put_le(out, 0, 2);
        put_le(out, method, 2);
        put_le(out, 0, 4);
        put_le(out, crc, 4);
        put_le(out, static_cast<std::uint32_t>(data.size()), 4);
        put_le(out, static_cast<std::uint32_t>(entry.bytes.size()), 4);
        put_le(out, static_cast<std::uint32_t>(entry.name.size()), 2);
        put_le(out, 0, 2);
        out += entry.name + data;
        put_le(directory, 0x02014b50, 4);
        put_le(directory, 20, 2);
        put_le(directory, 20, 2);
        put_le(directory, 0, 2);
        put_le(directory, method, 2);
        put_le(directory, 0, 4);
        put_le(directory, crc, 4);
        put_le(directory, static_cast<std::uint32_t>(data.size()), 4);
        put_le(directory, static_cast<std::uint32_t>(entry.bytes.size()), 4);
        put_le(directory, static_cast<std::uint32_t>(entry.name.size()), 2);
        put_le(directory, 0, 2);
        put_le(directory, 0, 2);
        put_le(directory, 0, 2);
        put_le(directory, 0, 2);
        put_le(directory, 0, 4);
        put_le(directory, offset, 4);
        directory += entry.name;
    }
    // The end record gives the entry count twice, the directory size and where the directory
    // starts, right after the last entry's data.
    const auto directory_offset = static_cast<std::uint32_t>(out.size());
    out += directory;
    put_le(out, 0x06054b50, 4);
    put_le(out, 0, 2);
    put_le(out, 0, 2);
    put_le(out, static_cast<std::uint32_t>(entries.size()), 2);
    put_le(out, static_cast<std::uint32_t>(entries.size()), 2);
    put_le(out, static_cast<std::uint32_t>(directory.size()), 4);
    put_le(out, directory_offset, 4);
    put_le(out, 0, 2);
    return out;
}

}  // namespace kavrin::test_zip

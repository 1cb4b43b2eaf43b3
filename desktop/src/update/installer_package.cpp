/*
 * Turns a downloaded update package into the installer's bytes. A package that already starts like
 * an ELF executable or a "#!" script is returned as it is. A package that starts with a ZIP local
 * header is searched from its end for the end-of-central-directory record, whose single central
 * entry leads to the local header and then to the entry's data. That data is copied when stored or
 * inflated with zlib when deflated, its CRC-32 must match the directory's, and the result must
 * again look like an installer. Offsets read from the archive are checked against its size before
 * they are followed.
 */
#include "update/installer_package.hpp"

#include <zlib.h>

#include <cstdint>
#include <limits>

namespace kavrin::update {

namespace {

constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::uint32_t kCentralHeader = 0x02014b50;
constexpr std::uint32_t kEndOfCentralDirectory = 0x06054b50;
// The fixed part of the end record. The archive comment that may follow it is at most
// kMaxCommentBytes long, so the record starts within the last 22 + 65535 bytes.
constexpr std::size_t kEndRecordBytes = 22;
constexpr std::size_t kMaxCommentBytes = 0xFFFF;
// Fixed parts of the central and local headers, before their variable-length name, extra and
// comment fields.
constexpr std::size_t kCentralHeaderBytes = 46;
constexpr std::size_t kLocalHeaderBytes = 30;
constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflated = 8;
// Bit 0 of the general-purpose flags marks an encrypted entry.
constexpr std::uint16_t kEncryptedFlag = 0x0001;
// A 32-bit field with this value says the real one is in a ZIP64 record.
constexpr std::uint32_t kZip64Marker = 0xFFFFFFFF;

// The magic is split into two literals because "\x7fELF" would read 'E' and 'F' as further hex
// digits of the escape. Only the first bytes are looked at.
bool is_installer(std::string_view bytes) { return bytes.starts_with("\x7f" "ELF") || bytes.starts_with("#!"); }

// Whether `bytes` holds `count` bytes from `at`, written so that no subtraction
// can wrap on an archive shorter than the record asked for.
bool holds(std::string_view bytes, std::size_t at, std::size_t count) {
    // Comparing `count` first keeps `bytes.size() - count` from wrapping. For example, with count
    // 30 on a 20-byte archive it returns false before subtracting.
    return count <= bytes.size() && at <= bytes.size() - count;
}

// Reads `width` bytes (2 or 4) least significant first. For example, the bytes 0x34 0x12 with
// width 2 give 0x1234. The caller must have checked that the bytes exist.
std::uint32_t read_le(std::string_view bytes, std::size_t at, int width) {
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// Absolute names (from the root or a drive) and ".." steps could place the
// entry outside the folder it is meant for.
bool safe_entry_name(std::string_view name) {
    // An empty name, or one starting with a slash or a backslash, is refused.
    if (name.empty() || name.front() == '/' || name.front() == '\\') return false;
    // A second character ':' marks a drive-letter name such as "C:x".
    if (name.size() >= 2 && name[1] == ':') return false;
    // A trailing separator names a folder, not the installer file.
    if (name.back() == '/' || name.back() == '\\') return false;
    // Splits on both '/' and '\\'. For example, "a/../b" yields "a", "..", "b" and is refused at
    // "..". Only an exact ".." part is refused, so "..a" passes. The loop ends at the last part,
    // because the name does not end with a separator.
    for (std::size_t start = 0; start <= name.size();) {
        const std::size_t end = name.find_first_of("/\\", start);
        const std::string_view part = name.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (part == "..") return false;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return true;
}

Result<std::string> inflate_raw(std::string_view compressed, std::size_t size) {
    std::string out(size, '\0');
    z_stream stream{};
    // Negative window bits tell zlib to expect raw deflate data with no zlib header, which is how
    // ZIP stores it.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return Error("arşiv açılamadı");
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    // One Z_FINISH call into a buffer of exactly the declared size. Output that would be longer
    // cannot reach Z_STREAM_END, and output that is shorter gives a smaller total_out, so either
    // case fails at the check below.
    const int code = inflate(&stream, Z_FINISH);
    const std::size_t produced = stream.total_out;
    inflateEnd(&stream);
    if (code != Z_STREAM_END || produced != size) return Error("arşivdeki kurulum dosyası bozuk");
    return out;
}

// Accepts only an archive with one entry on one disk. The declared size is checked against `limit`
// before anything is inflated.
Result<std::string> single_entry(std::string_view zip, std::size_t limit) {
    const Error invalid{std::string(kInvalidFormat)};
    if (zip.size() < kEndRecordBytes) return invalid;
    std::size_t end = std::string_view::npos;
    // The lowest offset the record can start at. For example, a 100000-byte archive gives 100000 -
    // 22 - 65535 = 34443, and a 100-byte one gives 0.
    const std::size_t lowest = zip.size() > kEndRecordBytes + kMaxCommentBytes ? zip.size() - kEndRecordBytes - kMaxCommentBytes : 0;
    // Scans backwards from the last possible start. Stopping at `lowest` keeps the unsigned offset
    // from wrapping below zero.
    for (std::size_t at = zip.size() - kEndRecordBytes;; --at) {
        if (read_le(zip, at, 4) == kEndOfCentralDirectory) {
            end = at;
            break;
        }
        if (at == lowest) break;
    }
    if (end == std::string_view::npos) return invalid.context("arşivin sonu bulunamadı").context(invalid.message());
    // In the end record, the entries on this disk are at +8, the total entries at +10 and the
    // central directory's offset at +16. Both counts must be 1.
    const std::uint32_t entries = read_le(zip, end + 10, 2);
    const std::uint32_t directory = read_le(zip, end + 16, 4);
    if (entries != 1 || read_le(zip, end + 8, 2) != 1)
        return Error("arşivde tek bir kurulum dosyası olmalı, " + std::to_string(entries) + " giriş var").context(invalid.message());
    if (!holds(zip, directory, kCentralHeaderBytes) || read_le(zip, directory, 4) != kCentralHeader)
        return Error("arşivin dizini bozuk").context(invalid.message());

    // In the central header, the flags are at +8, the method at +10, the CRC at +16, the sizes at
    // +20 and +24, the name length at +28 and the local header's offset at +42.
    const std::uint16_t flags = static_cast<std::uint16_t>(read_le(zip, directory + 8, 2));
    const std::uint16_t method = static_cast<std::uint16_t>(read_le(zip, directory + 10, 2));
    const std::uint32_t crc = read_le(zip, directory + 16, 4);
    const std::uint32_t compressed_size = read_le(zip, directory + 20, 4);
    const std::uint32_t size = read_le(zip, directory + 24, 4);
    const std::uint32_t name_length = read_le(zip, directory + 28, 2);
    const std::uint32_t local = read_le(zip, directory + 42, 4);
    if (directory + kCentralHeaderBytes + name_length > zip.size()) return Error("arşivin dizini bozuk").context(invalid.message());
    const std::string_view name = zip.substr(directory + kCentralHeaderBytes, name_length);
    if (!safe_entry_name(name)) return Error("arşivdeki dosya adı güvenli değil: " + std::string(name)).context(invalid.message());
    if ((flags & kEncryptedFlag) != 0) return Error("arşiv şifreli").context(invalid.message());
    if (method != kStored && method != kDeflated) return Error("arşivin sıkıştırma yöntemi desteklenmiyor").context(invalid.message());
    if (compressed_size == kZip64Marker || size == kZip64Marker || local == kZip64Marker)
        return Error("ZIP64 arşivi desteklenmiyor").context(invalid.message());
    // The declared size is tested here. The inflation below then ensures that the real size equals
    // it.
    if (size > limit) return Error("arşivdeki kurulum dosyası " + std::to_string(limit) + " bayttan büyük").context(invalid.message());

    if (!holds(zip, local, kLocalHeaderBytes) || read_le(zip, local, 4) != kLocalHeader)
        return Error("arşivin yerel başlığı bozuk").context(invalid.message());
    // The data starts after the local header's own name and extra fields, whose lengths at +26 and
    // +28 can differ from the central header's.
    const std::size_t data = local + kLocalHeaderBytes + read_le(zip, local + 26, 2) + read_le(zip, local + 28, 2);
    // Written as two comparisons so that `zip.size() - data` cannot wrap.
    if (data > zip.size() || compressed_size > zip.size() - data) return Error("arşiv kısa").context(invalid.message());
    const std::string_view stored = zip.substr(data, compressed_size);
    // A stored entry must have equal compressed and uncompressed sizes.
    Result<std::string> entry = method == kStored ? (compressed_size == size ? Result<std::string>(std::string(stored))
                                                                             : Result<std::string>(Error("arşiv bozuk")))
                                                  : inflate_raw(stored, size);
    if (!entry) return std::move(entry).error().context(invalid.message());
    // zlib's crc32 starting from 0, over the unpacked bytes.
    if (crc32(0L, reinterpret_cast<const Bytef*>(entry->data()), static_cast<uInt>(entry->size())) != crc)
        return Error("arşivdeki kurulum dosyasının CRC değeri tutmuyor").context(invalid.message());
    return entry;
}

}  // namespace

// The limit applies only to an archive's entry. A package that is already an installer is returned
// whatever its size.
Result<std::string> installer_from_package(std::string_view package, std::size_t limit) {
    if (is_installer(package)) return std::string(package);
    if (!package.starts_with("PK\x03\x04")) return Error(kInvalidFormat);
    Result<std::string> entry = single_entry(package, limit);
    if (!entry) return entry;
    // The unpacked entry must itself begin like an installer, so an archive holding some other
    // file is refused.
    if (!is_installer(*entry)) return Error("arşivdeki dosya bir kurulum programı değil").context(kInvalidFormat);
    return entry;
}

}  // namespace kavrin::update

/*
 * Wire format of the helper messages. A frame is a 4-byte little-endian length, then the kind
 * byte, then the body, and the length counts the kind byte as well as the body. BodyWriter appends
 * fixed-width little-endian numbers and length-prefixed texts. BodyReader takes them back in the
 * same order. Once any read runs past the end or breaks a limit, the reader stays failed, so a
 * caller can read several fields and check once.
 */
#include "helper/messages.hpp"

#include <bit>
#include <cstring>

namespace kavrin::helper {

namespace {

template <class T>
void put(std::string& out, T value) {
    // Little-endian: byte i holds bits 8i to 8i+7, whatever the host's byte order.
    for (std::size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<char>((static_cast<std::uint64_t>(value) >> (8 * i)) & 0xff));
}

template <class T>
T get(std::string_view bytes) {
    std::uint64_t value = 0;
    // Callers hand over at least sizeof(T) bytes, which take has already checked.
    for (std::size_t i = 0; i < sizeof(T); ++i) value |= std::uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
    return static_cast<T>(value);
}

}  // namespace

std::string frame_of(const Message& message) {
    std::string out;
    out.reserve(kHeaderBytes + message.body.size());
    // The length counts the kind byte too, so an empty body gives length 1 and a 10-byte body
    // gives 11. decode_frame rejects a length of 0 for this reason.
    put(out, static_cast<std::uint32_t>(message.body.size() + 1));
    out.push_back(static_cast<char>(message.kind));
    out += message.body;
    return out;
}

BodyWriter& BodyWriter::u8(std::uint8_t value) {
    put(body_, value);
    return *this;
}
BodyWriter& BodyWriter::i32(std::int32_t value) {
    put(body_, static_cast<std::uint32_t>(value));
    return *this;
}
BodyWriter& BodyWriter::u32(std::uint32_t value) {
    put(body_, value);
    return *this;
}
BodyWriter& BodyWriter::u64(std::uint64_t value) {
    put(body_, value);
    return *this;
}
// A double travels as its 64-bit pattern, so NaN and infinities pass through unchanged; readers
// that need finite values check for themselves.
BodyWriter& BodyWriter::f64(double value) { return u64(std::bit_cast<std::uint64_t>(value)); }
BodyWriter& BodyWriter::text(std::string_view value) {
    // A text is a u32 byte length followed by the raw bytes, with no terminator.
    put(body_, static_cast<std::uint32_t>(value.size()));
    body_ += value;
    return *this;
}

std::optional<std::string_view> BodyReader::take(std::size_t bytes) {
    // After one failure every later take fails too, even one that would fit, so a run of reads
    // needs a single ok() or done() check at the end.
    if (!ok_ || bytes > rest_.size()) {
        ok_ = false;
        return std::nullopt;
    }
    const std::string_view taken = rest_.substr(0, bytes);
    rest_.remove_prefix(bytes);
    return taken;
}

std::optional<std::uint8_t> BodyReader::u8() {
    const auto bytes = take(1);
    if (!bytes) return std::nullopt;
    return get<std::uint8_t>(*bytes);
}
std::optional<std::int32_t> BodyReader::i32() {
    const auto bytes = take(4);
    if (!bytes) return std::nullopt;
    return static_cast<std::int32_t>(get<std::uint32_t>(*bytes));
}
std::optional<std::uint32_t> BodyReader::u32() {
    const auto bytes = take(4);
    if (!bytes) return std::nullopt;
    return get<std::uint32_t>(*bytes);
}
std::optional<std::uint64_t> BodyReader::u64() {
    const auto bytes = take(8);
    if (!bytes) return std::nullopt;
    return get<std::uint64_t>(*bytes);
}

std::optional<double> BodyReader::f64() {
    const auto bits = u64();
    if (!bits) return std::nullopt;
    return std::bit_cast<double>(*bits);
}

std::optional<std::string> BodyReader::text(std::size_t max_bytes) {
    const auto length = u32();
    // A length above max_bytes fails before any bytes are taken or copied.
    if (!length || *length > max_bytes) {
        ok_ = false;
        return std::nullopt;
    }
    const auto bytes = take(*length);
    if (!bytes) return std::nullopt;
    return std::string(*bytes);
}

std::optional<std::uint32_t> BodyReader::count(std::size_t min_item_bytes) {
    const auto n = u32();
    // Rejects a count that the bytes left could not hold. With 100 bytes left and items of at
    // least 16 bytes, any count above 6 fails, which bounds the loops and reservations that
    // follow. A min_item_bytes of 0 skips this check.
    if (!n || (min_item_bytes > 0 && *n > rest_.size() / min_item_bytes)) {
        ok_ = false;
        return std::nullopt;
    }
    return n;
}

}  // namespace kavrin::helper

/*
 * Wire format of the local-scanner messages. Each encoder writes a status or code first, then its
 * fields in a fixed order. An option entry carries constraint data only for the type its
 * constraint_type names, and carries a value only behind a 0/1 presence byte. The decoders follow
 * the same order through BodyReader. They bound every count by the bytes left, cap each text at
 * kMaxSaneText, and reject trailing bytes.
 */
#include "helper/sane_messages.hpp"

namespace kavrin::helper {

namespace {

// The fewest bytes an encoded item takes: four empty texts; a bare option.
constexpr std::size_t kMinDeviceBytes = 4 * 4;
constexpr std::size_t kMinOptionBytes = 4 + 6 * 4 + 1;
constexpr std::size_t kWordBytes = 4;
// A string-list entry takes at least its 4-byte length.
constexpr std::size_t kMinTextBytes = 4;

}  // namespace

Message encode(const SaneDevices& devices) {
    BodyWriter body;
    // The count is written as a u32, and decode_devices bounds it at 16 bytes per device, the size
    // of four empty-text lengths.
    body.i32(devices.status).u32(static_cast<std::uint32_t>(devices.devices.size()));
    for (const SaneDeviceEntry& d : devices.devices) body.text(d.name).text(d.vendor).text(d.model).text(d.type);
    return {Kind::Devices, body.take()};
}

Message encode(const SaneOptions& options) {
    BodyWriter body;
    body.i32(options.status).u32(static_cast<std::uint32_t>(options.options.size()));
    for (const SaneOption& o : options.options) {
        // Constraint data follows only for range, word list and string list. Any other
        // constraint_type writes nothing more, and the decoder has to take the same branch.
        body.text(o.name).i32(o.type).i32(o.unit).i32(o.size).i32(o.cap).i32(o.constraint_type);
        if (o.constraint_type == kConstraintRange) body.i32(o.range_min).i32(o.range_max).i32(o.range_quant);
        if (o.constraint_type == kConstraintWordList) {
            body.u32(static_cast<std::uint32_t>(o.words.size()));
            for (std::int32_t word : o.words) body.i32(word);
        }
        if (o.constraint_type == kConstraintStringList) {
            body.u32(static_cast<std::uint32_t>(o.strings.size()));
            for (const std::string& s : o.strings) body.text(s);
        }
        // A presence byte, then the value text; an option whose value was not read costs one byte
        // here.
        body.u8(o.value ? 1 : 0);
        if (o.value) body.text(*o.value);
    }
    return {Kind::Options, body.take()};
}

Message encode(const SaneFrameStart& s) {
    BodyWriter body;
    body.i32(s.status).i32(s.format).u8(s.last_frame ? 1 : 0).i32(s.bytes_per_line).i32(s.pixels_per_line)
        .i32(s.lines).i32(s.depth);
    return {Kind::FrameStart, body.take()};
}

Message encode(const HelperFailure& failure) {
    BodyWriter body;
    body.i32(failure.code).text(failure.text);
    return {Kind::Failure, body.take()};
}

std::optional<SaneDevices> decode_devices(const std::string& bytes) {
    BodyReader body(bytes);
    SaneDevices devices;
    const auto status = body.i32();
    // A count above a sixteenth of the bytes left fails at once: 40 bytes left allow at most 2
    // devices.
    const auto count = body.count(kMinDeviceBytes);
    if (!status || !count) return std::nullopt;
    devices.status = *status;
    for (std::uint32_t i = 0; i < *count; ++i) {
        auto name = body.text(kMaxSaneText), vendor = body.text(kMaxSaneText), model = body.text(kMaxSaneText),
             type = body.text(kMaxSaneText);
        // One ok() check covers all four texts, because any failed read, including one over
        // kMaxSaneText, leaves the reader failed.
        if (!body.ok()) return std::nullopt;
        devices.devices.push_back({std::move(*name), std::move(*vendor), std::move(*model), std::move(*type)});
    }
    if (!body.done()) return std::nullopt;
    return devices;
}

std::optional<SaneOptions> decode_options(const std::string& bytes) {
    BodyReader body(bytes);
    SaneOptions options;
    const auto status = body.i32();
    const auto count = body.count(kMinOptionBytes);
    if (!status || !count) return std::nullopt;
    options.status = *status;
    for (std::uint32_t i = 0; i < *count; ++i) {
        SaneOption o;
        auto name = body.text(kMaxSaneText);
        // Five fields are read back to back and checked once below.
        auto type = body.i32(), unit = body.i32(), size = body.i32(), cap = body.i32(), constraint = body.i32();
        if (!body.ok()) return std::nullopt;
        o.name = std::move(*name);
        o.type = *type, o.unit = *unit, o.size = *size, o.cap = *cap, o.constraint_type = *constraint;
        // A constraint_type outside 1 to 3 reads nothing more, matching the encoder.
        if (o.constraint_type == kConstraintRange) {
            auto min = body.i32(), max = body.i32(), quant = body.i32();
            if (!body.ok()) return std::nullopt;
            o.range_min = *min, o.range_max = *max, o.range_quant = *quant;
        } else if (o.constraint_type == kConstraintWordList) {
            const auto words = body.count(kWordBytes);
            if (!words) return std::nullopt;
            // count has already bounded words by the bytes left at 4 each, so each i32 read here
            // has its bytes.
            for (std::uint32_t w = 0; w < *words; ++w) o.words.push_back(body.i32().value_or(0));
        } else if (o.constraint_type == kConstraintStringList) {
            const auto strings = body.count(kMinTextBytes);
            if (!strings) return std::nullopt;
            for (std::uint32_t s = 0; s < *strings; ++s) {
                auto text = body.text(kMaxSaneText);
                if (!text) return std::nullopt;
                o.strings.push_back(std::move(*text));
            }
        }
        const auto has_value = body.u8();
        // The presence byte must be 0 or 1; anything else fails the whole list.
        if (!has_value || *has_value > 1) return std::nullopt;
        if (*has_value == 1) {
            auto value = body.text(kMaxSaneText);
            if (!value) return std::nullopt;
            o.value = std::move(*value);
        }
        options.options.push_back(std::move(o));
    }
    // Any bytes after the last option make the whole list invalid.
    if (!body.done()) return std::nullopt;
    return options;
}

std::optional<SaneFrameStart> decode_frame_start(const std::string& bytes) {
    BodyReader body(bytes);
    SaneFrameStart s;
    auto status = body.i32(), format = body.i32();
    auto last = body.u8();
    auto bytes_per_line = body.i32(), pixels = body.i32(), lines = body.i32(), depth = body.i32();
    // The body is a fixed 25 bytes: status, format, a last-frame byte, then four i32 fields. The
    // last-frame byte must be 0 or 1.
    if (!body.done() || *last > 1) return std::nullopt;
    s.status = *status, s.format = *format, s.last_frame = *last == 1, s.bytes_per_line = *bytes_per_line,
    s.pixels_per_line = *pixels, s.lines = *lines, s.depth = *depth;
    return s;
}

std::optional<HelperFailure> decode_failure(const std::string& bytes) {
    BodyReader body(bytes);
    auto code = body.i32();
    auto text = body.text(kMaxSaneText);
    if (!body.done()) return std::nullopt;
    return HelperFailure{*code, std::move(*text)};
}

std::optional<std::int32_t> decode_status(const std::string& bytes) {
    BodyReader body(bytes);
    auto status = body.i32();
    // A FrameEnd body is exactly one i32.
    if (!body.done()) return std::nullopt;
    return status;
}

}  // namespace kavrin::helper

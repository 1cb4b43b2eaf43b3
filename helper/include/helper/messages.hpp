#pragma once
// The messages between the program and its helper process. Each message is a
// frame: its length (4 bytes, little-endian, counting the kind and the body),
// its kind (1 byte) and its body, a sequence of fixed-size numbers and
// length-prefixed byte strings. Every length is checked against what is left
// before anything is taken, so a helper that writes garbage can only make a
// read fail, never make the program allocate what it names.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavrin::helper {

enum class Kind : std::uint8_t {
    // program → helper, local scanners
    ListDevices = 1,
    OpenDevice = 2,   // name
    SetOption = 3,    // index i32, value bytes
    StartFrame = 4,
    CancelFrame = 5,  // ends the frame being sent, or the batch between frames
    Close = 6,
    // helper → program, local scanners
    Devices = 20,     // status i32, count u32, (name, vendor, model, type)…
    Options = 21,     // status i32, count u32, option…
    FrameStart = 22,  // status i32, format i32, last u8, bytes_per_line i32, pixels_per_line i32, lines i32, depth i32
    FrameData = 23,   // bytes
    FrameEnd = 24,    // status i32 (SANE_STATUS_GOOD: the frame is complete)
    Cancelled = 25,
    Failure = 26,     // code i32 (an HRESULT), text: the helper cannot serve at all
    // program → helper, PDF pages
    OpenPdf = 40,     // path, with qpdf u8
    RenderPage = 41,  // index u64, draw u8
    // helper → program, PDF pages
    PdfOpened = 60,     // ok u8, text, count u32, page…
    PageRendered = 61,  // ok u8, text, scan u8, blank u8, dpi f64, JPEG bytes
};

struct Message {
    Kind kind{};
    std::string body;
};

// The frame header: length and kind.
inline constexpr std::size_t kHeaderBytes = 5;

// The whole frame of a message.
std::string frame_of(const Message& message);

// Builds a body.
class BodyWriter {
public:
    BodyWriter& u8(std::uint8_t value);
    BodyWriter& i32(std::int32_t value);
    BodyWriter& u32(std::uint32_t value);
    BodyWriter& u64(std::uint64_t value);
    BodyWriter& f64(double value);             // the IEEE 754 bits as u64
    BodyWriter& text(std::string_view value);  // u32 length, bytes
    std::string take() { return std::move(body_); }

private:
    std::string body_;
};

// Reads a body; every read fails (none) past the end, and a failed read
// leaves the reader failed.
class BodyReader {
public:
    explicit BodyReader(std::string_view body) : rest_(body) {}
    std::optional<std::uint8_t> u8();
    std::optional<std::int32_t> i32();
    std::optional<std::uint32_t> u32();
    std::optional<std::uint64_t> u64();
    std::optional<double> f64();
    // A length-prefixed string of at most `max_bytes`.
    std::optional<std::string> text(std::size_t max_bytes);
    // A count of items each at least `min_item_bytes` long, no more than fit.
    std::optional<std::uint32_t> count(std::size_t min_item_bytes);
    // True when everything was read and nothing failed.
    bool done() const { return ok_ && rest_.empty(); }
    bool ok() const { return ok_; }

private:
    std::optional<std::string_view> take(std::size_t bytes);
    std::string_view rest_;
    bool ok_ = true;
};

}  // namespace kavrin::helper

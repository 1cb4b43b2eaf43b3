#pragma once
// The records by which the program names a scanner, the settings of one scan,
// the callback that receives scanned pages, and a scanner's status; with the
// readers of what the page sends. A ScannerInfo is read from an object
// (members in any order, others skipped, one given twice refused) or from an
// array of its values in field order.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "common/json.hpp"

namespace kavrin::scanner {

// The protocol that reaches a scanner. A record's "backend" text is read into
// it once, where the record is read: exactly "wsd" and exactly "wia" name
// their protocols, and every other text is eSCL. Nothing else in the program
// decides on the text; a text other than the three names is kept to be
// written back as it was stored (ScannerInfo::stored_backend).
enum class Backend { Escl, Wsd, Wia };

Backend backend_from_text(std::string_view text);
// "escl", "wsd" or "wia".
std::string_view backend_name(Backend backend);

// The backend of a record that names none.
Backend default_backend();

struct ScannerInfo {
    std::string id;
    std::string name;
    std::string host;
    std::uint16_t port = 0;
    std::string root;
    bool has_adf = false;
    bool duplex = false;
    std::optional<std::uint32_t> feeder_capacity;
    std::vector<std::uint32_t> resolutions;
    std::optional<std::string> serial;
    Backend backend = default_backend();
    // The "backend" text as read when it is none of "escl", "wsd" and "wia"
    // (the record then speaks eSCL); none for a record the program made.
    std::optional<std::string> stored_backend = std::nullopt;
    bool operator==(const ScannerInfo&) const = default;
};

Result<ScannerInfo> read_scanner_info(const json::Value& value);

// The "backend" text a record is written with: the text it was read with, or
// the name of its protocol.
std::string backend_text(const ScannerInfo& scanner);

enum class ScanSource { Feeder, Platen };

// "Feeder" or "Platen".
std::string_view scan_source_name(ScanSource source);

struct ScanOptions {
    ScanSource source = ScanSource::Feeder;
    std::uint32_t dpi = 0;  // both axes
    bool duplex = false;    // used with the feeder only
    bool color = false;     // 24-bit colour, else 8-bit grey
    bool operator==(const ScanOptions&) const = default;
};

// All four members are required; it is never written.
Result<ScanOptions> read_scan_options(const json::Value& value);

// Receives each page of an acquisition in arrival order, on the acquisition's
// thread, which waits for it: the page number (1 for the first page received)
// and the page's bytes, whose ownership passes to the sink. An error ends the
// acquisition with that error.
using PageSink = std::function<Status(std::uint32_t page_number, std::vector<std::uint8_t> bytes)>;

struct ScannerStatusInfo {
    std::string state;
    std::optional<std::string> adf_state;
    bool operator==(const ScannerStatusInfo&) const = default;
};

}  // namespace kavrin::scanner

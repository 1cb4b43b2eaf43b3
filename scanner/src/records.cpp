/*
 * Reads ScannerInfo and ScanOptions from parsed JSON through field tables given to
 * json::read_record. It also maps a backend between its stored text and the Backend enum. A
 * backend text that is not recognised still parses, as eSCL, and the original text is kept beside
 * it so that backend_text gives it back unchanged.
 */
#include "scanner/records.hpp"

#include <limits>
#include <utility>

#include "common/json_read.hpp"

namespace kavrin::scanner {

namespace {

// Accepts only integer literals up to 65535. For example, 65536 fails as an invalid value, and a
// non-integer literal fails as an invalid type.
Result<std::uint16_t> read_u16(const json::Value& value) {
    if (value.kind != json::Kind::Number || !value.is_integer_literal()) return json::invalid_type(value, "u16");
    auto wide = json::read_u64(value);
    if (!wide || *wide > std::numeric_limits<std::uint16_t>::max()) return json::invalid_value(value, "u16");
    return static_cast<std::uint16_t>(*wide);
}

Result<ScanSource> read_scan_source(const json::Value& value) {
    // The index is cast straight to ScanSource, so this order must match the enum's.
    static constexpr std::string_view kNames[] = {"Feeder", "Platen"};
    auto index = json::read_variant(value, kNames, /*allow_empty_object=*/false);
    if (!index) return index.error();
    return static_cast<ScanSource>(*index);
}

// Holds the parsed Backend, plus the raw text only when that text is not its backend's canonical
// name.
struct StoredBackend {
    Backend backend = default_backend();
    std::optional<std::string> text;
};

// The one place where a backend text becomes a Backend.
Result<StoredBackend> read_backend(const json::Value& value) {
    auto text = json::read_string(value);
    if (!text) return text.error();
    StoredBackend stored{backend_from_text(*text), std::nullopt};
    // Matching is case-sensitive. For example, "WSD" becomes Escl and, since it differs from
    // "escl", is kept, while "wsd" is not kept.
    if (*text != backend_name(stored.backend)) stored.text = std::move(*text);
    return stored;
}

}  // namespace

// Any text other than exactly wsd or wia gives Escl.
Backend backend_from_text(std::string_view text) {
    if (text == "wsd") return Backend::Wsd;
    if (text == "wia") return Backend::Wia;
    return Backend::Escl;
}

std::string_view backend_name(Backend backend) {
    switch (backend) {
        case Backend::Wsd: return "wsd";
        case Backend::Wia: return "wia";
        case Backend::Escl: break;
    }
    return "escl";
}

Backend default_backend() { return Backend::Escl; }

// Prefers the stored original text over the canonical name.
std::string backend_text(const ScannerInfo& scanner) {
    return scanner.stored_backend.value_or(std::string(backend_name(scanner.backend)));
}

Result<ScannerInfo> read_scanner_info(const json::Value& value) {
    ScannerInfo scanner;
    StoredBackend backend;
    const json::RecordField fields[] = {
        json::field("id", scanner.id, json::read_string),
        json::field("name", scanner.name, json::read_string),
        json::field("host", scanner.host, json::read_string),
        json::field("port", scanner.port, read_u16),
        json::field("root", scanner.root, json::read_string),
        json::field("has_adf", scanner.has_adf, json::read_bool),
        json::field("duplex", scanner.duplex, json::read_bool),
        json::field_or_default("feeder_capacity", scanner.feeder_capacity,
                               json::optional_of<std::uint32_t>(json::read_u32)),
        json::field("resolutions", scanner.resolutions, json::list_of<std::uint32_t>(json::read_u32)),
        json::field_or_default("serial", scanner.serial, json::read_optional_string),
        json::field_or_default("backend", backend, read_backend),
    };
    auto status = json::read_record(value, "ScannerInfo", fields);
    if (!status) return status.error();
    // When the backend field is absent, backend keeps its defaults: default_backend() and no
    // stored text.
    scanner.backend = backend.backend;
    scanner.stored_backend = std::move(backend.text);
    return scanner;
}

std::string_view scan_source_name(ScanSource source) {
    return source == ScanSource::Feeder ? "Feeder" : "Platen";
}

Result<ScanOptions> read_scan_options(const json::Value& value) {
    ScanOptions options;
    const json::RecordField fields[] = {
        json::field("source", options.source, read_scan_source),
        json::field("dpi", options.dpi, json::read_u32),
        json::field("duplex", options.duplex, json::read_bool),
        json::field("color", options.color, json::read_bool),
    };
    auto status = json::read_record(value, "ScanOptions", fields);
    if (!status) return status.error();
    return options;
}

}  // namespace kavrin::scanner

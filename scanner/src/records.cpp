#include "scanner/records.hpp"

#include <limits>
#include <utility>

#include "common/json_read.hpp"
#include "common/json_write.hpp"

namespace kavrin::scanner {

namespace {

Result<std::uint16_t> read_u16(const json::Value& value) {
    if (value.kind != json::Kind::Number || !value.is_integer_literal()) return json::invalid_type(value, "u16");
    auto wide = json::read_u64(value);
    if (!wide || *wide > std::numeric_limits<std::uint16_t>::max()) return json::invalid_value(value, "u16");
    return static_cast<std::uint16_t>(*wide);
}

Result<ScanSource> read_scan_source(const json::Value& value) {
    static constexpr std::string_view kNames[] = {"Feeder", "Platen"};
    auto index = json::read_variant(value, kNames, /*allow_empty_object=*/false);
    if (!index) return index.error();
    return static_cast<ScanSource>(*index);
}

// The one place where a backend text becomes a Backend.
Result<Backend> read_backend(const json::Value& value) {
    auto text = json::read_string(value);
    if (!text) return text.error();
    return backend_from_text(*text);
}

}  // namespace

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

Result<ScannerInfo> read_scanner_info(const json::Value& value) {
    static constexpr json::FieldSpec kFields[] = {
        {"id"},   {"name"},    {"host"},   {"port"},        {"root"},         {"has_adf"},
        {"duplex"}, {"feeder_capacity", true}, {"resolutions"}, {"serial", true}, {"backend", true},
    };
    ScannerInfo scanner;
    auto status = json::read_record(value, "ScannerInfo", kFields, [&](std::size_t i, const json::Value& v) -> Status {
        switch (i) {
            case 0: KAVRIN_ASSIGN(scanner.id, json::read_string(v)); break;
            case 1: KAVRIN_ASSIGN(scanner.name, json::read_string(v)); break;
            case 2: KAVRIN_ASSIGN(scanner.host, json::read_string(v)); break;
            case 3: KAVRIN_ASSIGN(scanner.port, read_u16(v)); break;
            case 4: KAVRIN_ASSIGN(scanner.root, json::read_string(v)); break;
            case 5: KAVRIN_ASSIGN(scanner.has_adf, json::read_bool(v)); break;
            case 6: KAVRIN_ASSIGN(scanner.duplex, json::read_bool(v)); break;
            case 7: KAVRIN_ASSIGN(scanner.feeder_capacity, json::read_optional<std::uint32_t>(v, json::read_u32)); break;
            case 8: KAVRIN_ASSIGN(scanner.resolutions, json::read_list<std::uint32_t>(v, json::read_u32)); break;
            case 9: KAVRIN_ASSIGN(scanner.serial, json::read_optional_string(v)); break;
            default: KAVRIN_ASSIGN(scanner.backend, read_backend(v)); break;
        }
        return ok_status();
    });
    if (!status) return status.error();
    return scanner;
}

void write_scanner_info(std::string& out, const ScannerInfo& scanner) {
    json::ObjectWriter object(out);
    json::write_string(object.key("id"), scanner.id);
    json::write_string(object.key("name"), scanner.name);
    json::write_string(object.key("host"), scanner.host);
    json::write_u64(object.key("port"), scanner.port);
    json::write_string(object.key("root"), scanner.root);
    json::write_bool(object.key("has_adf"), scanner.has_adf);
    json::write_bool(object.key("duplex"), scanner.duplex);
    std::string& capacity = object.key("feeder_capacity");
    if (scanner.feeder_capacity) {
        json::write_u64(capacity, *scanner.feeder_capacity);
    } else {
        capacity += "null";
    }
    json::write_list(object.key("resolutions"), scanner.resolutions,
                     [](std::string& o, std::uint32_t dpi) { json::write_u64(o, dpi); });
    json::write_optional_string(object.key("serial"), scanner.serial);
    json::write_string(object.key("backend"), backend_name(scanner.backend));
}

std::string scanner_to_json(const ScannerInfo& scanner) {
    std::string out;
    write_scanner_info(out, scanner);
    return out;
}

std::string_view scan_source_name(ScanSource source) {
    return source == ScanSource::Feeder ? "Feeder" : "Platen";
}

Result<ScanOptions> read_scan_options(const json::Value& value) {
    static constexpr json::FieldSpec kFields[] = {{"source"}, {"dpi"}, {"duplex"}, {"color"}};
    ScanOptions options;
    auto status = json::read_record(value, "ScanOptions", kFields, [&](std::size_t i, const json::Value& v) -> Status {
        switch (i) {
            case 0: KAVRIN_ASSIGN(options.source, read_scan_source(v)); break;
            case 1: KAVRIN_ASSIGN(options.dpi, json::read_u32(v)); break;
            case 2: KAVRIN_ASSIGN(options.duplex, json::read_bool(v)); break;
            default: KAVRIN_ASSIGN(options.color, json::read_bool(v)); break;
        }
        return ok_status();
    });
    if (!status) return status.error();
    return options;
}

void write_scanner_status(std::string& out, const ScannerStatusInfo& status) {
    json::ObjectWriter object(out);
    json::write_string(object.key("state"), status.state);
    json::write_optional_string(object.key("adf_state"), status.adf_state);
}

}  // namespace kavrin::scanner

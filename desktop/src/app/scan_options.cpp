/*
 * Reads scan options from JSON: read_record walks the fields of kFields and calls back with each
 * field's index, the switch converts and stores that value, and a failed read returns its error.
 */
#include "app/scan_options.hpp"

#include <string_view>

#include "common/json_read.hpp"

namespace kavrin::app {

namespace {

Result<ScanSource> read_scan_source(const json::Value& value) {
    static constexpr std::string_view kNames[] = {"Feeder", "Platen"};
    // read_variant gives an index into kNames, so Feeder is 0 and Platen 1; the cast below relies
    // on the enum keeping that order.
    auto index = json::read_variant(value, kNames, /*allow_empty_object=*/false);
    if (!index) return index.error();
    return static_cast<ScanSource>(*index);
}

}  // namespace

Result<ScanOptions> read_scan_options(const json::Value& value) {
    static constexpr json::FieldSpec kFields[] = {{"source"}, {"dpi"}, {"duplex"}, {"color"}};
    ScanOptions options;
    auto status = json::read_record(value, "ScanOptions", kFields, [&](std::size_t i, const json::Value& v) -> Status {
        // The cases follow kFields order, with index 3, color, falling to default.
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

}  // namespace kavrin::app

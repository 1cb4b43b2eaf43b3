/*
 * Converts Settings to and from the text of the settings file. Writing builds a json::Value tree
 * in which every member is present and absent optionals are null, then pretty-prints it in the
 * order the members are given. Reading checks UTF-8, parses, and fills a default Settings through
 * field_or_default bindings, so any member that is absent keeps its default.
 */
#include "scanner_settings/settings.hpp"

#include <cstdint>
#include <utility>

#include "common/json.hpp"
#include "common/json_read.hpp"
#include "common/utf8.hpp"
#include "common/json_write.hpp"

namespace kavrin::scanner_settings {

namespace {

using json::array_value;
using json::bool_value;
using json::null_value;
using json::object_value;
using json::optional_string_value;
using json::string_value;
using json::unsigned_value;

// The members of a ScannerInfo in the order of its record.
json::Value scanner_value(const scanner::ScannerInfo& scanner) {
    std::vector<json::Value> resolutions;
    resolutions.reserve(scanner.resolutions.size());
    for (const std::uint32_t dpi : scanner.resolutions) resolutions.push_back(unsigned_value(dpi));
    // Members are written AsGiven, so this list fixes their order in the file. A missing feeder
    // capacity is written as null, and the backend is written as the text from backend_text.
    return object_value({
        {"id", string_value(scanner.id)},
        {"name", string_value(scanner.name)},
        {"host", string_value(scanner.host)},
        {"port", unsigned_value(scanner.port)},
        {"root", string_value(scanner.root)},
        {"has_adf", bool_value(scanner.has_adf)},
        {"duplex", bool_value(scanner.duplex)},
        {"feeder_capacity", scanner.feeder_capacity ? unsigned_value(*scanner.feeder_capacity) : null_value()},
        {"resolutions", array_value(std::move(resolutions))},
        {"serial", optional_string_value(scanner.serial)},
        {"backend", string_value(scanner::backend_text(scanner))},
    });
}

Result<std::optional<scanner::ScannerInfo>> read_optional_scanner(const json::Value& value) {
    // Adapts read_scanner_info to the default_scanner member, which is written as either an object
    // or null.
    return json::read_optional<scanner::ScannerInfo>(value, scanner::read_scanner_info);
}

}  // namespace

std::string settings_to_pretty_json(const Settings& settings) {
    std::vector<json::Value> hosts;
    hosts.reserve(settings.known_hosts.size());
    for (const std::string& host : settings.known_hosts) hosts.push_back(string_value(host));
    const json::Value value = object_value({
        {"known_hosts", array_value(std::move(hosts))},
        {"last_scanner", optional_string_value(settings.last_scanner)},
        {"default_scanner", settings.default_scanner ? scanner_value(*settings.default_scanner) : null_value()},
    });
    std::string out;
    // AsGiven keeps known_hosts, last_scanner and default_scanner in that order instead of sorting
    // them.
    json::write_pretty(out, value, json::MemberOrder::AsGiven);
    return out;
}

Result<Settings> settings_from_json(std::string_view text) {
    // Text that is not UTF-8 is refused with the validator's error before any parsing.
    if (auto utf8 = validate_utf8(text); !utf8) return utf8.error();
    auto value = json::parse(text);
    if (!value) return value.error();
    Settings settings;
    // field_or_default leaves an absent member at the value the fresh Settings already holds.
    const json::RecordField fields[] = {
        json::field_or_default("known_hosts", settings.known_hosts, json::list_of<std::string>(json::read_string)),
        json::field_or_default("last_scanner", settings.last_scanner, json::read_optional_string),
        json::field_or_default("default_scanner", settings.default_scanner, read_optional_scanner),
    };
    // The top level must be an object; an array is not accepted in its place.
    auto status = json::read_record(*value, "Settings", fields, /*allow_array=*/false);
    if (!status) return status.error();
    return settings;
}

}  // namespace kavrin::scanner_settings

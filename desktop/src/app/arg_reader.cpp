/*
 * Reads a command's JSON arguments into typed values. Each ArgReader accessor hands read a key,
 * whether the key is required and a conversion. When that yields nothing, the accessor takes a
 * neutral default (empty text, false, zero, empty list), so a command can read all its arguments
 * and check for an error afterwards. Path accessors also pass each path through path_refusal. fail
 * and refuse record the error text the reader keeps.
 */
#include "app/arg_reader.hpp"

#include <algorithm>

#include "common/json_read.hpp"

namespace kavrin::app {

namespace {

// Empty text is not all digits, so a message ending " at line  column 5" is left unchanged.
bool all_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Accepts every value as it is, so the conversion for any itself never fails.
Result<json::Value> read_any(const json::Value& value) { return value; }

}  // namespace

// For command scan and key host this gives "command scan missing required key host".
std::string missing_key_text(std::string_view command, std::string_view key) {
    return "command " + std::string(command) + " missing required key " + std::string(key);
}

std::string without_position(std::string message) {
    constexpr std::string_view kLine = " at line ";
    constexpr std::string_view kColumn = " column ";
    const auto line = message.rfind(kLine);
    if (line == std::string::npos) return message;
    const std::string_view rest = std::string_view(message).substr(line + kLine.size());
    const auto column = rest.find(kColumn);
    if (column == std::string_view::npos) return message;
    if (!all_digits(rest.substr(0, column)) || !all_digits(rest.substr(column + kColumn.size()))) return message;
    message.erase(line);
    return message;
}

// A non-object gives null. With a repeated key the last member wins, so {"a":1,"a":2} yields the
// 2.
const json::Value* argument(const json::Value& args, std::string_view key) {
    if (args.kind != json::Kind::Object) return nullptr;
    const json::Value* found = nullptr;
    for (const auto& member : args.members)
        if (member.key == key) found = &member.value;
    return found;
}

void ArgReader::fail(std::string_view key, std::string_view reason) {
    error_.emplace(invalid_args_text(key, command_, reason));
}

// Stores the text as given, unlike fail, which builds the text from the key, the command and the
// reason.
void ArgReader::refuse(std::string_view text) { error_.emplace(std::string(text)); }

std::string ArgReader::path(std::string_view key, PathUse use) {
    std::string given = text(key);
    // A reading error is kept as it is; the path is checked only when the text itself was read.
    if (error_) return given;
    if (const auto refusal = path_refusal(given, use)) refuse(*refusal);
    return given;
}

std::vector<std::string> ArgReader::paths(std::string_view key) {
    std::vector<std::string> given = texts(key);
    for (const std::string& path : given) {
        // Checking stops after the first refused path, so the error names that path.
        if (error_) break;
        if (const auto refusal = path_refusal(path, PathUse::Read)) refuse(*refusal);
    }
    return given;
}

std::string ArgReader::text(std::string_view key) {
    return read<std::string>(key, Presence::Required, json::read_string).value_or(std::string());
}

std::optional<std::string> ArgReader::optional_text(std::string_view key) {
    return read<std::string>(key, Presence::Optional, json::read_string);
}

bool ArgReader::boolean(std::string_view key) {
    return read<bool>(key, Presence::Required, json::read_bool).value_or(false);
}

std::optional<bool> ArgReader::optional_boolean(std::string_view key) {
    return read<bool>(key, Presence::Optional, json::read_bool);
}

std::uint64_t ArgReader::u64(std::string_view key) {
    return read<std::uint64_t>(key, Presence::Required, json::read_u64).value_or(0u);
}

std::optional<std::uint64_t> ArgReader::optional_index(std::string_view key) {
    return read<std::uint64_t>(key, Presence::Optional, json::read_u64);
}

std::vector<std::string> ArgReader::texts(std::string_view key) {
    const auto read_texts = [](const json::Value& v) { return json::read_list<std::string>(v, json::read_string); };
    return read<std::vector<std::string>>(key, Presence::Required, read_texts).value_or(std::vector<std::string>());
}

std::vector<std::uint64_t> ArgReader::u64_list(std::string_view key) {
    const auto read_numbers = [](const json::Value& v) { return json::read_list<std::uint64_t>(v, json::read_u64); };
    return read<std::vector<std::uint64_t>>(key, Presence::Required, read_numbers)
        .value_or(std::vector<std::uint64_t>());
}

json::Value ArgReader::any(std::string_view key) {
    return read<json::Value>(key, Presence::Required, read_any).value_or(json::Value());
}

std::vector<omr::SheetRead> ArgReader::sheets(std::string_view key) {
    const auto read_sheets = [](const json::Value& v) {
        return json::read_list<omr::SheetRead>(v, omr::SheetRead::from_value);
    };
    return read<std::vector<omr::SheetRead>>(key, Presence::Required, read_sheets)
        .value_or(std::vector<omr::SheetRead>());
}

scanner::ScanOptions ArgReader::scan_options(std::string_view key) {
    return read<scanner::ScanOptions>(key, Presence::Required, scanner::read_scan_options)
        .value_or(scanner::ScanOptions());
}

jobs::StoredPage ArgReader::stored_page(std::string_view key) {
    jobs::StoredPage page =
        read<jobs::StoredPage>(key, Presence::Required, jobs::StoredPage::from_value).value_or(jobs::StoredPage());
    if (error_) return page;
    // Only the page's image path is checked, and only after the page itself was read.
    if (const auto refusal = path_refusal(page.result.image, PathUse::Read)) refuse(*refusal);
    return page;
}

scanner::ScannerInfo ArgReader::scanner(std::string_view key) {
    return read<scanner::ScannerInfo>(key, Presence::Required, scanner::read_scanner_info)
        .value_or(scanner::ScannerInfo());
}

omr::Profile ArgReader::profile(std::string_view key) {
    return read<omr::Profile>(key, Presence::Required, omr::profile_from_value).value_or(omr::Profile());
}

json::Value ArgReader::record_shape(std::string_view key, std::string_view record_name) {
    // Any object or array passes unchanged; another kind is reported as not a struct of the given
    // record name.
    const auto check_shape = [record_name](const json::Value& v) -> Result<json::Value> {
        if (v.kind == json::Kind::Object || v.kind == json::Kind::Array) return v;
        return json::invalid_type(v, "struct " + std::string(record_name));
    };
    return read<json::Value>(key, Presence::Required, check_shape).value_or(json::Value());
}

}  // namespace kavrin::app

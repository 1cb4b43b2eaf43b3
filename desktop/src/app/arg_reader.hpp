#pragma once
// Reads a command's arguments by name from the call's JSON object, in the
// order the handler asks for them. The first argument that cannot be read
// stops the reading: its error becomes the call's answer and later arguments
// are not looked at (every later read returns an empty value at once).
//
// Absent member (or arguments that are not an object): optional kinds are
// absent, others fail as missing. Null member: optional kinds are absent,
// "any" is null, others fail with the reader's type message. A value of the
// wrong kind fails also for optional kinds. (Arguments that repeat a key
// never arrive here: the shell refuses them.)

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/path_checks.hpp"
#include "common/error.hpp"
#include "common/json.hpp"
#include "jobs/page_record.hpp"
#include "scanner/records.hpp"
#include "omr/form_package.hpp"
#include "omr/sheet_read.hpp"
#include "shell/call_router.hpp"

namespace kavrin::app {

// "invalid args `{key}` for command `{command}`: {reason}".
using shell::invalid_args_text;
// "command {command} missing required key {key}".
std::string missing_key_text(std::string_view command, std::string_view key);
// The reader's message without the trailing " at line L column C": arguments
// arrive as a value, not as text of the page's, so positions mean nothing there.
std::string without_position(std::string message);
// The member `key` of an arguments object (the last one when repeated, as a
// map keeps it; calls from a page never repeat one, the shell refuses them),
// or null when absent or when `args` is not an object.
const json::Value* argument(const json::Value& args, std::string_view key);

class ArgReader {
public:
    ArgReader(std::string_view command, const json::Value& args) : command_(command), args_(args) {}

    explicit operator bool() const { return !error_; }
    // The first argument error; only when reading failed.
    const Error& error() const { return *error_; }

    std::string text(std::string_view key);
    // A text naming a file, checked for its use (path_checks.hpp); the
    // refusal is the call's answer as it is.
    std::string path(std::string_view key, PathUse use);
    std::vector<std::string> paths(std::string_view key);
    std::optional<std::string> optional_text(std::string_view key);
    bool boolean(std::string_view key);
    std::optional<bool> optional_boolean(std::string_view key);
    std::uint64_t u64(std::string_view key);
    std::optional<std::uint64_t> optional_index(std::string_view key);
    std::vector<std::string> texts(std::string_view key);
    std::vector<std::uint64_t> u64_list(std::string_view key);
    json::Value any(std::string_view key);
    std::vector<omr::SheetRead> sheets(std::string_view key);
    scanner::ScanOptions scan_options(std::string_view key);
    omr::Profile profile(std::string_view key);
    scanner::ScannerInfo scanner(std::string_view key);
    // Its image path checked like path(…, PathUse::Read).
    jobs::StoredPage stored_page(std::string_view key);
    // A record whose own reader belongs to a subsystem that is not part of the
    // program yet: checked for presence and for the shape of a record (an
    // object, or an array of member values).
    json::Value record_shape(std::string_view key, std::string_view record_name);
    // A record read whole by its own subsystem's reader, `read_value` giving
    // a Result<T> from the member's value.
    template <class T, class Read>
    T record(std::string_view key, Read read_value) {
        return read<T>(key, Presence::Required, read_value).value_or(T());
    }

private:
    enum class Presence { Required, Optional };
    template <class T, class Read>
    std::optional<T> read(std::string_view key, Presence presence, Read read_value);
    void fail(std::string_view key, std::string_view reason);
    // Answers the call with `text` alone.
    void refuse(std::string_view text);

    std::string_view command_;
    const json::Value& args_;
    std::optional<Error> error_;
};

template <class T, class Read>
std::optional<T> ArgReader::read(std::string_view key, Presence presence, Read read_value) {
    if (error_) return std::nullopt;
    const json::Value* member = argument(args_, key);
    if (member == nullptr) {
        if (presence == Presence::Required) fail(key, missing_key_text(command_, key));
        return std::nullopt;
    }
    if (member->kind == json::Kind::Null && presence == Presence::Optional) return std::nullopt;
    Result<T> value = read_value(*member);
    if (!value) {
        fail(key, without_position(value.error().message()));
        return std::nullopt;
    }
    return std::move(value).value();
}

}  // namespace kavrin::app

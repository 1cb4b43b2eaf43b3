// Commands of scanner access.

#include "app/commands_scanner.hpp"

#include "app/command_handlers.hpp"
#include "common/json_write.hpp"
#include "scanner_settings/scanner_commands.hpp"
#include "scanner_settings/settings_commands.hpp"

namespace kavrin::app {

// Writes one record as a JSON object. Every key is always written, even for an absent value, so
// the page sees the same members for every scanner.
void write_scanner(std::string& out, const scanner::ScannerInfo& scanner) {
    json::ObjectWriter object(out);
    json::write_string(object.key("id"), scanner.id);
    json::write_string(object.key("name"), scanner.name);
    json::write_string(object.key("host"), scanner.host);
    json::write_u64(object.key("port"), scanner.port);
    json::write_string(object.key("root"), scanner.root);
    json::write_bool(object.key("has_adf"), scanner.has_adf);
    json::write_bool(object.key("duplex"), scanner.duplex);
    // The key is written before the value is known: an unknown feeder capacity still yields
    // "feeder_capacity":null rather than a missing member.
    std::string& capacity = object.key("feeder_capacity");
    if (scanner.feeder_capacity) {
        json::write_u64(capacity, *scanner.feeder_capacity);
    } else {
        capacity += "null";
    }
    // Each resolution is written as a plain number, e.g. resolutions {150, 300} give [150,300].
    json::write_list(object.key("resolutions"), scanner.resolutions,
                     [](std::string& o, std::uint32_t dpi) { json::write_u64(o, dpi); });
    json::write_optional_string(object.key("serial"), scanner.serial);
    // The backend is not a stored member: backend_text works it out from the whole record.
    json::write_string(object.key("backend"), scanner::backend_text(scanner));
}

// Gives one record's text on its own, for callers that need a string rather than an output to
// append to.
std::string scanner_json(const scanner::ScannerInfo& scanner) {
    std::string out;
    write_scanner(out, scanner);
    return out;
}

void write_scanners(std::string& out, const std::vector<scanner::ScannerInfo>& scanners) {
    json::write_list(out, scanners, write_scanner);
}

// With no default scanner set, the reply is the literal null instead of an object.
void write_default_scanner(std::string& out, const std::optional<scanner::ScannerInfo>& scanner) {
    if (scanner) write_scanner(out, *scanner);
    else out += "null";
}

void write_scanner_status(std::string& out, const scanner::ScannerStatusInfo& status) {
    json::ObjectWriter object(out);
    json::write_string(object.key("state"), status.state);
    json::write_optional_string(object.key("adf_state"), status.adf_state);
}

// Each device becomes an object of four string members, in the order they are written here.
void write_usb_devices(std::string& out, const std::vector<scanner::UsbDevice>& devices) {
    json::write_list(out, devices, [](std::string& o, const scanner::UsbDevice& device) {
        json::ObjectWriter object(o);
        json::write_string(object.key("name"), device.name);
        json::write_string(object.key("manufacturer"), device.manufacturer);
        json::write_string(object.key("kind"), device.kind);
        json::write_string(object.key("hardware_id"), device.hardware_id);
    });
}

// Reads the stored default on the calling thread and answers with the record or null.
void get_default_scanner(Call& call) {
    std::string out;
    write_default_scanner(out, scanner_settings::get_default_scanner(*call.state()->settings));
    call.answer(out);
}

// Every argument is read before the single `!args` check, so a bad record answers with the reading
// error and the settings are left untouched; on success the answer is null.
void set_default_scanner(Call& call) {
    ArgReader args(call.command(), call.args());
    const scanner::ScannerInfo scanner = args.scanner("scanner");
    if (!args) return call.answer(args.error());
    scanner_settings::set_default_scanner(*call.state()->settings, scanner);
    call.answer(std::string("null"));
}

// The settings handle is taken before `call` is moved into blocking, since `call` is not used
// after that move.
void list_scanners(Call& call) {
    ArgReader args(call.command(), call.args());
    const bool sweep = args.boolean("sweep");
    if (!args) return call.answer(args.error());
    auto settings = call.state()->settings;
    // The first function does the slow listing; the second gets its Result and answers the call
    // with it, whether text or error.
    std::move(call).blocking<std::string>(
        [settings = std::move(settings), sweep] {
            // reply_of pairs the listing with write_scanners to give the reply's JSON text, or the
            // listing's failure.
            return reply_of(scanner_settings::list_scanners(*settings, sweep), write_scanners);
        },
        [](Call& done, Result<std::string> reply) { done.answer(reply); });
}

void add_scanner(Call& call) {
    ArgReader args(call.command(), call.args());
    std::string host = args.text("host");
    if (!args) return call.answer(args.error());
    auto settings = call.state()->settings;
    std::move(call).blocking<std::string>(
        [settings = std::move(settings), host = std::move(host)] {
            // On success the reply is the one added record, written the same way as an entry of a
            // listing.
            return reply_of(scanner_settings::add_scanner(*settings, host), write_scanner);
        },
        [](Call& done, Result<std::string> reply) { done.answer(reply); });
}

void scanner_status(Call& call) {
    ArgReader args(call.command(), call.args());
    // The record is moved into the blocking work, which needs no state, so this command reads only
    // its argument.
    scanner::ScannerInfo scanner = args.scanner("scanner");
    if (!args) return call.answer(args.error());
    std::move(call).blocking<std::string>(
        [scanner = std::move(scanner)] {
            return reply_of(scanner_settings::scanner_status(scanner), write_scanner_status);
        },
        [](Call& done, Result<std::string> reply) { done.answer(reply); });
}

// Takes no arguments. The device listing gives no error here, so the reply is always wrapped as a
// success.
void usb_devices(Call& call) {
    std::move(call).blocking<std::string>(
        [] {
            std::string out;
            write_usb_devices(out, scanner_settings::usb_devices());
            return Reply(std::move(out));
        },
        [](Call& done, Result<std::string> reply) { done.answer(reply); });
}

}  // namespace kavrin::app

/*
 * Sends each page call either to a named service or to the program's handler, and answers with a
 * rejection text on every path where nothing else answers. route first refuses arguments with a
 * repeated key, then splits "plugin:" names at the first '|', and hands every other name to the
 * handler. Error texts quote names through clipped, so a long name is cut.
 */
#include "shell/call_router.hpp"

#include <unordered_set>

#include "common/guarded.hpp"

namespace kavrin::shell {
namespace {

constexpr std::string_view kServicePrefix = "plugin:";
// Longer than any command's name; a longer one is cut in the error text, so
// that a caller's megabytes never come back in the reply.
constexpr std::size_t kMaxQuotedNameBytes = 64;

// `text` cut to `limit` bytes at a character boundary, marked with "…" when cut.
std::string clipped(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return std::string(text);
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return std::string(text.substr(0, cut)) + "…";
}

}  // namespace

std::string not_found_text(std::string_view command) {
    return "Command " + clipped(command, kMaxQuotedNameBytes) + " not found";
}

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

std::optional<std::string> repeated_key_text(std::string_view command, const json::Value& args) {
    const auto duplicate = [](std::string_view key) { return "duplicate field `" + std::string(key) + "`"; };
    std::unordered_set<std::string_view> seen;
    for (const json::Member& member : args.members) {
        // The top level is checked here with a set of keys, and nested objects are left to
        // json::first_repeated_key; either way the error names the top-level argument that holds
        // the repeat.
        if (!seen.insert(member.key).second) return invalid_args_text(member.key, command, duplicate(member.key));
        if (auto inner = json::first_repeated_key(member.value))
            return invalid_args_text(member.key, command, duplicate(*inner));
    }
    return std::nullopt;
}

CallRouter::CallRouter(InvokeHandler handler, std::shared_ptr<AppHandle> app)
    : handler_(std::move(handler)), app_(std::move(app)) {}

void CallRouter::add_service(std::string name, std::shared_ptr<Service> service) {
    services_[std::move(name)] = std::move(service);
}

void CallRouter::route(PageRequest request) const {
    // The responder is copied out before the request's members are moved into the Invocation, so
    // the catch block still has one to reject with.
    const Responder responder = request.responder;
    try {
        const std::string_view name = request.command;
        if (auto refusal = repeated_key_text(name, request.args)) return responder.reject(std::move(*refusal));
        if (name.substr(0, kServicePrefix.size()) == kServicePrefix) {
            const std::string_view rest = name.substr(kServicePrefix.size());
            const std::size_t bar = rest.find('|');
            // A "plugin:" name with no '|' counts as unknown; otherwise "plugin:dialog|open" gives
            // service "dialog" and operation "open".
            const auto service = bar == std::string_view::npos ? services_.end() : services_.find(rest.substr(0, bar));
            if (service == services_.end() || !service->second->handle(rest.substr(bar + 1), request.args, responder))
                responder.reject(not_found_text(name));
            return;
        }
        const std::string command = request.command;
        bool handled = false;
        if (handler_) handled = handler_(Invocation{std::move(request.command), std::move(request.args), app_, responder});
        if (!handled) responder.reject(not_found_text(command));
    } catch (...) {
        responder.reject(current_exception_text());
    }
}

}  // namespace kavrin::shell

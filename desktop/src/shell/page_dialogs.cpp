/*
 * Turns each dialog request into a "dialog-request" event carrying a fresh number and keeps its
 * responder until a page answers that number. The first answer resolves the waiting call, emits
 * "dialog-closed" and removes the number, so a later answer to it is rejected. Folder listings for
 * the page's file browser come from list_folder and are written as JSON.
 */
#include "shell/page_dialogs.hpp"

#include <cstdlib>
#include <optional>

#include "common/json_write.hpp"

namespace kavrin::shell {

void write_folder_listing(std::string& out, const FolderListing& listing) {
    json::ObjectWriter object(out);
    json::write_string(object.key("path"), listing.path);
    json::write_optional_string(object.key("parent"), listing.parent);
    json::write_list(object.key("entries"), listing.entries, [](std::string& o, const FolderEntry& entry) {
        json::ObjectWriter item(o);
        json::write_string(item.key("name"), entry.name);
        json::write_bool(item.key("dir"), entry.dir);
    });
}

PageDialogs::PageDialogs(Emit emit, std::string home) : emit_(std::move(emit)), home_(std::move(home)) {}

void PageDialogs::open(const OpenRequest& request, Responder responder) { ask(to_json(request), std::move(responder)); }

void PageDialogs::save(const SaveRequest& request, Responder responder) { ask(to_json(request), std::move(responder)); }

void PageDialogs::message(const MessageRequest& request, Responder responder) {
    ask(to_json(request), std::move(responder));
}

void PageDialogs::ask(std::string dialog_json, Responder responder) {
    // Numbers start at 1 and rise. The responder is stored before the event goes out, so an answer
    // that comes at once still finds it.
    std::uint64_t id = 0;
    {
        std::lock_guard guard(lock_);
        id = next_request_++;
        pending_.emplace(id, std::move(responder));
    }
    std::string payload;
    {
        json::ObjectWriter object(payload);
        json::write_u64(object.key("request"), id);
        // The dialog is already JSON and is appended unchanged as the value.
        object.key("dialog") += dialog_json;
    }
    emit_("dialog-request", std::move(payload));
}

bool PageDialogs::other(std::string_view operation, const json::Value& args, const Responder& responder) {
    if (operation == "answer") {
        answer(args, responder);
        return true;
    }
    if (operation == "list") {
        const json::Value* path = args.kind == json::Kind::Object ? args.find("path") : nullptr;
        if (path != nullptr && path->kind != json::Kind::Null && path->kind != json::Kind::String) {
            responder.reject("invalid args `path`: expected a string");
            return true;
        }
        // A missing, null or empty path lists `home_`; any other kind was refused above.
        const bool named = path != nullptr && path->kind == json::Kind::String && !path->text.empty();
        const Result<FolderListing> listing = list_folder(named ? path->text : home_);
        if (!listing) {
            responder.reject(listing.error().message());
            return true;
        }
        std::string out;
        write_folder_listing(out, *listing);
        responder.resolve(std::move(out));
        return true;
    }
    return false;
}

void PageDialogs::answer(const json::Value& args, const Responder& responder) {
    const json::Value* request = args.kind == json::Kind::Object ? args.find("request") : nullptr;
    const json::Value* result = args.kind == json::Kind::Object ? args.find("result") : nullptr;
    if (request == nullptr || request->kind != json::Kind::Number || !request->is_integer_literal()) {
        responder.reject("invalid args `request`: expected a dialog number");
        return;
    }
    // The number's text, already checked as an integer literal, is read in base 10.
    const std::uint64_t id = std::strtoull(request->text.c_str(), nullptr, 10);
    std::optional<Responder> waiting;
    {
        std::lock_guard guard(lock_);
        if (auto found = pending_.find(id); found != pending_.end()) {
            // The responder is copied out and erased under the lock, then resolved outside it, so
            // each number is answered only once: a second page answering 7 gets the refusal below.
            waiting = found->second;
            pending_.erase(found);
        }
    }
    if (!waiting) {
        responder.reject("Bu pencere artık açık değil.");
        return;
    }
    // An answer without a result resolves the dialog call with null.
    std::string value = "null";
    if (result != nullptr) {
        value.clear();
        json::write_value(value, *result);
    }
    waiting->resolve(std::move(value));
    std::string closed;
    {
        json::ObjectWriter object(closed);
        json::write_u64(object.key("request"), id);
    }
    // Sent after the call is resolved, so the other pages close their copies; the answering page's
    // own call then resolves with null.
    emit_("dialog-closed", std::move(closed));
    responder.resolve("null");
}

}  // namespace kavrin::shell

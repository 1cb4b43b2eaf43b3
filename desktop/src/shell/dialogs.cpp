/*
 * Turns the page's dialog arguments into request structs, writes those structs back as JSON for
 * providers that take them as text, and routes the dialog operations. DialogService::handle checks
 * a call with the matching read_* function and passes the request on only when that succeeds; a
 * failed read rejects the call with the reader's text. DialogSlot stands between the service and
 * the front end's provider: set may replace the provider from any thread under a mutex, and each
 * call works on one snapshot of it.
 */
#include "shell/dialogs.hpp"

#include "common/json_write.hpp"

namespace kavrin::shell {
namespace {

// The fixed button sets of a message, in the page's language.
constexpr std::string_view kOk = "Tamam";
constexpr std::string_view kCancel = "İptal";
constexpr std::string_view kYes = "Evet";
constexpr std::string_view kNo = "Hayır";
constexpr std::string_view kNoDialogs = "Pencere gösterilemiyor.";

// Every argument error here has this shape: bad_arg("multiple", "a boolean") gives "invalid args
// `multiple`: expected a boolean".
Error bad_arg(std::string_view key, std::string_view expected) {
    return Error("invalid args `" + std::string(key) + "`: expected " + std::string(expected));
}

// Reads an optional member; absent and null leave `out` as it was.
Status read_text(const json::Value& args, std::string_view key, std::string& out) {
    const json::Value* value = args.find(key);
    if (value == nullptr || value->kind == json::Kind::Null) return ok_status();
    if (value->kind != json::Kind::String) return bad_arg(key, "a string");
    out = value->text;
    return ok_status();
}

// Follows the same rule as read_text for a boolean: a missing or null flag keeps the struct's
// default false, while a string such as "true" is refused.
Status read_flag(const json::Value& args, std::string_view key, bool& out) {
    const json::Value* value = args.find(key);
    if (value == nullptr || value->kind == json::Kind::Null) return ok_status();
    if (value->kind != json::Kind::Bool) return bad_arg(key, "a boolean");
    out = value->boolean;
    return ok_status();
}

// Unlike read_text, absence leaves the optional empty, so "no default path" stays distinct from an
// empty string.
Status read_optional_text(const json::Value& args, std::string_view key, std::optional<std::string>& out) {
    const json::Value* value = args.find(key);
    if (value == nullptr || value->kind == json::Kind::Null) return ok_status();
    if (value->kind != json::Kind::String) return bad_arg(key, "a string");
    out = value->text;
    return ok_status();
}

// Each filter must be an object with a string name and an array of non-empty string extensions;
// the first bad item rejects the whole list. An empty array yields no filters.
Status read_filters(const json::Value& args, std::vector<FileFilter>& out) {
    const json::Value* value = args.find("filters");
    if (value == nullptr || value->kind == json::Kind::Null) return ok_status();
    if (value->kind != json::Kind::Array) return bad_arg("filters", "a list of filters");
    for (const json::Value& item : value->items) {
        const json::Value* name = item.kind == json::Kind::Object ? item.find("name") : nullptr;
        const json::Value* extensions = item.kind == json::Kind::Object ? item.find("extensions") : nullptr;
        if (name == nullptr || name->kind != json::Kind::String || extensions == nullptr ||
            extensions->kind != json::Kind::Array)
            return bad_arg("filters", "filters with a name and a list of extensions");
        FileFilter filter{name->text, {}};
        for (const json::Value& extension : extensions->items) {
            if (extension.kind != json::Kind::String || extension.text.empty())
                return bad_arg("filters", "extensions as non-empty strings");
            filter.extensions.push_back(extension.text);
        }
        out.push_back(std::move(filter));
    }
    return ok_status();
}

// Null passes as well as an object, so a call made without arguments is not refused here.
Status require_object(const json::Value& args) {
    if (args.kind != json::Kind::Object && args.kind != json::Kind::Null)
        return Error("invalid args: expected an object of named arguments");
    return ok_status();
}

void write_filters(std::string& out, const std::vector<FileFilter>& filters) {
    json::write_list(out, filters, [](std::string& o, const FileFilter& filter) {
        json::ObjectWriter object(o);
        json::write_string(object.key("name"), filter.name);
        json::write_list(object.key("extensions"), filter.extensions,
                         [](std::string& e, const std::string& extension) { json::write_string(e, extension); });
    });
}

std::string_view kind_name(MessageKind kind) {
    switch (kind) {
        case MessageKind::warning: return "warning";
        case MessageKind::error: return "error";
        case MessageKind::info: break;
    }
    return "info";
}

// Either rejects with the reader's error text or calls show with the parsed request; show never
// runs after a failed read.
template <class Request>
void answer(const Result<Request>& request, const Responder& responder, auto show) {
    if (!request) {
        responder.reject(request.error().message());
        return;
    }
    show(request.value());
}

}  // namespace

// Reads in a fixed order and stops at the first bad member, so the error names only that one:
// {"title": 5, "multiple": "x"} is refused for title.
Result<OpenRequest> read_open_request(const json::Value& args) {
    OpenRequest request;
    if (Status s = require_object(args); !s) return s.error();
    if (Status s = read_text(args, "title", request.title); !s) return s.error();
    if (Status s = read_flag(args, "multiple", request.multiple); !s) return s.error();
    if (Status s = read_flag(args, "directory", request.directory); !s) return s.error();
    if (Status s = read_filters(args, request.filters); !s) return s.error();
    if (Status s = read_optional_text(args, "defaultPath", request.default_path); !s) return s.error();
    return request;
}

Result<SaveRequest> read_save_request(const json::Value& args) {
    SaveRequest request;
    if (Status s = require_object(args); !s) return s.error();
    if (Status s = read_text(args, "title", request.title); !s) return s.error();
    if (Status s = read_optional_text(args, "defaultPath", request.default_path); !s) return s.error();
    if (Status s = read_filters(args, request.filters); !s) return s.error();
    return request;
}

// message is the one required member; missing, null or not a string, it is refused.
Result<MessageRequest> read_message_request(const json::Value& args) {
    MessageRequest request;
    if (Status s = require_object(args); !s) return s.error();
    const json::Value* message = args.find("message");
    if (message == nullptr || message->kind != json::Kind::String) return bad_arg("message", "a string");
    request.message = message->text;
    if (Status s = read_text(args, "title", request.title); !s) return s.error();

    // kind starts as "info" because read_text leaves the local untouched when the member is absent
    // or null; any other string is refused below.
    std::string kind = "info";
    if (Status s = read_text(args, "kind", kind); !s) return s.error();
    if (kind == "info") request.kind = MessageKind::info;
    else if (kind == "warning") request.kind = MessageKind::warning;
    else if (kind == "error") request.kind = MessageKind::error;
    else return bad_arg("kind", "\"info\", \"warning\" or \"error\"");

    const json::Value* buttons = args.find("buttons");
    // buttons picks one of the three fixed label sets by name, or supplies its own labels as {yes,
    // no}; absent, null or "ok" gives the single kOk label.
    if (buttons == nullptr || buttons->kind == json::Kind::Null || (buttons->kind == json::Kind::String && buttons->text == "ok")) {
        request.buttons = {std::string(kOk)};
    } else if (buttons->kind == json::Kind::String && buttons->text == "ok_cancel") {
        request.buttons = {std::string(kOk), std::string(kCancel)};
    } else if (buttons->kind == json::Kind::String && buttons->text == "yes_no") {
        request.buttons = {std::string(kYes), std::string(kNo)};
    } else if (buttons->kind == json::Kind::Object) {
        const json::Value* yes = buttons->find("yes");
        const json::Value* no = buttons->find("no");
        // A custom set needs a non-empty yes label, and no is optional: {"yes": "Delete"} gives
        // one button, and adding "no": "Keep" gives two, affirmative first.
        if (yes == nullptr || yes->kind != json::Kind::String || yes->text.empty())
            return bad_arg("buttons", "a non-empty `yes` label");
        request.buttons = {yes->text};
        if (no != nullptr && no->kind != json::Kind::Null) {
            if (no->kind != json::Kind::String || no->text.empty()) return bad_arg("buttons", "a non-empty `no` label");
            request.buttons.push_back(no->text);
        }
    } else {
        return bad_arg("buttons", "\"ok\", \"ok_cancel\", \"yes_no\" or {yes, no}");
    }
    if (Status s = read_flag(args, "destructive", request.destructive); !s) return s.error();
    return request;
}

std::string to_json(const OpenRequest& request) {
    std::string out;
    {
        json::ObjectWriter object(out);
        json::write_string(object.key("kind"), "open");
        json::write_string(object.key("title"), request.title);
        json::write_bool(object.key("multiple"), request.multiple);
        json::write_bool(object.key("directory"), request.directory);
        write_filters(object.key("filters"), request.filters);
        json::write_optional_string(object.key("defaultPath"), request.default_path);
    }
    return out;
}

std::string to_json(const SaveRequest& request) {
    std::string out;
    {
        json::ObjectWriter object(out);
        json::write_string(object.key("kind"), "save");
        json::write_string(object.key("title"), request.title);
        json::write_optional_string(object.key("defaultPath"), request.default_path);
        write_filters(object.key("filters"), request.filters);
    }
    return out;
}

// The message kind is written under "level", because "kind" already names the dialog as "message".
std::string to_json(const MessageRequest& request) {
    std::string out;
    {
        json::ObjectWriter object(out);
        json::write_string(object.key("kind"), "message");
        json::write_string(object.key("message"), request.message);
        json::write_string(object.key("title"), request.title);
        json::write_string(object.key("level"), kind_name(request.kind));
        json::write_list(object.key("buttons"), request.buttons,
                         [](std::string& o, const std::string& label) { json::write_string(o, label); });
        json::write_bool(object.key("destructive"), request.destructive);
    }
    return out;
}

// An empty choice gives null whatever multiple says. With multiple false only the first path is
// written, as a bare string, so {"/a", "/b"} gives "/a"; with multiple true the whole list is
// written.
std::string paths_reply(const std::vector<std::string>& paths, bool multiple) {
    std::string out;
    if (paths.empty()) return "null";
    if (!multiple) {
        json::write_string(out, paths.front());
        return out;
    }
    json::write_list(out, paths, [](std::string& o, const std::string& path) { json::write_string(o, path); });
    return out;
}

// The base provider has no extra operations, so any unknown dialog operation ends in the router's
// not-found answer.
bool DialogProvider::other(std::string_view, const json::Value&, const Responder&) { return false; }

void DialogSlot::set(std::shared_ptr<DialogProvider> provider) {
    std::lock_guard guard(lock_);
    provider_ = std::move(provider);
}

// Returns a copy of the pointer taken under the lock; the provider stays alive for the whole call
// even if set replaces it meanwhile, and the lock is not held while the provider runs.
std::shared_ptr<DialogProvider> DialogSlot::current() const {
    std::lock_guard guard(lock_);
    return provider_;
}

// Without a provider, the call is rejected with kNoDialogs rather than left unanswered.
void DialogSlot::open(const OpenRequest& request, Responder responder) {
    if (auto provider = current()) provider->open(request, std::move(responder));
    else responder.reject(std::string(kNoDialogs));
}

void DialogSlot::save(const SaveRequest& request, Responder responder) {
    if (auto provider = current()) provider->save(request, std::move(responder));
    else responder.reject(std::string(kNoDialogs));
}

void DialogSlot::message(const MessageRequest& request, Responder responder) {
    if (auto provider = current()) provider->message(request, std::move(responder));
    else responder.reject(std::string(kNoDialogs));
}

// A missing provider counts as not having the operation, so the caller gets the router's not-found
// text rather than kNoDialogs.
bool DialogSlot::other(std::string_view operation, const json::Value& args, const Responder& responder) {
    auto provider = current();
    return provider && provider->other(operation, args, responder);
}

// open, save and message return true even when their arguments are refused, because the call has
// been answered; every other operation is left to the provider's other.
bool DialogService::handle(std::string_view operation, const json::Value& args, const Responder& responder) {
    if (operation == "open") {
        answer(read_open_request(args), responder, [&](const OpenRequest& r) { provider_->open(r, responder); });
    } else if (operation == "save") {
        answer(read_save_request(args), responder, [&](const SaveRequest& r) { provider_->save(r, responder); });
    } else if (operation == "message") {
        answer(read_message_request(args), responder, [&](const MessageRequest& r) { provider_->message(r, responder); });
    } else {
        return provider_->other(operation, args, responder);
    }
    return true;
}

}  // namespace kavrin::shell

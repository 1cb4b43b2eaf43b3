/*
 * Answers only "open_url" and returns false for any other operation. A missing or non-string url
 * is rejected, a failed open rejects with its own message, and success resolves with JSON null.
 */
#include "shell/opener_service.hpp"

namespace kavrin::shell {

OpenerService::OpenerService(OpenUrl open_url) : open_url_(std::move(open_url)) {}

bool OpenerService::handle(std::string_view operation, const json::Value& args, const Responder& responder) {
    if (operation != "open_url") return false;
    const json::Value* url = args.kind == json::Kind::Object ? args.find("url") : nullptr;
    if (url == nullptr || url->kind != json::Kind::String) {
        responder.reject("invalid args `url`: expected a string");
        return true;
    }
    if (Status opened = open_url_(url->text); !opened)
        responder.reject(opened.error().message());
    else
        responder.resolve("null");
    return true;
}

}  // namespace kavrin::shell

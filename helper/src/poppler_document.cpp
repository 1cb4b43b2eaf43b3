// poppler reports problems through one process-wide callback and otherwise
// prints them to standard error. Ours keeps the last message of each thread,
// so that a refused file can say why, and prints nothing.

#include "poppler_document.hpp"

#include <mutex>
#include <new>
#include <string>

#include <poppler-document.h>
#include <poppler-global.h>

namespace kavrin::pdf {

namespace {

thread_local std::string t_last_message;

void keep_message(const std::string& message, void*) {
    // poppler writes "error: text" or "error (offset): text".
    const auto colon = message.find(": ");
    t_last_message = message.rfind("error", 0) == 0 && colon != std::string::npos ? message.substr(colon + 2)
                                                                                   : message;
}

void install_message_hook() {
    static std::once_flag once;
    std::call_once(once, [] { poppler::set_debug_error_function(keep_message, nullptr); });
}

// `text`, with poppler's last message in parentheses when it gave one.
std::string with_poppler_reason(std::string_view text) {
    const std::string reason = last_poppler_message();
    return reason.empty() ? std::string(text) : std::string(text) + " (" + reason + ")";
}

}  // namespace

void clear_poppler_message() {
    install_message_hook();
    t_last_message.clear();
}

std::string last_poppler_message() { return t_last_message; }

Result<std::unique_ptr<poppler::document>> load_poppler_document(const std::filesystem::path& path) {
    try {
        clear_poppler_message();
        std::unique_ptr<poppler::document> document(poppler::document::load_from_file(path.native()));
        if (!document) return Error(with_poppler_reason("PDF belgesi değil ya da bozuk"));
        if (document->is_locked()) return Error(with_poppler_reason("PDF parola korumalı"));
        return document;
    } catch (const std::bad_alloc&) {
        return Error("PDF'i açmaya bellek yetmedi");
    } catch (const std::exception& e) {
        return Error(std::string("PDF açılamadı (") + e.what() + ")");
    } catch (...) {
        return Error("PDF açılamadı");
    }
}

}  // namespace kavrin::pdf

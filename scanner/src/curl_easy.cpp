/*
 * Thin helpers over libcurl's easy interface: a one-time global init, an owned header list, the
 * method and body setup of one request, and the clearing of per-request pointers from a handle
 * once the request is done.
 */
#include "scanner/curl_easy.hpp"

#include <mutex>

namespace kavrin::curl {

void init_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

HeaderList::~HeaderList() { curl_slist_free_all(list_); }

bool HeaderList::add(const std::string& line) {
    // On failure curl_slist_append returns null and the old list stays intact, so list_ is kept
    // and still freed by the destructor.
    curl_slist* grown = curl_slist_append(list_, line.c_str());
    if (grown == nullptr) return false;
    list_ = grown;
    return true;
}

void set_method(CURL* curl, const std::string& method, const std::string& body, bool sends_body) {
    if (method == "HEAD") {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else if (sends_body) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
        if (method != "POST") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    } else {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        if (method != "GET") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
}

void release_request(CURL* curl) {
    // Detaches the caller's error buffer and header list so the handle no longer points at them
    // after their owners go.
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
}

}  // namespace kavrin::curl

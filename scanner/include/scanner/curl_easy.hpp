#pragma once
// What every libcurl request of the program sets up the same way: the
// library's one start, the header list, the method with its body, and the
// release of a request's own memory from a handle that is kept for reuse.
// The scanners' HTTP client and the vendor services' agent each set their own
// policy around these (protocol, proxy, certificates, limits, redirects).

#include <curl/curl.h>

#include <string>

namespace kavrin::curl {

// Starts libcurl once for the process: curl_global_init must not run twice
// at once.
void init_once();

// A request's header list, freed with it.
class HeaderList {
public:
    HeaderList() = default;
    ~HeaderList();
    HeaderList(const HeaderList&) = delete;
    HeaderList& operator=(const HeaderList&) = delete;

    // False when memory ran out; the list is then unchanged.
    bool add(const std::string& line);
    curl_slist* get() const { return list_; }

private:
    curl_slist* list_ = nullptr;
};

// Sets the method on a handle just reset. With `sends_body`, `body` goes out
// whole (it must outlive the transfer); HEAD asks for no body back; any other
// method goes as a GET under its own name.
void set_method(CURL* curl, const std::string& method, const std::string& body, bool sends_body);

// Clears the options that point into one request's memory (its error text
// and header list), so that none of it outlives the request in the handle.
void release_request(CURL* curl);

}  // namespace kavrin::curl

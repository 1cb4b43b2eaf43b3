// Addresses and headers that devices hand out — service URLs, hosts, paths,
// roots — and the text of an HTTP reply body: each yields an address, an
// error or text, and an address built from them has the shape it must have.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>

#include "common/utf8.hpp"
#include "scanner/escl_url.hpp"
#include "scanner/http_client.hpp"
#include "scanner/ws_scan_url.hpp"

using namespace kavrin::scanner;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string first = input.ConsumeRandomLengthString(512);
    const std::string second = input.ConsumeRandomLengthString(512);
    const std::uint16_t port = input.ConsumeIntegral<std::uint16_t>();
    const std::string rest = input.ConsumeRemainingBytesAsString();

    (void)parse_service_url(first);
    (void)url_host(first);
    (void)url_path(first);
    const std::string segment = encode_path_segment(first);
    if (segment.find('/') != std::string::npos) std::abort();  // a segment never adds a level
    if (is_usable_host(first)) {
        (void)service_url(first, port, second);
        (void)service_base_address(first, port, second);
        (void)escl_capabilities_url(first, port, second);
    }
    (void)strip_root(second);

    HttpResponse response;
    response.headers.push_back({"Content-Type", second});
    response.body.assign(rest.begin(), rest.end());
    if (auto text = response.text(); text && !kavrin::validate_utf8(*text)) std::abort();
    (void)response.header("content-type");
    return 0;
}

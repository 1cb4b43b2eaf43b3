// What a helper may write, through everything the program reads of it: the
// frames of the channel and every reply body; and what the program may write,
// through the helper's reading of a page request.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "helper/helper_process.hpp"
#include "helper/render_messages.hpp"
#include "helper/sane_messages.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kavrin::helper;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (;;) {
        const auto decoded = decode_frame(bytes, kMaxSaneReplyBytes);
        if (!decoded || decoded->frame_bytes == 0) break;
        const std::string& body = decoded->message.body;
        (void)decode_devices(body);
        (void)decode_options(body);
        (void)decode_frame_start(body);
        (void)decode_failure(body);
        (void)decode_status(body);
        (void)decode_pdf_opened(body);
        (void)decode_page_rendered(body);
        (void)decode_page_request(body);
        bytes.remove_prefix(decoded->frame_bytes);
    }
    return 0;
}

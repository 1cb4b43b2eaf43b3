// SANE's calls, one request at a time. A frame is sent as it is read: its
// parameters, its data in chunks and its end with SANE's status. Between two
// reads the helper looks for the program's cancel; a backend that hangs in a
// read or in sane_cancel is the program's to kill.

#include "sane_service.hpp"

#include <algorithm>
#include <vector>

#include "helper/sane_messages.hpp"
#include "sane_api.hpp"
#include "helper/sane_local.hpp"

namespace kavrin::helper {

namespace {

using scanner::wia::is_network_device;

Message status_message(Kind kind, SANE_Status status) {
    BodyWriter body;
    body.i32(status);
    return {kind, body.take()};
}

// Asks SANE for local devices only (second argument true), then also drops any name that
// is_network_device flags. The list ends at a null entry; a null vendor, model or type becomes an
// empty string. When get_devices fails, only its status goes back, with no devices.
SaneDevices list_devices(const SaneApi& api) {
    const SANE_Device** list = nullptr;
    SaneDevices devices;
    devices.status = api.get_devices(&list, SANE_TRUE);
    if (devices.status != SANE_STATUS_GOOD) return devices;
    for (const SANE_Device** entry = list; entry && *entry; ++entry) {
        const SANE_Device& d = **entry;
        if (d.name == nullptr || is_network_device(d.name)) continue;
        devices.devices.push_back({d.name, d.vendor ? d.vendor : "", d.model ? d.model : "", d.type ? d.type : ""});
    }
    return devices;
}

// A value is read only for an active, soft-detectable option of a value type whose size is 1 to
// kMaxSaneText bytes.
bool readable(const SANE_Option_Descriptor& d) {
    return SANE_OPTION_IS_ACTIVE(d.cap) && (d.cap & SANE_CAP_SOFT_DETECT) != 0 && d.size > 0 &&
           static_cast<std::size_t>(d.size) <= kMaxSaneText &&
           (d.type == SANE_TYPE_BOOL || d.type == SANE_TYPE_INT || d.type == SANE_TYPE_FIXED ||
            d.type == SANE_TYPE_STRING);
}

SaneOption option_of(const SaneApi& api, SANE_Handle handle, SANE_Int index, const SANE_Option_Descriptor& d) {
    SaneOption o;
    o.name = d.name ? d.name : "";
    o.type = d.type, o.unit = d.unit, o.size = d.size, o.cap = d.cap, o.constraint_type = d.constraint_type;
    if (d.constraint_type == SANE_CONSTRAINT_RANGE && d.constraint.range) {
        o.range_min = d.constraint.range->min, o.range_max = d.constraint.range->max;
        o.range_quant = d.constraint.range->quant;
    } else if (d.constraint_type == SANE_CONSTRAINT_WORD_LIST && d.constraint.word_list) {
        // SANE's word list starts with its own length: {3, 100, 200, 300} yields the words {100,
        // 200, 300}.
        o.words.assign(d.constraint.word_list + 1, d.constraint.word_list + 1 + d.constraint.word_list[0]);
    } else if (d.constraint_type == SANE_CONSTRAINT_STRING_LIST) {
        for (const SANE_String_Const* v = d.constraint.string_list; v && *v; ++v) o.strings.emplace_back(*v);
    } else {
        // A constraint type with no usable data behind it is reported as none.
        o.constraint_type = SANE_CONSTRAINT_NONE;
    }
    if (readable(d)) {
        // The buffer is exactly the option's size; the value is kept only when the backend reads
        // it without error, otherwise o.value stays unset.
        std::string value(static_cast<std::size_t>(d.size), '\0');
        if (api.control_option(handle, index, SANE_ACTION_GET_VALUE, value.data(), nullptr) == SANE_STATUS_GOOD)
            o.value = std::move(value);
    }
    return o;
}

// Option 0's value is the number of options, itself included. If option 0 is missing or
// unreadable, only `status` goes back, with an empty list.
SaneOptions options_of(const SaneApi& api, SANE_Handle handle, SANE_Status status) {
    SaneOptions options;
    options.status = status;
    SANE_Int count = 0;
    if (api.get_option_descriptor(handle, 0) == nullptr ||
        api.control_option(handle, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD)
        return options;
    for (SANE_Int index = 0; index < count; ++index) {
        const SANE_Option_Descriptor* d = api.get_option_descriptor(handle, index);
        // A missing descriptor still takes a slot, so each list position keeps matching its SANE
        // option index.
        options.options.push_back(d ? option_of(api, handle, index, *d) : SaneOption{});
    }
    return options;
}

// Sends one started frame; false when the program is gone or asked to close.
bool send_frame(const SaneApi& api, SANE_Handle handle, Channel& channel) {
    SANE_Parameters p{};
    SaneFrameStart start;
    // The parameter status goes to the program in the frame start; if it is not good, no data
    // follows.
    start.status = api.get_parameters(handle, &p);
    start.format = p.format, start.last_frame = p.last_frame != 0, start.bytes_per_line = p.bytes_per_line;
    start.pixels_per_line = p.pixels_per_line, start.lines = p.lines, start.depth = p.depth;
    if (!channel.send(encode(start))) return false;
    if (start.status != SANE_STATUS_GOOD) return true;
    std::vector<SANE_Byte> chunk(kFrameChunkBytes);
    for (;;) {
        // Checked before each read; the read itself can block and cannot be interrupted from here.
        if (channel.request_waiting()) {
            // A frame hears a cancel or a close; either ends it, a close the helper too.
            const std::optional<Message> request = channel.receive();
            // The backend is cancelled whether a cancel or a close arrived.
            api.cancel(handle);
            if (!request || request->kind != Kind::CancelFrame) return false;
            // A cancel is answered with two messages: a FrameEnd carrying CANCELLED, then
            // Cancelled.
            return channel.send(status_message(Kind::FrameEnd, SANE_STATUS_CANCELLED)) &&
                   channel.send({Kind::Cancelled, {}});
        }
        SANE_Int got = 0;
        const SANE_Status status = api.read(handle, chunk.data(), static_cast<SANE_Int>(chunk.size()), &got);
        // SANE's EOF is the frame's normal end, so it is reported as GOOD.
        if (status == SANE_STATUS_EOF) return channel.send(status_message(Kind::FrameEnd, SANE_STATUS_GOOD));
        if (status != SANE_STATUS_GOOD) return channel.send(status_message(Kind::FrameEnd, status));
        // An empty read loops back, which also checks again for a cancel.
        if (got <= 0) continue;
        BodyWriter body;
        // The length is clamped to the buffer in case the backend reports more bytes than it was
        // given.
        body.text(std::string_view(reinterpret_cast<const char*>(chunk.data()),
                                   std::min<std::size_t>(static_cast<std::size_t>(got), chunk.size())));
        if (!channel.send({Kind::FrameData, body.take()})) return false;
    }
}

}  // namespace

// Holds at most one open device. sane_api is asked on every request, so a missing library answers
// each request with a HelperFailure while the loop keeps serving. A request that breaks the
// protocol returns 1 at once.
int serve_sane(Channel& channel) {
    SANE_Handle handle = nullptr;
    for (;;) {
        std::optional<Message> request = channel.receive();
        if (!request || request->kind == Kind::Close) break;
        auto api = sane_api();
        if (!api) {
            if (!channel.send(encode(HelperFailure{api.failure().code, api.failure().description}))) break;
            continue;
        }
        const SaneApi& sane = *api.value();
        BodyReader body(request->body);
        bool sent = true;
        switch (request->kind) {
            case Kind::ListDevices:
                sent = channel.send(encode(list_devices(sane)));
                break;
            case Kind::OpenDevice: {
                const auto name = body.text(kMaxSaneText);
                // A second open while a device is open ends the helper.
                if (!name || handle != nullptr) return 1;
                const SANE_Status status = sane.open(name->c_str(), &handle);
                // A failed open leaves no handle, so later requests are treated as having no
                // device.
                if (status != SANE_STATUS_GOOD) handle = nullptr;
                sent = channel.send(encode(handle ? options_of(sane, handle, status) : SaneOptions{status, {}}));
                break;
            }
            case Kind::SetOption: {
                const auto index = body.i32();
                auto value = body.text(kMaxSaneText);
                if (!value || handle == nullptr) return 1;
                // The backend takes as many bytes as the option is long, whatever came.
                const SANE_Option_Descriptor* d = sane.get_option_descriptor(handle, *index);
                // For example, a 4-byte option given 1 byte is padded with 3 zero bytes; a longer
                // value keeps its extra bytes.
                if (d != nullptr && d->size > 0) value->resize(std::max(value->size(), static_cast<std::size_t>(d->size)));
                const SANE_Status status = d == nullptr ? SANE_STATUS_INVAL
                                                        : sane.control_option(handle, *index, SANE_ACTION_SET_VALUE,
                                                                              value->data(), nullptr);
                // The whole option list is sent again, since setting one option can change the
                // others.
                sent = channel.send(encode(options_of(sane, handle, status)));
                break;
            }
            case Kind::StartFrame: {
                if (handle == nullptr) return 1;
                const SANE_Status status = sane.start(handle);
                if (status != SANE_STATUS_GOOD) {
                    SaneFrameStart refused;
                    refused.status = status;
                    // A refused start sends a frame start that carries only the status.
                    sent = channel.send(encode(refused));
                } else {
                    sent = send_frame(sane, handle, channel);
                }
                break;
            }
            // Cancelled is always answered, even with no device open.
            case Kind::CancelFrame:
                if (handle != nullptr) sane.cancel(handle);
                sent = channel.send({Kind::Cancelled, {}});
                break;
            default:
                return 1;
        }
        if (!sent) break;
    }
    // Reached only through a break: a close, a lost channel or a failed send.
    if (handle != nullptr) {
        auto api = sane_api();
        if (api) api.value()->close(handle);
    }
    return 0;
}

}  // namespace kavrin::helper

/*
 * Drives the helper process that makes the SANE calls, with one request and one awaited reply per
 * call. start launches the helper with the argument "sane" and, when one is given, a
 * SANE_CONFIG_DIR; each call then goes through ask, which sends the request, and receive, which
 * waits until a deadline and checks the kind of reply. Every failure path in this file returns
 * through broken, which kills the helper, so after any failed call the link is dead. A frame is
 * read by start_frame and then by next_piece until a piece marks the end; cancel and close end a
 * frame and end the helper.
 */
#include "wia/sane_link.hpp"

#include <utility>

namespace kavrin::scanner::wia {

namespace {

using helper::Kind;
using helper::Message;
using helper::Outcome;

// Texts for a helper whose pipe has ended and for a reply that cannot be understood; both are sent
// as device communication failures.
constexpr std::string_view kHelperGone = "yerel tarayıcı yardımcısı beklenmedik biçimde kapandı";
constexpr std::string_view kHelperGarbage = "yerel tarayıcı yardımcısından anlaşılmayan yanıt geldi";

// The HRESULT used for every helper or device breakdown that is not a plain timeout of a listing.
HrFailure device_failure(std::string text) { return {WIA_ERROR_DEVICE_COMMUNICATION, std::move(text)}; }

// The stall limit in whole seconds, at least one.
long long whole_seconds(std::chrono::milliseconds limit) { return std::max<long long>(1, (limit.count() + 999) / 1000); }

}  // namespace

// Used both for a listing the helper did not answer and for a listing that could not get the
// device lock in time, so both read the same.
std::string helper_silent_text(std::chrono::milliseconds limit) {
    return "tarayıcı yardımcısı " + std::to_string(whole_seconds(limit)) + " saniyede yanıt vermedi";
}

HrResult<std::unique_ptr<SaneLink>> SaneLink::start(const SaneLinkOptions& options) {
    helper::HelperStart start;
    start.program = options.program;
    start.arguments = {"sane"};
    // The environment entry is added only when a configuration directory is set.
    if (options.sane_config_dir) start.environment.push_back("SANE_CONFIG_DIR=" + *options.sane_config_dir);
    auto process = helper::HelperProcess::start(start);
    // A helper that cannot be launched reports the device as offline, with the launch error's full
    // text.
    if (!process)
        return HrFailure{WIA_ERROR_OFFLINE, "yerel tarayıcı yardımcısı başlatılamadı: " + process.error().full()};
    // The constructor is private, so the pointer is built with new rather than make_unique.
    return std::unique_ptr<SaneLink>(new SaneLink(std::move(process).value(), options));
}

// Destruction always goes through close, so a link that goes out of scope asks its helper to
// finish.
SaneLink::~SaneLink() { close(); }

// Kills the helper and passes the failure through unchanged, so callers can write return
// broken(...).
HrFailure SaneLink::broken(HrFailure failure) {
    process_->kill();
    return failure;
}

HrResult<Message> SaneLink::receive(std::chrono::milliseconds limit, Silence silence) {
    // The deadline is set from now, and a reply larger than kMaxSaneReplyBytes is not accepted as
    // Received.
    helper::Received received =
        process_->receive(std::chrono::steady_clock::now() + limit, helper::kMaxSaneReplyBytes);
    switch (received.outcome) {
        case Outcome::Received:
            // A Failure the helper sends keeps its own code and text, yet still ends the link; a
            // body that does not decode counts as garbage instead.
            if (received.message.kind == Kind::Failure) {
                auto failure = helper::decode_failure(received.message.body);
                if (!failure) return broken(device_failure(std::string(kHelperGarbage)));
                return broken(HrFailure{failure->code, failure->text});
            }
            return std::move(received.message);
        case Outcome::TimedOut:
            // Only a listing's silence is E_TIMEOUT; a device call that stalls becomes a device
            // communication failure naming the seconds waited.
            if (silence == Silence::HelperSilent) return broken(HrFailure{E_TIMEOUT, helper_silent_text(limit)});
            return broken(device_failure("tarayıcı " + std::to_string(whole_seconds(limit)) +
                                         " saniyedir yanıt vermiyor"));
        case Outcome::Garbage:
            return broken(device_failure(std::string(kHelperGarbage)));
        case Outcome::Closed:
        // A closed pipe or a cancelled wait falls through to the helper-gone failure below.
        case Outcome::Cancelled:
            break;
    }
    return broken(device_failure(std::string(kHelperGone)));
}

HrResult<Message> SaneLink::ask(Message request, Kind answer, std::chrono::milliseconds limit, Silence silence) {
    // A send that fails means the helper's pipe is gone.
    if (!process_->send(request)) return broken(device_failure(std::string(kHelperGone)));
    auto reply = receive(limit, silence);
    if (!reply) return reply;
    // A well-formed reply of the wrong kind, such as Devices in answer to StartFrame, is treated
    // as garbage.
    if (reply->kind != answer) return broken(device_failure(std::string(kHelperGarbage)));
    return reply;
}

HrResult<helper::SaneDevices> SaneLink::list(std::chrono::milliseconds limit) {
    // The listing is the only call whose silence is blamed on the helper rather than on a device.
    auto reply = ask({Kind::ListDevices, {}}, Kind::Devices, limit, Silence::HelperSilent);
    if (!reply) return reply.failure();
    auto devices = helper::decode_devices(reply->body);
    if (!devices) return broken(device_failure(std::string(kHelperGarbage)));
    return std::move(*devices);
}

HrResult<helper::SaneOptions> SaneLink::open(const std::string& name) {
    helper::BodyWriter body;
    body.text(name);
    // The request body is the device name alone; the reply lists the device's options.
    auto reply = ask({Kind::OpenDevice, body.take()}, Kind::Options, options_.device_call_limit);
    if (!reply) return reply.failure();
    auto options = helper::decode_options(reply->body);
    if (!options) return broken(device_failure(std::string(kHelperGarbage)));
    return std::move(*options);
}

HrResult<helper::SaneOptions> SaneLink::set_option(std::int32_t index, std::string value) {
    helper::BodyWriter body;
    // The option index is written before the value text.
    body.i32(index).text(value);
    auto reply = ask({Kind::SetOption, body.take()}, Kind::Options, options_.device_call_limit);
    if (!reply) return reply.failure();
    auto options = helper::decode_options(reply->body);
    if (!options) return broken(device_failure(std::string(kHelperGarbage)));
    return std::move(*options);
}

HrResult<helper::SaneFrameStart> SaneLink::start_frame() {
    // Starting a frame waits up to stall_limit rather than device_call_limit.
    auto reply = ask({Kind::StartFrame, {}}, Kind::FrameStart, options_.stall_limit);
    if (!reply) return reply.failure();
    auto start = helper::decode_frame_start(reply->body);
    if (!start) return broken(device_failure(std::string(kHelperGarbage)));
    return *start;
}

HrResult<FramePiece> SaneLink::next_piece() {
    // No request is sent here: after a frame starts, the helper sends pieces on its own, and each
    // one is waited for up to stall_limit.
    auto reply = receive(options_.stall_limit);
    if (!reply) return reply.failure();
    // The frame's end carries SANE's status and no data.
    if (reply->kind == Kind::FrameEnd) {
        const auto status = helper::decode_status(reply->body);
        if (!status) return broken(device_failure(std::string(kHelperGarbage)));
        return FramePiece{true, *status, {}};
    }
    if (reply->kind != Kind::FrameData) return broken(device_failure(std::string(kHelperGarbage)));
    helper::BodyReader body(reply->body);
    // A data piece holds one text of at most kFrameChunkBytes, and nothing may follow it in the
    // body.
    auto data = body.text(helper::kFrameChunkBytes);
    if (!data || !body.done()) return broken(device_failure(std::string(kHelperGarbage)));
    return FramePiece{false, 0, std::move(*data)};
}

void SaneLink::cancel() {
    // A helper already killed by broken has nothing to cancel.
    if (!process_->running()) return;
    if (!process_->send({Kind::CancelFrame, {}})) return process_->kill();
    // What is still on its way of a frame goes unread; the helper confirms
    // once the backend has let go of the frame.
    const auto deadline = std::chrono::steady_clock::now() + kHelperAnswerLimit;
    // Frame data that is still arriving is read and dropped until Cancelled comes; a timeout,
    // closed pipe or garbage in the meantime kills the helper.
    for (;;) {
        helper::Received received = process_->receive(deadline, helper::kMaxSaneReplyBytes);
        if (received.outcome != Outcome::Received) return process_->kill();
        if (received.message.kind == Kind::Cancelled) return;
    }
}

void SaneLink::close() {
    if (!process_->running()) return;
    if (!process_->send({Kind::Close, {}})) return process_->kill();
    // After the Close request, the helper gets kHelperAnswerLimit to end.
    process_->finish(kHelperAnswerLimit);
}

}  // namespace kavrin::scanner::wia

#pragma once
// The local-scanner layer's way to SANE: a helper process that makes the SANE
// calls, one for a listing and one for each open device. Every wait for the
// helper is bounded: a helper that stalls past the limit, dies or writes
// garbage ends the call with a device failure and a Turkish description, and
// is killed; the device is unusable afterwards and the next scan starts a
// new helper.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "helper/helper_process.hpp"
#include "helper/sane_messages.hpp"
#include "helper/hresult.hpp"

namespace kavrin::scanner::wia {

// The text of a listing whose helper did not answer within `limit`.
std::string helper_silent_text(std::chrono::milliseconds limit);

struct SaneLinkOptions {
    std::filesystem::path program;
    std::optional<std::string> sane_config_dir;
    std::chrono::milliseconds stall_limit;
    std::chrono::milliseconds device_call_limit;
};

// One piece of a frame: data, or its end with SANE's status.
struct FramePiece {
    bool end = false;
    std::int32_t status = 0;
    std::string data;
};

// How long the helper has to answer a cancel or a close before it is
// killed: a backend that is still busy then has hung.
inline constexpr std::chrono::milliseconds kHelperAnswerLimit{3000};

class SaneLink {
public:
    static HrResult<std::unique_ptr<SaneLink>> start(const SaneLinkOptions& options);
    ~SaneLink();
    SaneLink(const SaneLink&) = delete;
    SaneLink& operator=(const SaneLink&) = delete;

    // The local devices within `limit`; a helper silent past it fails with
    // E_TIMEOUT and "tarayıcı yardımcısı {n} saniyede yanıt vermedi".
    HrResult<helper::SaneDevices> list(std::chrono::milliseconds limit);
    HrResult<helper::SaneOptions> open(const std::string& name);
    HrResult<helper::SaneOptions> set_option(std::int32_t index, std::string value);
    HrResult<helper::SaneFrameStart> start_frame();
    HrResult<FramePiece> next_piece();
    // Ends the frame or the batch; a helper that does not confirm within
    // kHelperAnswerLimit is killed.
    void cancel();
    // Closes the device and ends the helper, killing it past the limit.
    void close();

private:
    explicit SaneLink(std::unique_ptr<helper::HelperProcess> process, const SaneLinkOptions& options)
        : process_(std::move(process)), options_(options) {}
    // What a helper's silence past its limit means.
    enum class Silence {
        DeviceStalled,  // the device behind the helper stopped answering
        HelperSilent,   // the helper itself never answered (a listing)
    };
    HrResult<helper::Message> ask(helper::Message request, helper::Kind answer, std::chrono::milliseconds limit,
                                  Silence silence = Silence::DeviceStalled);
    HrResult<helper::Message> receive(std::chrono::milliseconds limit, Silence silence = Silence::DeviceStalled);
    HrFailure broken(HrFailure failure);

    std::unique_ptr<helper::HelperProcess> process_;
    SaneLinkOptions options_;
};

}  // namespace kavrin::scanner::wia

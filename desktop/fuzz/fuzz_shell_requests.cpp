// What a caller on this computer can send the loopback server: a request head
// (target, method, headers), a socket message or a POST body. Every decision
// is made without a crash, escaping round-trips, and nothing passes the gate
// without this launch's key.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>

#include "shell/asset_access.hpp"
#include "shell/ipc_message.hpp"
#include "shell/request_rules.hpp"

using namespace kavrin::shell;

namespace {
constexpr std::uint16_t kPort = 47110;
constexpr std::string_view kKey = "0123456789abcdefghij";
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string target = input.ConsumeRandomLengthString(1024);
    const std::string method = input.ConsumeRandomLengthString(8);
    const std::string host = input.ConsumeBool() ? "127.0.0.1:47110" : input.ConsumeRandomLengthString(64);
    std::optional<std::string> origin;
    if (input.ConsumeBool()) origin = input.ConsumeRandomLengthString(64);
    std::optional<std::string> key;
    if (input.ConsumeBool()) key = input.ConsumeRandomLengthString(32);
    const bool upgrade = input.ConsumeBool();
    const std::string body = input.ConsumeRemainingBytesAsString();

    const RequestHead head{method, target, upgrade,
                           Credentials{host, origin ? std::optional<std::string_view>(*origin) : std::nullopt,
                                       std::nullopt, key},
                           false};
    const HeadDecision decision = decide_head(head, kKey, kPort);
    const bool wants_key = upgrade || (method == "POST" && split_target(target).path.starts_with(kCallPrefix));
    if (!decision.refusal && wants_key && key != std::string(kKey)) std::abort();  // let in without the key
    if (!decision.refusal && decision.body_limit > kMaxCallBytes) std::abort();

    const Target parts = split_target(target);
    const std::optional<std::string> decoded = percent_decode(parts.path);
    if (decoded && percent_decode(percent_encode(*decoded)) != decoded) std::abort();
    (void)query_param(parts.query, "key");
    if (const auto capability = query_param(parts.query, kAssetCapabilityName); capability && decoded)
        (void)asset_capability_valid(*capability, kKey, *decoded);

    (void)parse_call(body);
    (void)parse_post_args(body);
    return 0;
}

#pragma once
// The installation's identity at the vendor's form-request endpoint: a random
// id (128 bits) and a random token (256 bits), made on first use and kept in
// `cihaz.bin` in the data folder, sealed like the account's secrets (the
// token is never on disk in the clear). Only form requests send them.

#include <filesystem>
#include <string>
#include <string_view>

#include "account/secret_box.hpp"
#include "common/error.hpp"

namespace kavrin::account {

inline constexpr std::string_view kDeviceFile = "cihaz.bin";

struct DeviceIdentity {
    std::string id;     // 32 lower-case hex digits
    std::string token;  // 64 lower-case hex digits
    bool operator==(const DeviceIdentity&) const = default;
};

// The identity kept in `data_dir`, made and stored when there is none yet.
// A file that exists but cannot be opened is an error, never replaced: a new
// identity would cut the installation off from the requests it has sent.
Result<DeviceIdentity> load_or_make_device_identity(const std::filesystem::path& data_dir, const SecretBox& box);

}  // namespace kavrin::account

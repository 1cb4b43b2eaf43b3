#pragma once
// The release description of the update endpoint and the choice of its entry
// for this system. Pure: the exchange itself is the updater's.

#include <optional>
#include <string>
#include <string_view>

#include "common/error.hpp"
#include "common/json.hpp"
#include "net/agent.hpp"

namespace kavrin::update {

// What the endpoint's variables stand for on this system.
inline constexpr std::string_view kTarget = "linux";
inline constexpr std::string_view kArch = "x86_64";

struct Release {
    std::string version;
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;
    std::string url;        // of the entry chosen for this system
    std::string signature;  // base64 of the signature file
};

// A release found by a check, as `install_update` takes it: the release and
// the headers the check carried, which the download carries again.
struct PendingUpdate {
    Release release;
    net::HttpHeaders headers;
};

// Reads a release description. With "platforms", the entry "{target}-{arch}-{kind}"
// (when `installer_kind` is known) else "{target}-{arch}" counts when it has both
// "url" and "signature"; without it, the top-level "url" and "signature".
Result<Release> read_release(const json::Value& description, std::optional<std::string_view> installer_kind);

// The check address: the vendor base followed by the endpoint with its
// variables filled in, the version percent-encoded.
std::string check_address(std::string_view vendor_base, std::string_view current_version);

// The reply of `check_update` for a found release: {"version", "notes"}.
std::string update_info_json(const Release& release);

}  // namespace kavrin::update

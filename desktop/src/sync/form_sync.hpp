#pragma once
// Brings the form library up to date with the vendor's service: the list of
// offered forms, then every form that is missing or newer than the installed
// one, each verified, installed and stored in the forms folder, where the next
// start finds it again.
//
// Text from the service never reshapes a request or a path: a form id is
// percent-encoded as one path segment of the download address, and an id that
// leaves nothing for its file name is passed over. A stored file is replaced,
// atomically, only by a package that the install took (so a replayed older
// package can never overwrite a newer one and downgrade the form at the next
// start).

#include <optional>
#include <string>
#include <string_view>

#include "common/error.hpp"
#include "forms/form_registry.hpp"
#include "net/api_client.hpp"

namespace kavrin::sync {

inline constexpr std::string_view kFormListPath = "/v1/forms";
// The synchronisation's own client waits this long for each request (seconds).
inline constexpr std::chrono::seconds kSyncTimeLimit{20};

// What one run did: whether an install changed the registry (also when the
// run ended early) and the error that ended it, if any.
struct SyncOutcome {
    bool changed = false;
    std::optional<Error> error;
};

struct SyncSource {
    net::ApiClient& client;
    std::string base;             // the vendor's API base address
    std::string_view public_key;  // the vendor's forms key (base64)
};

// The download address of one form: the base, "/v1/forms/" and the id as one
// percent-encoded path segment.
std::string form_address(std::string_view base, std::string_view form_id);

SyncOutcome sync_forms(forms::FormRegistry& registry, const SyncSource& source);
// The program's run: a client of its own (20 s per request) for the build's vendor and key.
SyncOutcome sync_forms(forms::FormRegistry& registry);

}  // namespace kavrin::sync

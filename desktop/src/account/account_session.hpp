#pragma once
// The account session: the refresh token a sign-in obtained, kept between
// runs in `gizli.bin` (sealed by SecretBox), the vendor API client that
// account requests go through, and whether the service was reachable at the
// last contact. One session per run, shared by every thread.
//
// Two locks. The record lock guards the record and is held only to read or
// write it, so `status` (a short command of the main executor) never waits on
// the network. The exchange lock serialises sign-in and sign-out, network
// requests and the save of `gizli.bin` included. Order: exchange lock, record
// lock, the client's own lock; never the other way round.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "account/device_identity.hpp"
#include "account/secret_box.hpp"
#include "common/error.hpp"
#include "net/api_client.hpp"
#include "net/vendor_config.hpp"

namespace kavrin::shell {
class AppHandle;
}

namespace kavrin::account {

inline constexpr std::string_view kSecretsFile = "gizli.bin";
inline constexpr std::string_view kAccountStatusEvent = "account-status";
// The account session's client waits this long for each request (seconds).
inline constexpr std::chrono::seconds kSessionTimeLimit{15};

struct AccountStatus {
    std::string mode;  // "account" while a refresh token is held, else "guest"
    std::optional<std::string> name;
    std::optional<std::string> email;
    bool online = false;
    std::optional<std::int64_t> last_sync;  // Unix seconds

    std::string to_json() const;
    bool operator==(const AccountStatus&) const = default;
};

// What `gizli.bin` holds: the refresh token, and the e-mail address it was
// obtained with, so that the page can name the account after a restart.
struct Secrets {
    std::optional<std::string> refresh_token;
    std::optional<std::string> email;

    std::string to_json() const;
    // Any JSON object; members other than these two are ignored, and a
    // member of another type counts as absent.
    static Result<Secrets> from_json(std::string_view text);
    bool operator==(const Secrets&) const = default;
};

// Writes `gizli.bin` in `data_dir` atomically with mode 0600.
Status save_secrets(const Secrets& secrets, const std::filesystem::path& data_dir, const SecretBox& box);
// Reads it back; any failure is an error (the caller decides what it means).
Result<Secrets> load_secrets(const std::filesystem::path& data_dir, const SecretBox& box);

class AccountSession {
public:
    // Never fails: without a readable `gizli.bin` the session starts as "guest".
    static std::shared_ptr<AccountSession> open(std::filesystem::path data_dir, SecretBox box,
                                                net::VendorConfig vendor, std::shared_ptr<net::ApiClient> client);
    // The program's session: the build's vendor, the user's key folder.
    static std::shared_ptr<AccountSession> open(std::filesystem::path data_dir);

    AccountStatus status() const;
    // The outcome of one contact of the background synchronisation.
    void record_sync(bool succeeded);

    // The blocking parts of `login` (e-mail already trimmed) and `logout`.
    Result<AccountStatus> login(std::string_view email, std::string_view password);
    Result<AccountStatus> logout();

    net::ApiClient& client() { return *client_; }
    const net::VendorConfig& vendor() const { return vendor_; }

    // The current refresh token (for requests made on the user's behalf).
    std::optional<std::string> refresh_token() const;

    // The installation's identity for form requests, kept beside the secrets
    // under the same protection; made on first use.
    Result<DeviceIdentity> device_identity();

private:
    struct Record {
        std::optional<std::string> refresh_token;
        std::optional<std::string> email;
        std::optional<std::string> name;
        bool online = false;
        std::optional<std::int64_t> last_sync;
    };

    AccountSession(std::filesystem::path data_dir, SecretBox box, net::VendorConfig vendor,
                   std::shared_ptr<net::ApiClient> client);
    AccountStatus status_locked() const;

    const std::filesystem::path data_dir_;
    const SecretBox box_;
    const net::VendorConfig vendor_;
    const std::shared_ptr<net::ApiClient> client_;
    std::mutex exchange_mutex_;
    mutable std::mutex record_mutex_;
    Record record_;
    // Taken only around reading or making the identity; no other lock inside it.
    std::mutex device_mutex_;
    std::optional<DeviceIdentity> device_;
};

using AccountSessionHandle = std::shared_ptr<AccountSession>;

// Sends `account-status` with the status to every page.
void emit_account_status(shell::AppHandle& app, const AccountStatus& status);

}  // namespace kavrin::account

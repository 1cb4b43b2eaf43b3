/*
 * Keeps the program's account state: a refresh token and email held in memory by AccountSession
 * and on disk in a sealed secrets file readable only by the user. `open` loads that file once.
 * `login` posts the credentials to the vendor service and stores the token it returns. `logout`
 * drops the token locally, tells the service without waiting on its verdict, and writes an empty
 * record. `record_mutex_` guards the in-memory record, `exchange_mutex_` keeps a login and a
 * logout from overlapping, and `device_mutex_` guards the lazily loaded device identity.
 */
#include "account/account_session.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "common/atomic_file.hpp"
#include "common/files.hpp"
#include "common/json.hpp"
#include "common/json_write.hpp"
#include "shell/host.hpp"

namespace kavrin::account {

namespace {

// `gizli.bin` holds one token and an address: anything larger is not ours (bytes).
constexpr std::size_t kMaxSecretsBytes = 64 * 1024;
// Owner read and write only, applied when the temporary file is created.
constexpr mode_t kSecretsMode = 0600;

// Appended to `vendor_.base` to form the full request URL.
constexpr std::string_view kLoginPath = "/v1/auth/login";
constexpr std::string_view kLogoutPath = "/v1/auth/logout";

// The atomic write with the temporary file (and so the result) private to the user.
struct PrivateFileOps final : FileOps {
    // O_EXCL makes an existing file at the temporary path fail with its errno instead of being
    // reused. The 0600 mode is set at creation, so the secrets are never readable by others, even
    // briefly.
    int create_exclusive(const std::filesystem::path& path, int& fd) override {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kSecretsMode);
        return fd < 0 ? errno : 0;
    }
};

// An absent value is written as JSON null, so the member is always present.
void write_optional_i64(std::string& out, const std::optional<std::int64_t>& value) {
    out += value ? std::to_string(*value) : "null";
}

// A missing member and a member that is not a string both read as absent.
std::optional<std::string> text_member(const json::Value& object, std::string_view key) {
    const json::Value* value = object.find(key);
    if (value == nullptr || value->kind != json::Kind::String) return std::nullopt;
    return value->text;
}

// Whole seconds since the Unix epoch, by the system clock.
std::int64_t now_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// An EFBIG from the capped read gets its own message. Any other errno becomes its system text.
Result<std::string> read_capped(const std::filesystem::path& path) {
    FileBytes file = read_whole_file(path, kMaxSecretsBytes);
    if (file.error == EFBIG) return Error("gizli bilgiler dosyası çok büyük");
    if (file.error != 0) return Error(system_error_text(file.error));
    return std::move(file.bytes);
}

// The refresh token of a successful sign-in's answer; the texts name only
// what is wrong, never what the answer held.
Result<std::string> token_of(const net::Answer& answer) {
    auto body = answer.text();
    if (!body) return body.error();
    auto parsed = json::parse(*body);
    if (!parsed || parsed->kind != json::Kind::Object) return Error("sunucunun yanıtı okunamadı: JSON nesnesi değil");
    auto token = text_member(*parsed, "refresh_token");
    if (!token) return Error("sunucunun yanıtı okunamadı: refresh_token yok");
    return *token;
}

}  // namespace

// The writer lives in its own scope so it is finished with `out` before `out` is returned.
std::string AccountStatus::to_json() const {
    std::string out;
    {
        json::ObjectWriter object(out);
        json::write_string(object.key("mode"), mode);
        json::write_optional_string(object.key("name"), name);
        json::write_optional_string(object.key("email"), email);
        json::write_bool(object.key("online"), online);
        write_optional_i64(object.key("last_sync"), last_sync);
    }
    return out;
}

// `refresh_token` is always written, as null when absent. `email` is written only alongside a
// token, so `Secrets{}` gives an object holding just a null `refresh_token`.
std::string Secrets::to_json() const {
    std::string out;
    {
        json::ObjectWriter object(out);
        json::write_optional_string(object.key("refresh_token"), refresh_token);
        if (refresh_token && email) json::write_string(object.key("email"), *email);
    }
    return out;
}

// Unparsable text or a non-object is an error. A missing or non-string token gives empty Secrets,
// meaning signed out, and any email is then ignored.
Result<Secrets> Secrets::from_json(std::string_view text) {
    auto parsed = json::parse(text);
    if (!parsed) return parsed.error();
    if (parsed->kind != json::Kind::Object) return Error("gizli bilgiler bir JSON nesnesi değil");
    Secrets secrets;
    secrets.refresh_token = text_member(*parsed, "refresh_token");
    if (secrets.refresh_token) secrets.email = text_member(*parsed, "email");
    return secrets;
}

// The JSON is sealed by the box before it reaches disk. The atomic write uses PrivateFileOps so
// its temporary file, and so the result, is mode 0600.
Status save_secrets(const Secrets& secrets, const std::filesystem::path& data_dir, const SecretBox& box) {
    auto sealed = box.seal(secrets.to_json());
    if (!sealed) return Error("DPAPI işlemi başarısız (" + sealed.error().message() + ")");
    PrivateFileOps ops;
    if (auto written = write_file_atomic(data_dir / kSecretsFile, *sealed, ops); !written)
        return std::move(written).error().context("gizli bilgiler yazılamadı");
    return ok_status();
}

// Reverses `save_secrets`: a capped read, then unsealing, then parsing. The first failing step's
// error is returned.
Result<Secrets> load_secrets(const std::filesystem::path& data_dir, const SecretBox& box) {
    auto sealed = read_capped(data_dir / kSecretsFile);
    if (!sealed) return sealed.error();
    auto plain = box.open(*sealed);
    if (!plain) return plain.error();
    return Secrets::from_json(*plain);
}

AccountSession::AccountSession(std::filesystem::path data_dir, SecretBox box, net::VendorConfig vendor,
                               std::shared_ptr<net::ApiClient> client)
    : data_dir_(std::move(data_dir)), box_(std::move(box)), vendor_(std::move(vendor)), client_(std::move(client)) {}

// The secrets are loaded before `data_dir` is moved into the session, since the move would leave
// the path empty for the read.
std::shared_ptr<AccountSession> AccountSession::open(std::filesystem::path data_dir, SecretBox box,
                                                     net::VendorConfig vendor, std::shared_ptr<net::ApiClient> client) {
    auto secrets = load_secrets(data_dir, box);
    std::shared_ptr<AccountSession> session(
        new AccountSession(std::move(data_dir), std::move(box), std::move(vendor), std::move(client)));
    // A missing, foreign or damaged file means nobody is signed in; it is left
    // as it is until the next sign-in or sign-out replaces it.
    if (secrets) {
        session->record_.refresh_token = secrets->refresh_token;
        session->record_.email = secrets->email;
    }
    return session;
}

// Uses the built-in vendor configuration, a key folder taken from the process environment, and a
// client limited to kSessionTimeLimit.
std::shared_ptr<AccountSession> AccountSession::open(std::filesystem::path data_dir) {
    const net::VendorConfig& vendor = net::vendor_config();
    return open(std::move(data_dir), SecretBox(default_key_folder(net::process_environment())), vendor,
                net::ApiClient::create(kSessionTimeLimit, vendor));
}

// The caller must hold `record_mutex_`. The mode is "account" whenever a refresh token is held and
// "guest" otherwise.
AccountStatus AccountSession::status_locked() const {
    AccountStatus status;
    status.mode = record_.refresh_token ? "account" : "guest";
    status.name = record_.name;
    status.email = record_.email;
    status.online = record_.online;
    status.last_sync = record_.last_sync;
    return status;
}

AccountStatus AccountSession::status() const {
    std::lock_guard lock(record_mutex_);
    return status_locked();
}

std::optional<std::string> AccountSession::refresh_token() const {
    std::lock_guard lock(record_mutex_);
    return record_.refresh_token;
}

// The identity is loaded or made once and then kept. A failure is not kept, so the next call tries
// again.
Result<DeviceIdentity> AccountSession::device_identity() {
    std::lock_guard lock(device_mutex_);
    if (!device_) {
        auto identity = load_or_make_device_identity(data_dir_, box_);
        if (!identity) return identity.error();
        device_ = std::move(identity).value();
    }
    return *device_;
}

// `online` reflects only the latest attempt, while `last_sync` moves only on success and keeps the
// time of the last good one.
void AccountSession::record_sync(bool succeeded) {
    std::lock_guard lock(record_mutex_);
    record_.online = succeeded;
    if (succeeded) record_.last_sync = now_seconds();
}

// `exchange_mutex_` is held for the whole call, so a concurrent login or logout waits. Any reply
// other than 200 becomes the service's error through `api_error`.
Result<AccountStatus> AccountSession::login(std::string_view email, std::string_view password) {
    std::lock_guard exchange(exchange_mutex_);
    std::string body;
    {
        json::ObjectWriter object(body);
        json::write_string(object.key("email"), email);
        json::write_string(object.key("password"), password);
    }
    const std::string url = vendor_.base + std::string(kLoginPath);
    net::Exchange reply = client_->call([&](net::Agent& agent) { return agent.send(net::json_post(url, body)); });
    if (const net::RequestFailure* failure = net::failure_of(reply))
        return Error("Sunucuya bağlanılamadı. Giriş için internet gerekli. (" + failure->description + ")");
    const net::Answer& answer = std::get<net::Answer>(reply);
    if (answer.status != 200) return net::api_error(answer);
    auto token = token_of(answer);
    if (!token) return token.error();

    {
        // The record is set before the file is written, and `record_mutex_` is released around
        // `save_secrets` so status readers are not held up by the disk write.
        std::lock_guard lock(record_mutex_);
        record_.refresh_token = *token;  // an earlier token is dropped, not signed out
        record_.email = std::string(email);
    }
    if (auto saved = save_secrets(Secrets{*token, std::string(email)}, data_dir_, box_); !saved) return saved.error();
    // `online` turns true only once the token is saved.
    std::lock_guard lock(record_mutex_);
    record_.online = true;
    return status_locked();
}

// The token, email and name are taken out under one lock, so no reader sees a half-cleared record.
// `online` and `last_sync` are kept.
Result<AccountStatus> AccountSession::logout() {
    std::lock_guard exchange(exchange_mutex_);
    std::optional<std::string> token;
    {
        std::lock_guard lock(record_mutex_);
        token = std::exchange(record_.refresh_token, std::nullopt);
        record_.email.reset();
        record_.name.reset();
    }
    if (token) {
        std::string body;
        {
            json::ObjectWriter object(body);
            json::write_string(object.key("refresh_token"), *token);
        }
        const std::string url = vendor_.base + std::string(kLogoutPath);
        // The sign-out is local whatever the service says, or whether it answers.
        (void)client_->call([&](net::Agent& agent) { return agent.send(net::json_post(url, body)); });
    }
    // Writes `Secrets{}`, so the file then holds a null token and the next `open` reads guest
    // mode.
    if (auto saved = save_secrets(Secrets{}, data_dir_, box_); !saved) return saved.error();
    return status();
}

// Sends the status JSON to the app under kAccountStatusEvent.
void emit_account_status(shell::AppHandle& app, const AccountStatus& status) {
    app.emit(kAccountStatusEvent, status.to_json());
}

}  // namespace kavrin::account

/*
 * Checks the vendor endpoint for a newer release and, when one is found, downloads the package,
 * verifies it and starts its installer. check_for_update sends the installation's id header over
 * https and keeps the release only when its version is above the running one. It stores those
 * headers with the release, and download_and_start sends them again. The download runs in a fixed
 * order: https and key checks, a fetch within kPackageLimit, the signature check over the whole
 * package, extraction of the installer, a fresh private folder, an exclusive write and a detached
 * start. Each step's failure stops the rest.
 */
#include "update/updater.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/atomic_file.hpp"
#include "common/files.hpp"
#include "common/json.hpp"
#include "net/api_client.hpp"
#include "update/installer_package.hpp"
#include "update/update_signature.hpp"
#include "update/version.hpp"

// The program's environment, which posix_spawn hands to the installer.
extern char** environ;

namespace kavrin::update {

namespace {

// A release description is a few hundred bytes.
constexpr std::size_t kDescriptionLimit = 1024 * 1024;

std::shared_ptr<net::ApiClient> client(const UpdaterSettings& settings, std::chrono::seconds limit,
                                       std::chrono::seconds stall) {
    // One curl agent per TLS stack, all with the same limits, proxy and trust file.
    std::array<std::unique_ptr<net::Agent>, 2> agents;
    const net::TlsStack stacks[] = {net::TlsStack::System, net::TlsStack::Portable};
    for (std::size_t i = 0; i < agents.size(); ++i) {
        net::AgentOptions options;
        options.limit = limit;
        options.stall = stall;
        options.stack = stacks[i];
        options.proxy = net::choose_proxy(settings.proxies, settings.vendor.base).choice;
        options.trust_file = settings.vendor.trust_file;
        agents[i] = net::make_curl_agent(std::move(options));
    }
    return std::make_shared<net::ApiClient>(std::move(agents));
}

std::string user_agent(const UpdaterSettings& settings) { return "kavrin-updater/" + settings.current_version; }

bool has_header(const net::HttpHeaders& headers, std::string_view name) {
    for (const auto& [key, value] : headers)
        if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0) return true;
    return false;
}

Result<net::Answer> send(net::ApiClient& client, const net::Request& request) {
    // A transport failure becomes the service-unreachable message. Any HTTP status comes back as
    // an answer for the caller to judge.
    net::Exchange exchange = client.call([&](net::Agent& agent) { return agent.send(request); });
    if (const net::RequestFailure* failure = net::failure_of(exchange))
        return Error(net::service_unreachable_message(failure->description));
    return *net::answer_of(exchange);
}

bool is_https(std::string_view address) {
    // Needs more than the bare scheme; the scheme itself is compared case-insensitively.
    return address.size() > 8 && strncasecmp(address.data(), "https://", 8) == 0;
}

// A folder that did not exist before and that only this user can enter, so
// nobody can put or change anything in it between the write and the start.
Result<std::filesystem::path> fresh_private_folder(const std::filesystem::path& parent) {
    // mkdtemp replaces the XXXXXX with a unique suffix and creates the folder with mode 0700. It
    // fails rather than reuse an existing folder.
    if (const int failed = create_private_folders(parent); failed != 0)
        return Error(parent.string() + ": " + system_error_text(failed)).context("güncelleme klasörü oluşturulamadı");
    std::string pattern = (parent / (std::string(kWorkFolderPrefix) + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr)
        return Error(pattern + ": " + system_error_text(errno)).context("güncelleme klasörü oluşturulamadı");
    return std::filesystem::path(pattern);
}

Result<std::filesystem::path> write_installer(const std::filesystem::path& folder, std::string_view bytes) {
    const std::filesystem::path path = folder / kInstallerName;
    const Error failed("kurulum dosyası yazılamadı");
    // O_EXCL together with O_NOFOLLOW fails if anything, a link included, already exists at the
    // path. S_IRWXU leaves the file executable by its owner alone.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRWXU);
    if (fd < 0) return Error(system_error_text(errno)).context(failed.message());
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        // A write interrupted by a signal is retried. A write of 0 bytes is treated as a failure,
        // so the loop cannot spin.
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            const int error = errno;
            ::close(fd);
            return Error(system_error_text(error)).context(failed.message());
        }
        done += static_cast<std::size_t>(wrote);
    }
    // fsync runs before close so that the bytes are on disk before the installer is started.
    if (::fsync(fd) != 0 || ::close(fd) != 0) return Error(system_error_text(errno)).context(failed.message());
    return path;
}

// Started in a session of its own, so that it outlives the program.
Status start_detached(const std::filesystem::path& installer, const std::vector<std::string>& words) {
    // The installer gets the passive and update switches, then "--" and the program's own command.
    std::vector<std::string> arguments = {installer.string(), std::string(kPassiveSwitch), std::string(kUpdateSwitch), "--"};
    arguments.insert(arguments.end(), words.begin(), words.end());
    std::vector<char*> argv;
    for (std::string& word : arguments) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // POSIX_SPAWN_SETSID puts the installer in a new session, so it is not tied to the program's
    // session or terminal.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t child = 0;
    // posix_spawn returns its error number instead of setting errno.
    const int failed = ::posix_spawn(&child, installer.c_str(), nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (failed != 0) return Error(system_error_text(failed)).context("kurulum programı başlatılamadı");
    return ok_status();
}

}  // namespace

Result<std::optional<PendingUpdate>> check_for_update(const UpdaterSettings& settings) {
    // The running version must parse before any request is made, because it is compared with the
    // offered version.
    Result<Version> running = parse_version(settings.current_version);
    if (!running) return std::move(running).error();
    const std::string address = check_address(settings.vendor.base, settings.current_version);
    if (!is_https(address)) return Error("güncelleme adresi https değil: " + address);

    PendingUpdate update;
    // Kept in the pending update so that the download carries the same header.
    update.headers = {{"x-install-id", settings.install_id}};
    net::Request request;
    request.url = address;
    request.headers = update.headers;
    request.headers.emplace_back("Accept", "application/json");
    request.headers.emplace_back("User-Agent", user_agent(settings));
    request.body_limit = kDescriptionLimit;
    // The check passes no stall limit (0 seconds); the download below uses settings.stall_limit.
    Result<net::Answer> answer = send(*client(settings, settings.check_limit, std::chrono::seconds(0)), request);
    if (!answer) return std::move(answer).error();
    // 204 means no update is offered.
    if (answer->status == 204) return std::optional<PendingUpdate>();
    if (answer->status < 200 || answer->status > 299)
        return Error("güncelleme denetimi başarısız (HTTP " + std::to_string(answer->status) + ")");
    Result<std::string> body = answer->text();
    if (!body) return std::move(body).error();
    Result<json::Value> description = json::parse(*body);
    if (!description) return std::move(description).error().context("güncelleme yanıtı okunamadı");
    // The installer kind of a running copy cannot be told on this system.
    Result<Release> release = read_release(*description, std::nullopt);
    if (!release) return std::move(release).error();
    Result<Version> offered = parse_version(release->version);
    if (!offered) return std::move(offered).error();
    // An equal or older offer counts as no update. For example, running 1.2.0 and offered 1.2.0
    // returns an empty optional.
    if (compare_versions(*offered, *running) <= 0) return std::optional<PendingUpdate>();
    update.release = std::move(release).value();
    return std::optional<PendingUpdate>(std::move(update));
}

Result<std::filesystem::path> download_and_start(const PendingUpdate& update, const UpdaterSettings& settings) {
    const std::string& address = update.release.url;
    if (!is_https(address)) return Error("indirme adresi https değil; güncelleme yalnızca https ile indirilir");
    // Refused before anything is downloaded, since the package could not be verified afterwards.
    if (settings.public_key.empty()) return Error("güncelleme anahtarı yok; güncelleme doğrulanamaz");
    Result<UpdateKey> key = parse_update_key(settings.public_key);
    if (!key) return std::move(key).error();

    net::Request request;
    request.url = address;
    request.headers = update.headers;
    // An Accept header is added only when the check's headers do not already carry one.
    if (!has_header(request.headers, "Accept")) request.headers.emplace_back("Accept", "application/octet-stream");
    request.headers.emplace_back("User-Agent", user_agent(settings));
    request.body_limit = kPackageLimit;
    Result<net::Answer> answer = send(*client(settings, settings.download_limit, settings.stall_limit), request);
    if (!answer) return std::move(answer).error().context("güncelleme indirilemedi");
    if (answer->status < 200 || answer->status > 299)
        return Error("Download request failed with status: " + std::to_string(answer->status));
    Result<std::string> package = answer->text();
    if (!package) return std::move(package).error().context("güncelleme indirilemedi");

    // The signature is checked over the whole downloaded package before any byte of the archive is
    // parsed.
    if (Status verified = verify_update_signature(*key, update.release.signature, *package); !verified)
        return std::move(verified).error().context("güncellemenin imzası geçersiz");
    Result<std::string> installer = installer_from_package(*package);
    if (!installer) return std::move(installer).error();

    // A new folder for each attempt, so the exclusive write below never meets an earlier
    // installer.
    Result<std::filesystem::path> folder = fresh_private_folder(settings.work_parent);
    if (!folder) return std::move(folder).error();
    Result<std::filesystem::path> path = write_installer(*folder, *installer);
    if (!path) return path;
    if (Status started = start_detached(*path, settings.program_command); !started) return std::move(started).error();
    // The installer's path; the installer is already running at this point.
    return path;
}

}  // namespace kavrin::update

/*
 * Brings signed form packages from the service into the local form registry. The list of offered
 * forms is fetched first; each form that is missing or newer than the installed version is
 * fetched, verified against the public key and checked for a matching id. Its text is written and
 * flushed beside its final file name, and only after the registry accepts the install is it
 * renamed over the stored file. The first failure ends the run with its error, while
 * outcome.changed keeps whether any earlier install changed the registry.
 */
#include "sync/form_sync.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "common/atomic_file.hpp"
#include "common/files.hpp"
#include "common/http_client.hpp"
#include "common/json.hpp"
#include "common/json_read.hpp"
#include "forms/signed_package.hpp"

namespace kavrin::sync {

namespace fs = std::filesystem;
using forms::FormRegistry;

namespace {

constexpr std::string_view kFormPathPrefix = "/v1/forms/";
constexpr std::string_view kIdMismatch = "paket kimliği uyuşmuyor";
// The forms folder is private to the user, like the rest of the data folder.
constexpr fs::perms kFolderPerms = fs::perms::owner_all;
constexpr mode_t kPackageFileMode = 0600;

// One entry of the offered list: the form's id and the version the service holds.
struct RemoteForm {
    std::string id;
    std::uint32_t version = 0;
};

Result<RemoteForm> read_remote_form(const json::Value& value) {
    RemoteForm form;
    const json::RecordField fields[] = {
        json::field("id", form.id, json::read_string),
        json::field("version", form.version, json::read_u32),
    };
    // The value must be a record with both fields, an array not accepted in its place; any reading
    // error is returned as it is.
    auto status = json::read_record(value, "RemoteForm", fields, /*allow_array=*/false);
    if (!status) return status.error();
    return form;
}

Result<std::vector<RemoteForm>> read_form_list(std::string_view body) {
    auto parsed = json::parse(body);
    if (!parsed) return parsed.error();
    return json::read_list<RemoteForm>(*parsed, read_remote_form);
}

// The text of the "signed" member is both what gets verified and what gets stored, byte for byte.
Result<std::string> read_signed_form(std::string_view body) {
    auto parsed = json::parse(body);
    if (!parsed) return parsed.error();
    std::string text;
    const json::RecordField fields[] = {json::field("signed", text, json::read_string)};
    auto status = json::read_record(*parsed, "SignedForm", fields, /*allow_array=*/false);
    if (!status) return status.error();
    return text;
}

// Gives the network error, or the answer's text.
Result<std::string> fetch(net::ApiClient& client, const std::string& address) {
    auto answer = client.get(address);
    if (!answer) return answer.error();
    return answer->text();
}

// The package file written beside its final name, flushed, and kept until
// the install has decided: only then does it replace the stored file.
class PendingFile {
public:
    // The temporary name is the target's name plus a suffix in the same folder, so the commit is a
    // rename within one folder.
    explicit PendingFile(fs::path target) : target_(std::move(target)), temporary_(target_.string() + ".yeni") {}
    ~PendingFile() {
        // written_ is true from a successful open until commit, so a refused install or a failed
        // write leaves no temporary file behind.
        if (written_) ::unlink(temporary_.c_str());
    }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    Status write(std::string_view bytes) {
        ::unlink(temporary_.c_str());  // a leftover of a run that was cut short
        const int fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kPackageFileMode);
        if (fd < 0) return system_error(errno);
        // Set before writing, so a partly written file is removed too.
        written_ = true;
        int code = system_file_ops().write_all(fd, bytes);
        // Flushed before the rename, so the renamed file holds the whole package.
        if (code == 0) code = system_file_ops().sync(fd);
        if (::close(fd) != 0 && code == 0) code = errno;
        if (code != 0) return system_error(code);
        return ok_status();
    }

    Status commit() {
        // On failure written_ stays true and the destructor removes the temporary file; the stored
        // file is untouched.
        if (int code = system_file_ops().rename(temporary_, target_); code != 0) return system_error(code);
        written_ = false;
        (void)system_file_ops().sync_directory(target_.parent_path());
        return ok_status();
    }

private:
    static Error system_error(int code) { return Error(system_error_text(code)); }

    fs::path target_;
    fs::path temporary_;
    bool written_ = false;
};

Status create_forms_folder(const fs::path& dir) {
    std::error_code error;
    // Permissions are set only when a folder was created, and only on dir itself; an existing
    // folder keeps its mode. A permissions error reaches the check below through the same error
    // code.
    if (fs::create_directories(dir, error)) fs::permissions(dir, kFolderPerms, error);
    if (error) return Error(error.message());
    return ok_status();
}

// One offered form that is missing or newer: fetched, verified, installed and
// stored. Returns whether the install changed the registry.
Result<bool> bring_in(FormRegistry& registry, const SyncSource& source, const RemoteForm& remote,
                      const std::string& file_name) {
    auto body = fetch(source.client, form_address(source.base, remote.id));
    if (!body) return body.error();
    auto text = read_signed_form(*body);
    if (!text) return text.error();
    auto package = forms::load_signed_package(*text, source.public_key);
    if (!package) return std::move(package).error().context(remote.id + " paketi doğrulanamadı");
    // A package signed for another id would otherwise be stored under this form's file name.
    if (package->id != remote.id) return Error(kIdMismatch);

    if (auto created = create_forms_folder(registry.dir()); !created) return created.error();
    PendingFile file(registry.dir() / file_name);
    // Written before the install and committed only after it: when install returns false, false is
    // returned and the destructor removes the temporary file, so the stored file still matches the
    // registry.
    if (auto written = file.write(*text); !written) return written.error();
    if (!registry.install(std::move(package).value())) return false;
    if (auto committed = file.commit(); !committed) return committed.error();
    return true;
}

}  // namespace

std::string form_address(std::string_view base, std::string_view form_id) {
    return std::string(base) + std::string(kFormPathPrefix) + http::encode_path_segment(form_id);
}

SyncOutcome sync_forms(FormRegistry& registry, const SyncSource& source) {
    SyncOutcome outcome;
    auto body = fetch(source.client, source.base + std::string(kFormListPath));
    if (!body) {
        outcome.error = body.error();
        return outcome;
    }
    auto list = read_form_list(*body);
    if (!list) {
        outcome.error = list.error();
        return outcome;
    }
    for (const RemoteForm& remote : *list) {
        // Equal versions are skipped too; only a strictly newer remote version or a missing form
        // is fetched.
        if (auto installed = registry.find(remote.id); installed && installed->version >= remote.version) continue;
        const std::string file_name = forms::signed_package_file_name(remote.id);
        // An id of nothing but dropped characters would be stored as the bare
        // extension; such an entry is passed over, the others still come.
        if (file_name == forms::kSignedPackageExtension) continue;
        // Example: list A, B, C; A installs, B fails. The outcome then has changed true and B's
        // error, and C is not tried this run.
        auto changed = bring_in(registry, source, remote, file_name);
        if (!changed) {
            outcome.error = changed.error();
            return outcome;
        }
        outcome.changed = outcome.changed || *changed;
    }
    return outcome;
}

// Builds a client with the sync time limit and the vendor configuration, and checks packages
// against the vendor's public key.
SyncOutcome sync_forms(FormRegistry& registry) {
    const net::VendorConfig& vendor = net::vendor_config();
    auto client = net::ApiClient::create(kSyncTimeLimit, vendor);
    return sync_forms(registry, SyncSource{*client, vendor.base, forms::vendor_public_key()});
}

}  // namespace kavrin::sync

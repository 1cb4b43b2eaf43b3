/*
 * Loads the installation's identity from its sealed file, or makes and stores one.
 * load_or_make_device_identity reads the file whenever anything is at the path. Otherwise
 * random_hex draws both values, to_json and the box seal them, and store_new places the file only
 * if none exists yet. from_json rejects any record whose values are not lower-case hex of the
 * exact length, so a damaged file is an error rather than a shorter identity. When two callers
 * race, the loser reloads the winner's file, so both end up with the same identity.
 */
#include "account/device_identity.hpp"

#include <fcntl.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/atomic_file.hpp"
#include "common/files.hpp"
#include "common/json.hpp"
#include "common/json_write.hpp"

namespace kavrin::account {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kIdBytes = 16;     // 128 bits: unique among installations
constexpr std::size_t kTokenBytes = 32;  // 256 bits: cannot be guessed
// The sealed record is about two hundred bytes; anything much larger is not ours.
constexpr std::size_t kMaxDeviceFileBytes = 64 * 1024;
constexpr mode_t kDeviceFileMode = 0600;

// Each random byte becomes two lower-case digits, high nibble first: 0xA7 gives "a7", so 16 bytes
// give 32 characters.
Result<std::string> random_hex(std::size_t bytes) {
    std::string raw(bytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes)) != 1)
        return Error("rastgele sayı üretilemedi");
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : raw) {
        hex += kDigits[c >> 4];
        hex += kDigits[c & 0xF];
    }
    return hex;
}

// Exact length and lower-case only. For 16 bytes a 32-character text of 0-9 and a-f passes, while
// upper-case "A7..." or 31 characters fail.
bool is_hex(std::string_view text, std::size_t bytes) {
    if (text.size() != bytes * 2) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

std::string to_json(const DeviceIdentity& identity) {
    std::string out;
    {
        // The inner block ends the writer's life before out is returned, so anything it writes on
        // destruction is already in the string.
        json::ObjectWriter object(out);
        json::write_string(object.key("device_id"), identity.id);
        json::write_string(object.key("device_token"), identity.token);
    }
    return out;
}

Result<DeviceIdentity> from_json(std::string_view text) {
    auto parsed = json::parse(text);
    if (!parsed || parsed->kind != json::Kind::Object) return Error("cihaz kimliği bozuk");
    const json::Value* id = parsed->find("device_id");
    const json::Value* token = parsed->find("device_token");
    if (id == nullptr || token == nullptr || id->kind != json::Kind::String || token->kind != json::Kind::String ||
        !is_hex(id->text, kIdBytes) || !is_hex(token->text, kTokenBytes))
        return Error("cihaz kimliği bozuk");
    return DeviceIdentity{id->text, token->text};
}

Result<DeviceIdentity> load(const fs::path& path, const SecretBox& box) {
    const FileBytes file = read_whole_file(path, kMaxDeviceFileBytes);
    if (file.error == EFBIG) return Error("cihaz kimliği dosyası çok büyük");
    if (file.error != 0) return Error(system_error_text(file.error));
    auto plain = box.open(file.bytes);
    if (!plain) return plain.error();
    return from_json(*plain);
}

// Stores the sealed identity under `path` only when no file is there: written
// whole to a temporary file, then linked into place (link never replaces).
// False when another writer got there first.
Result<bool> store_new(const fs::path& path, std::string_view sealed) {
    const fs::path temporary = path.string() + ".yeni";
    ::unlink(temporary.c_str());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kDeviceFileMode);
    if (fd < 0) return Error(system_error_text(errno));
    int code = system_file_ops().write_all(fd, sealed);
    // The data is synced and the descriptor closed before linking, so the final name never shows a
    // partial file. The first error met is the one kept.
    if (code == 0) code = system_file_ops().sync(fd);
    if (::close(fd) != 0 && code == 0) code = errno;
    if (code == 0 && ::link(temporary.c_str(), path.c_str()) != 0) code = errno;
    ::unlink(temporary.c_str());
    // EEXIST from link means another file already holds the name; that is a lost race, reported as
    // false rather than as an error.
    if (code == EEXIST) return false;
    if (code != 0) return Error(system_error_text(code));
    (void)system_file_ops().sync_directory(path.parent_path());
    return true;
}

}  // namespace

Result<DeviceIdentity> load_or_make_device_identity(const fs::path& data_dir, const SecretBox& box) {
    const fs::path path = data_dir / kDeviceFile;
    std::error_code error;
    // symlink_status counts a link, even a dangling one, as present, so anything at the path goes
    // to load and is never overwritten.
    if (fs::exists(fs::symlink_status(path, error))) {
        auto loaded = load(path, box);
        if (!loaded) return std::move(loaded).error().context("cihaz kimliği okunamadı");
        return loaded;
    }
    auto id = random_hex(kIdBytes);
    if (!id) return id.error();
    auto token = random_hex(kTokenBytes);
    if (!token) return token.error();
    const DeviceIdentity made{*id, *token};
    auto sealed = box.seal(to_json(made));
    if (!sealed) return std::move(sealed).error().context("cihaz kimliği saklanamadı");
    auto stored = store_new(path, *sealed);
    if (!stored) return std::move(stored).error().context("cihaz kimliği saklanamadı");
    if (!*stored) return load(path, box);  // another writer's identity is the one kept
    return made;
}

}  // namespace kavrin::account

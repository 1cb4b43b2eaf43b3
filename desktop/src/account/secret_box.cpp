/*
 * Keeps the user's key file and seals and opens texts with AES-256-GCM under it. seal goes through
 * key_for_sealing, which calls make_key only when nothing is at the key path and otherwise
 * read_key. make_key makes the folder chain, draws random bytes and links a temporary file into
 * place. open always uses read_key, so it fails while no key exists. A sealed text is 32 bytes
 * longer than its plain text (4 + 12 + n + 16), so 100 plain bytes seal to 132.
 */
#include "account/secret_box.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

#include "common/files.hpp"

namespace kavrin::account {

namespace {

constexpr std::string_view kMagic = "KVG1";
constexpr std::size_t kKeyBytes = 32;    // AES-256
constexpr std::size_t kNonceBytes = 12;  // the GCM standard nonce
constexpr std::size_t kTagBytes = 16;
constexpr mode_t kFolderMode = 0700;
constexpr mode_t kKeyMode = 0600;
constexpr std::string_view kIdentifier = "com.tellan.kavrin";

using Key = std::array<unsigned char, kKeyBytes>;

// Reads errno when called, so it must come before anything else that could change errno.
Error system_error(std::string what) { return Error(what + ": " + system_error_text(errno)); }

// Closes the descriptor on every return path of the function that owns it.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

struct CipherFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using Cipher = std::unique_ptr<EVP_CIPHER_CTX, CipherFree>;

// Reads the key, refusing one that is not the user's own and private.
Result<Key> read_key(const std::filesystem::path& path) {
    // O_NOFOLLOW makes the open fail on a link, and fstat on the same descriptor checks the very
    // file that is then read.
    Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)};
    if (file.fd < 0) return system_error("anahtar dosyası açılamadı");
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) return system_error("anahtar dosyası okunamadı");
    if (!S_ISREG(info.st_mode)) return Error("anahtar dosyası düzenli bir dosya değil");
    if (info.st_uid != ::geteuid()) return Error("anahtar dosyası bu kullanıcının değil");
    // Any group or other permission bit refuses the key: 0600 passes, while 0640 or 0604 do not.
    if ((info.st_mode & 077) != 0) return Error("anahtar dosyasını başkaları da okuyabiliyor; kullanılmadı");
    if (info.st_size != static_cast<off_t>(kKeyBytes)) return Error("anahtar dosyası bozuk");
    Key key{};
    if (::read(file.fd, key.data(), key.size()) != static_cast<ssize_t>(key.size()))
        return system_error("anahtar dosyası okunamadı");
    return key;
}

// Makes the folder chain with mode 0700 where it is missing.
Status make_private_folder(const std::filesystem::path& folder) {
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) return ok_status();
    if (folder.has_parent_path() && folder.parent_path() != folder)
        if (auto parent = make_private_folder(folder.parent_path()); !parent) return parent;
    // EEXIST is accepted because another process may make the folder between the check above and
    // this mkdir.
    if (::mkdir(folder.c_str(), kFolderMode) != 0 && errno != EEXIST) return system_error("anahtar klasörü oluşturulamadı");
    return ok_status();
}

// Writes a fresh key beside its final name and links it into place, so a key
// is never seen half written and one made meanwhile by another process wins.
Result<Key> make_key(const std::filesystem::path& folder) {
    if (auto made = make_private_folder(folder); !made) return made.error();
    Key key{};
    if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) return Error("rastgele anahtar üretilemedi");
    const std::filesystem::path final_path = folder / kKeyFileName;
    // The process id keeps two processes making a key at once from sharing one temporary name. A
    // leftover under that name is removed first, since O_EXCL would refuse it.
    const std::filesystem::path temporary = folder / (std::string(kKeyFileName) + ".yeni-" + std::to_string(::getpid()));
    ::unlink(temporary.c_str());
    {
        Fd file{::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kKeyMode)};
        if (file.fd < 0) return system_error("anahtar dosyası oluşturulamadı");
        // Write and fsync both finish before linking, so the final name never holds fewer than 32
        // bytes. On failure the temporary is removed.
        if (::write(file.fd, key.data(), key.size()) != static_cast<ssize_t>(key.size()) || ::fsync(file.fd) != 0) {
            ::unlink(temporary.c_str());
            return system_error("anahtar dosyası yazılamadı");
        }
    }
    const bool linked = ::link(temporary.c_str(), final_path.c_str()) == 0;
    // errno is saved before unlink can change it, and it is restored below so the message reports
    // the link failure.
    const int link_error = errno;
    ::unlink(temporary.c_str());
    if (linked) return key;
    // Another process linked its key first; that key is read and used, so both processes seal
    // under the same key.
    if (link_error == EEXIST) return read_key(final_path);
    errno = link_error;
    return system_error("anahtar dosyası yerleştirilemedi");
}

Result<Key> key_for_sealing(const std::filesystem::path& folder) {
    const std::filesystem::path path = folder / kKeyFileName;
    struct stat info {};
    // lstat sees a link itself, so only a missing path makes a new key. A link, or any other lstat
    // error, goes to read_key, which reports it.
    if (::lstat(path.c_str(), &info) != 0 && errno == ENOENT) return make_key(folder);
    return read_key(path);
}

const unsigned char* bytes(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

}  // namespace

std::filesystem::path default_key_folder(const net::EnvLookup& environment) {
    // A relative value is ignored and the next source is tried. With neither, the empty path makes
    // seal and open fail.
    if (auto state = environment("XDG_STATE_HOME"); state && std::filesystem::path(*state).is_absolute())
        return std::filesystem::path(*state) / kIdentifier;
    if (auto home = environment("HOME"); home && std::filesystem::path(*home).is_absolute())
        return std::filesystem::path(*home) / ".local" / "state" / kIdentifier;
    return {};
}

Result<std::string> SecretBox::seal(std::string_view plain) const {
    if (key_folder_.empty()) return Error("anahtar klasörü belirlenemedi");
    auto key = key_for_sealing(key_folder_);
    if (!key) return key.error();
    std::string out(kMagic);
    out.resize(kMagic.size() + kNonceBytes + plain.size() + kTagBytes);
    auto* nonce = reinterpret_cast<unsigned char*>(out.data() + kMagic.size());
    auto* cipher_text = nonce + kNonceBytes;
    // Each seal draws a fresh random nonce, since GCM must never reuse a nonce under the same key.
    if (RAND_bytes(nonce, static_cast<int>(kNonceBytes)) != 1) return Error("rastgele sayı üretilemedi");
    Cipher context(EVP_CIPHER_CTX_new());
    int length = 0;
    // The magic enters as authenticated data with a null output buffer. GCM adds no padding, so
    // Final writes nothing past the ciphertext, and the tag lands right after plain.size() bytes.
    const bool sealed =
        context && EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key->data(), nonce) == 1 &&
        EVP_EncryptUpdate(context.get(), nullptr, &length, bytes(kMagic), static_cast<int>(kMagic.size())) == 1 &&
        EVP_EncryptUpdate(context.get(), cipher_text, &length, bytes(plain), static_cast<int>(plain.size())) == 1 &&
        EVP_EncryptFinal_ex(context.get(), cipher_text + length, &length) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagBytes),
                            cipher_text + plain.size()) == 1;
    if (!sealed) return Error("şifreleme başarısız");
    return out;
}

Result<std::string> SecretBox::open(std::string_view sealed) const {
    if (key_folder_.empty()) return Error("anahtar klasörü belirlenemedi");
    // The shortest acceptable text is 32 bytes, which opens to an empty plain text. The magic is
    // checked before any key is read.
    if (sealed.size() < kMagic.size() + kNonceBytes + kTagBytes || !sealed.starts_with(kMagic))
        return Error("gizli bilgiler dosyası tanınmadı");
    auto key = read_key(key_folder_ / kKeyFileName);
    if (!key) return key.error();
    const auto* nonce = bytes(sealed) + kMagic.size();
    const auto* cipher_text = nonce + kNonceBytes;
    const std::size_t text_size = sealed.size() - kMagic.size() - kNonceBytes - kTagBytes;
    std::string plain(text_size, '\0');
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    std::array<unsigned char, kTagBytes> tag{};
    // The tag is copied into a writable buffer because the control call takes a non-const pointer.
    std::memcpy(tag.data(), cipher_text + text_size, kTagBytes);
    Cipher context(EVP_CIPHER_CTX_new());
    int length = 0;
    // The tag is set before DecryptFinal, which fails on a mismatch. A changed byte anywhere, the
    // magic included, therefore returns an error, and the decrypted buffer is discarded.
    const bool opened =
        context && EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key->data(), nonce) == 1 &&
        EVP_DecryptUpdate(context.get(), nullptr, &length, bytes(kMagic), static_cast<int>(kMagic.size())) == 1 &&
        EVP_DecryptUpdate(context.get(), out, &length, cipher_text, static_cast<int>(text_size)) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagBytes), tag.data()) == 1 &&
        EVP_DecryptFinal_ex(context.get(), out + length, &length) == 1;
    if (!opened) return Error("gizli bilgiler bu kullanıcının anahtarıyla açılamadı");
    return plain;
}

}  // namespace kavrin::account

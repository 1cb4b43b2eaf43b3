#pragma once
// The protection of `gizli.bin`: authenticated encryption (AES-256-GCM) under
// a random key of the current user's, kept outside the data folder in the
// user's state folder ($XDG_STATE_HOME, else ~/.local/state, joined with the
// program's identifier). The key's folder is made 0700 and the key 0600, both
// only when something is first sealed; a key that others could read, or that
// belongs to someone else, is refused, as are a key that is a link or of the
// wrong size. A sealed text is "KVG1", a 12-byte nonce, the ciphertext and the
// 16-byte tag; the four letters are also the authenticated data, so a file
// of another kind or another key never opens.

#include <filesystem>
#include <string>
#include <string_view>

#include "common/error.hpp"
#include "net/proxy.hpp"

namespace kavrin::account {

// The key file's name inside the key folder.
inline constexpr std::string_view kKeyFileName = "gizli-anahtar";

// $XDG_STATE_HOME (when absolute), else $HOME/.local/state, joined with the
// program's identifier; empty when neither can be found.
std::filesystem::path default_key_folder(const net::EnvLookup& environment);

class SecretBox {
public:
    explicit SecretBox(std::filesystem::path key_folder) : key_folder_(std::move(key_folder)) {}

    // Encrypts under the user's key, making the key (and its folder) when
    // there is none yet.
    Result<std::string> seal(std::string_view plain) const;
    // Decrypts a sealed text; never makes a key.
    Result<std::string> open(std::string_view sealed) const;

    const std::filesystem::path& key_folder() const { return key_folder_; }

private:
    std::filesystem::path key_folder_;
};

}  // namespace kavrin::account

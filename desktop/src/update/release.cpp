/*
 * Parses the update endpoint's JSON release description into a Release, builds the check address
 * from the endpoint pattern, and writes the short reply for a found release. read_release takes
 * the required version and the optional notes and pub_date, each of which may be missing or null.
 * It then takes url and signature either from the top level or from the platforms object, trying a
 * key for the installer kind before the general one. check_address fills the pattern's markers and
 * percent-encodes only the version.
 */
#include "update/release.hpp"

#include "common/json_write.hpp"

namespace kavrin::update {

namespace {

// The endpoint as configured, with the updater's variable markers.
constexpr std::string_view kEndpointPath = "/v1/updates/{{target}}/{{arch}}/{{current_version}}";

// A missing key and a JSON null both give an empty optional. Any other non-string value is an
// error.
Result<std::optional<std::string>> optional_text(const json::Value& object, std::string_view key) {
    const json::Value* value = object.find(key);
    if (value == nullptr || value->kind == json::Kind::Null) return std::optional<std::string>();
    if (value->kind != json::Kind::String) return Error("`" + std::string(key) + "` alanı metin değil");
    return std::optional<std::string>(value->text);
}

// Keeps the unreserved URI characters and escapes every other byte. For example, "1.2.0+b" becomes
// "1.2.0%2Bb".
std::string percent_encoded(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : text) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    // The search resumes after the inserted text, so a replacement that contains `from` is not
    // replaced again.
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
}

}  // namespace

Result<Release> read_release(const json::Value& description, std::optional<std::string_view> installer_kind) {
    if (description.kind != json::Kind::Object) return Error("güncelleme yanıtı bir JSON nesnesi değil");
    Release release;
    Result<std::optional<std::string>> version = optional_text(description, "version");
    if (!version) return std::move(version).error();
    if (!*version) return Error("the `version` field was not set on the updater response");
    release.version = **version;
    Result<std::optional<std::string>> notes = optional_text(description, "notes");
    if (!notes) return std::move(notes).error();
    release.notes = *notes;
    Result<std::optional<std::string>> pub_date = optional_text(description, "pub_date");
    if (!pub_date) return std::move(pub_date).error();
    release.pub_date = *pub_date;

    const json::Value* platforms = description.find("platforms");
    // Without "platforms", the flat form must carry both "url" and "signature" at the top level.
    if (platforms == nullptr) {
        Result<std::optional<std::string>> url = optional_text(description, "url");
        if (!url) return std::move(url).error();
        if (!*url) return Error("the `url` field was not set on the updater response");
        Result<std::optional<std::string>> signature = optional_text(description, "signature");
        if (!signature) return std::move(signature).error();
        if (!*signature) return Error("the `signature` field was not set on the updater response");
        release.url = **url;
        release.signature = **signature;
        return release;
    }
    if (platforms->kind != json::Kind::Object) return Error("`platforms` alanı bir nesne değil");
    // With kind "x", the keys tried are "linux-x86_64-x" and then "linux-x86_64".
    const std::string general = std::string(kTarget) + "-" + std::string(kArch);
    std::vector<std::string> keys;
    if (installer_kind) keys.push_back(general + "-" + std::string(*installer_kind));
    keys.push_back(general);
    for (const std::string& key : keys) {
        const json::Value* entry = platforms->find(key);
        // An entry that is not an object, or that lacks a string url or signature, is skipped
        // rather than failing, so the general key still gets a try.
        if (entry == nullptr || entry->kind != json::Kind::Object) continue;
        const json::Value* url = entry->find("url");
        const json::Value* signature = entry->find("signature");
        if (url == nullptr || signature == nullptr || url->kind != json::Kind::String ||
            signature->kind != json::Kind::String)
            continue;
        release.url = url->text;
        release.signature = signature->text;
        return release;
    }
    return Error("the platform `" + general + "` was not found on the response `platforms` object");
}

std::string check_address(std::string_view vendor_base, std::string_view current_version) {
    // The pattern is appended directly to the vendor base. For a base B and version "1.2.0" this
    // gives B + "/v1/updates/linux/x86_64/1.2.0".
    std::string address = std::string(vendor_base) + std::string(kEndpointPath);
    replace_all(address, "{{target}}", kTarget);
    replace_all(address, "{{arch}}", kArch);
    replace_all(address, "{{current_version}}", percent_encoded(current_version));
    return address;
}

// Only the version and the notes go into the reply; the date, the URL and the signature are left
// out.
std::string update_info_json(const Release& release) {
    std::string out = "{\"version\":";
    json::write_string(out, release.version);
    out += ",\"notes\":";
    json::write_optional_string(out, release.notes);
    out += '}';
    return out;
}

}  // namespace kavrin::update

/*
 * Writes files that a page sends in base64 pieces into numbered subfolders of one staging folder,
 * one subfolder per drop, and replies with where each file is stored. handle passes the "stage"
 * operation to stage. stage checks the arguments and decodes the data, then picks or creates the
 * drop's subfolder while holding lock_, and appends the piece through write_piece. folder_,
 * batches_ and next_batch_ are shared across calls and guarded by lock_. set_folder must run
 * before any stage can succeed, and each file's pieces must arrive in order starting at offset 0.
 */
#include "shell/drop_staging.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/base64.hpp"
#include "common/files.hpp"
#include "common/json_write.hpp"

namespace kavrin::shell {

namespace fs = std::filesystem;

namespace {

// Private to the user, like everything in the data folder.
constexpr mode_t kStagedFileMode = 0600;
constexpr fs::perms kStagedFolderPerms = fs::perms::owner_all;

// Returns null both for a missing key and for arguments that are not an object, so callers check a
// single pointer.
const json::Value* member(const json::Value& args, std::string_view key) {
    return args.kind == json::Kind::Object ? args.find(key) : nullptr;
}

Status write_piece(const fs::path& file, std::uint64_t offset, std::string_view bytes) {
    // Only the piece at offset 0 creates or empties the file; a later piece opens without O_CREAT
    // and fails if the file is absent. O_NOFOLLOW makes the open fail when the last path component
    // is a symbolic link.
    const int flags = O_WRONLY | O_CLOEXEC | O_NOFOLLOW | (offset == 0 ? O_CREAT | O_TRUNC : 0);
    const int fd = ::open(file.c_str(), flags, kStagedFileMode);
    if (fd < 0) return Error(system_error_text(errno));
    struct stat info {};
    Status result = ok_status();
    // The file must be a regular file whose size equals offset. After a 4096-byte first piece,
    // only offset 4096 is accepted, so a repeated or skipped piece is refused before anything is
    // written.
    if (::fstat(fd, &info) != 0) result = Error(system_error_text(errno));
    else if (!S_ISREG(info.st_mode) || static_cast<std::uint64_t>(info.st_size) != offset)
        result = Error("parça dosyanın sonuna denk gelmiyor");
    else if (::lseek(fd, 0, SEEK_END) < 0) result = Error(system_error_text(errno));
    std::size_t written = 0;
    // write may store fewer bytes than asked, so this loops until all are written; EINTR retries
    // and any other error stops the loop.
    while (result && written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) result = Error(system_error_text(errno));
        else written += static_cast<std::size_t>(n);
    }
    // A close failure is reported only when nothing failed earlier, so the caller sees the first
    // error.
    if (::close(fd) != 0 && result) result = Error(system_error_text(errno));
    return result;
}

}  // namespace

std::string dropped_base_name(std::string_view name) {
    // Keeps what follows the last slash or backslash, so "C:\\docs\\a.pdf" and "x/a.pdf" both give
    // "a.pdf". A name ending in a separator gives an empty text.
    const std::size_t cut = name.find_last_of("/\\");
    if (cut != std::string_view::npos) name.remove_prefix(cut + 1);
    if (name.empty() || name == "." || name == "..") return {};
    // Any byte below 0x20, or DEL, rejects the whole name; all other bytes, UTF-8 included, pass
    // unchanged.
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return {};
    return std::string(name);
}

void DropStaging::set_folder(fs::path folder) {
    std::lock_guard guard(lock_);
    folder_ = std::move(folder);
    std::error_code ignored;
    // Errors are ignored, so a missing folder or a partial removal does not stop the call.
    fs::remove_all(folder_, ignored);
}

void DropStaging::remove_all() {
    std::lock_guard guard(lock_);
    if (folder_.empty()) return;
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
    // Clearing batches_ makes every batch id handed out earlier unknown, so later pieces naming
    // one are refused.
    batches_.clear();
}

bool DropStaging::handle(std::string_view operation, const json::Value& args, const Responder& responder) {
    // Returns false for every other operation. For "stage", the outcome is always answered through
    // the responder: the JSON reply on success, the error message on failure.
    if (operation != "stage") return false;
    Result<std::string> reply = stage(args);
    if (reply) responder.resolve(std::move(reply).value());
    else responder.reject(reply.error().message());
    return true;
}

Result<std::string> DropStaging::stage(const json::Value& args) {
    const json::Value* batch = member(args, "batch");
    const json::Value* name = member(args, "name");
    const json::Value* offset = member(args, "offset");
    const json::Value* data = member(args, "data");
    // offset must be a non-negative integer literal of at most 12 digits. That keeps stoull below
    // 10^12, so adding the piece size cannot overflow.
    if (batch == nullptr || (batch->kind != json::Kind::Null && batch->kind != json::Kind::String) ||
        name == nullptr || name->kind != json::Kind::String || offset == nullptr ||
        offset->kind != json::Kind::Number || !offset->is_integer_literal() || offset->text.starts_with('-') ||
        offset->text.size() > 12 || data == nullptr || data->kind != json::Kind::String)
        return Error("invalid args: expected {batch, name, offset, data}");

    const std::string base = dropped_base_name(name->text);
    if (base.empty()) return Error("Bırakılan dosyanın adı kullanılamıyor.");
    Result<std::string> bytes = decode_base64(data->text);
    if (!bytes) return Error("Bırakılan dosya okunamadı.");
    const std::uint64_t at = std::stoull(offset->text);
    // The cap applies to where the file ends after this piece, not to the piece alone: at 500 MiB,
    // a 20 MiB piece is refused.
    if (at + bytes->size() > kMaxDroppedFileBytes)
        return Error(base + " çok büyük: bırakılan dosya en çok 512 MB olabilir.");

    std::lock_guard guard(lock_);
    if (folder_.empty()) return Error("Bırakılan dosyalar için klasör yok.");
    std::string id;
    if (batch->kind == json::Kind::String) {
        // A string batch must name a drop opened since the last remove_all.
        if (!batches_.contains(batch->text)) return Error("Bilinmeyen bırakma.");
        id = batch->text;
    } else {
        std::error_code ec;
        fs::create_directories(folder_, ec);
        fs::permissions(folder_, kStagedFolderPerms, ec);
        // create_directory returns false with no error when the name exists, so the loop tries the
        // next number. next_batch_ stays at the id chosen, so the next new drop retries it first
        // and steps past.
        for (;; ++next_batch_) {
            id = std::to_string(next_batch_);
            if (fs::create_directory(folder_ / id, ec)) break;
            if (ec) return Error("Bırakılan dosyalar için klasör açılamadı: " + ec.message());
        }
        fs::permissions(folder_ / id, kStagedFolderPerms, ec);
        batches_.insert(id);
    }
    const fs::path file = folder_ / id / base;
    // On failure the whole file is removed, earlier pieces included, so the page must restart that
    // file at offset 0.
    if (Status written = write_piece(file, at, *bytes); !written) {
        std::error_code ignored;
        fs::remove(file, ignored);
        return Error(base + " kaydedilemedi: " + written.error().message());
    }
    std::string reply;
    {
        json::ObjectWriter object(reply);
        json::write_string(object.key("batch"), id);
        json::write_string(object.key("path"), file.string());
    }
    return reply;
}

}  // namespace kavrin::shell

/*
 * Tests write_file_atomic, is_atomic_write_temporary and remove_interrupted_writes. FailingOps
 * takes the place of the default file operations and makes one step (write, sync, close or rename)
 * fail. Each test then checks that the old file is intact and that no temporary is left in the
 * folder. The expected error texts are in Turkish.
 */
#include "common/atomic_file.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include "test_files.hpp"

namespace kavrin {
namespace {

namespace fs = std::filesystem;

using kavrin::test::TempDir;
using kavrin::test::read_file;

// The step to fail. None lets every call through.
enum class FailAt { None, Write, Sync, Close, Rename };

struct FailingOps : FileOps {
    FailAt at;
    explicit FailingOps(FailAt where) : at(where) {}
    int write_all(int fd, std::string_view bytes) override {
        if (at == FailAt::Write) {
            // Half the bytes really reach the temporary before the error, to show that a partial
            // file never replaces the target.
            FileOps::write_all(fd, bytes.substr(0, bytes.size() / 2));  // a torn write
            return ENOSPC;
        }
        return FileOps::write_all(fd, bytes);
    }
    int sync(int fd) override { return at == FailAt::Sync ? EIO : FileOps::sync(fd); }
    int close(int fd) override {
        const int code = FileOps::close(fd);
        // The real close still runs so the descriptor is released before EIO is reported.
        return at == FailAt::Close ? EIO : code;
    }
    int rename(const fs::path& from, const fs::path& to) override {
        // EXDEV is the error rename gives across filesystems.
        return at == FailAt::Rename ? EXDEV : FileOps::rename(from, to);
    }
};

TEST(AtomicFile, WritesNewAndReplacesOld) {
    TempDir dir;
    const fs::path file = dir.path() / "islem.json";
    ASSERT_TRUE(write_file_atomic(file, "{\"a\":1}"));
    EXPECT_EQ(read_file(file), "{\"a\":1}");
    ASSERT_TRUE(write_file_atomic(file, "{}"));
    EXPECT_EQ(read_file(file), "{}");
    // Exactly one entry in the folder shows the temporary was renamed onto the target, not left
    // beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(AtomicFile, FailureAtAnyStepKeepsOldFileWholeAndLeavesNoTemporary) {
    // ENOSPC, EIO (from both sync and close) and EXDEV each map to their own Turkish reason.
    const std::pair<FailAt, const char*> failures[] = {
        {FailAt::Write, "disk dolu"},
        {FailAt::Sync, "giriş/çıkış hatası"},
        {FailAt::Close, "giriş/çıkış hatası"},
        {FailAt::Rename, "başka bir diske taşınamaz"},
    };
    for (const auto& [at, reason] : failures) {
        TempDir dir;
        const fs::path file = dir.path() / "islem.json";
        ASSERT_TRUE(write_file_atomic(file, "eski içerik"));
        FailingOps ops(at);
        Status status = write_file_atomic(file, "yeni içerik, daha uzun", ops);
        ASSERT_FALSE(status) << static_cast<int>(at);
        // The reason in Turkish, both in the message the user reads and as the innermost cause.
        EXPECT_EQ(status.error().message(), "dosya yazılamadı: " + file.string() + ": " + reason);
        EXPECT_EQ(status.error().chain().back(), reason);
        EXPECT_EQ(read_file(file), "eski içerik");
        // Only the target file may remain in the folder.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    }
}

TEST(AtomicFile, MissingFolderIsAnError) {
    TempDir dir;
    EXPECT_FALSE(write_file_atomic(dir.path() / "yok" / "a.json", "x"));
}

// A temporary file is known by its name alone; the user's own files never are.
TEST(AtomicFile, TemporaryFilesAreKnownByTheirName) {
    // A temporary has a leading dot, a target name, ".tmp-" and then exactly three dash-separated
    // runs of digits. Two or four runs, or a letter among the digits, make it a user file.
    const std::pair<const char*, bool> cases[] = {
        {".islem.json.tmp-4242-0-123456", true},
        {".sayfa-001.jpg.tmp-1-22-3", true},
        {"islem.json.tmp-4242-0-123456", false},  // no leading dot
        {".islem.json.tmp-4242-0", false},
        {".islem.json.tmp-4242-0-12a", false},
        {".islem.json.tmp-4242-0-1-2", false},
        {".tmp-1-2-3", false},  // no target name
        {".islem.json", false},
        {"sayfa-001.jpg", false},
    };
    for (const auto& [name, temporary] : cases) EXPECT_EQ(is_atomic_write_temporary(name), temporary) << name;
}

// What interrupted writes leave is removed, at the depths asked for only;
// the files they were replacing stay.
TEST(AtomicFile, RemovesWhatInterruptedWritesLeft) {
    TempDir dir;
    const fs::path job = dir.path() / "taramalar" / "1741154820123";
    fs::create_directories(job / "alt");
    for (const fs::path& path : {dir.path() / "ayarlar.json", job / "islem.json", job / ".islem.json.tmp-1-0-9",
                                 dir.path() / ".ayarlar.json.tmp-1-1-9", job / "alt" / ".x.json.tmp-1-2-9"})
        std::ofstream(path) << "{}";
    ASSERT_TRUE(write_file_atomic(job / "sayfa-001.json", "{}"));

    // Depth 2 reaches files in `dir` and in the job folder two levels below it, not in "alt" three
    // levels down. The return value counts removed files.
    EXPECT_EQ(remove_interrupted_writes(dir.path(), 2), 2u);
    EXPECT_TRUE(fs::exists(dir.path() / "ayarlar.json"));
    EXPECT_TRUE(fs::exists(job / "islem.json"));
    EXPECT_TRUE(fs::exists(job / "sayfa-001.json"));
    EXPECT_FALSE(fs::exists(job / ".islem.json.tmp-1-0-9"));
    EXPECT_FALSE(fs::exists(dir.path() / ".ayarlar.json.tmp-1-1-9"));
    EXPECT_TRUE(fs::exists(job / "alt" / ".x.json.tmp-1-2-9")) << "below the depth asked for";
    EXPECT_EQ(remove_interrupted_writes(dir.path(), 3), 1u);
    // A folder that does not exist removes nothing and returns 0.
    EXPECT_EQ(remove_interrupted_writes(dir.path() / "yok", 3), 0u);
}

}  // namespace
}  // namespace kavrin

#include "common/atomic_file.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <sstream>

namespace kavrin {
namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/kavrin-atomic-XXXXXX";
        path_ = ::mkdtemp(pattern);
    }
    ~TempDir() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

enum class FailAt { None, Write, Sync, Close, Rename };

struct FailingOps : FileOps {
    FailAt at;
    explicit FailingOps(FailAt where) : at(where) {}
    int write_all(int fd, std::string_view bytes) override {
        if (at == FailAt::Write) {
            FileOps::write_all(fd, bytes.substr(0, bytes.size() / 2));  // a torn write
            return ENOSPC;
        }
        return FileOps::write_all(fd, bytes);
    }
    int sync(int fd) override { return at == FailAt::Sync ? EIO : FileOps::sync(fd); }
    int close(int fd) override {
        const int code = FileOps::close(fd);
        return at == FailAt::Close ? EIO : code;
    }
    int rename(const fs::path& from, const fs::path& to) override {
        return at == FailAt::Rename ? EXDEV : FileOps::rename(from, to);
    }
};

TEST(AtomicFile, WritesNewAndReplacesOld) {
    TempDir dir;
    const fs::path file = dir.path() / "islem.json";
    ASSERT_TRUE(write_file_atomic(file, "{\"a\":1}"));
    EXPECT_EQ(read_all(file), "{\"a\":1}");
    ASSERT_TRUE(write_file_atomic(file, "{}"));
    EXPECT_EQ(read_all(file), "{}");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(AtomicFile, FailureAtAnyStepKeepsOldFileWholeAndLeavesNoTemporary) {
    for (FailAt at : {FailAt::Write, FailAt::Sync, FailAt::Close, FailAt::Rename}) {
        TempDir dir;
        const fs::path file = dir.path() / "islem.json";
        ASSERT_TRUE(write_file_atomic(file, "eski içerik"));
        FailingOps ops(at);
        Status status = write_file_atomic(file, "yeni içerik, daha uzun", ops);
        ASSERT_FALSE(status) << static_cast<int>(at);
        EXPECT_EQ(status.error().message(), "dosya yazılamadı: " + file.string());
        EXPECT_EQ(read_all(file), "eski içerik");
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    }
}

TEST(AtomicFile, MissingFolderIsAnError) {
    TempDir dir;
    EXPECT_FALSE(write_file_atomic(dir.path() / "yok" / "a.json", "x"));
}

}  // namespace
}  // namespace kavrin

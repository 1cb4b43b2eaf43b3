// Files handed over by the user are read whole, and only when they are
// regular files of a size a page can have.

#include "user_files/input_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "test_files.hpp"

namespace kavrin::user_files {
namespace {

namespace fs = std::filesystem;

TEST(InputFile, ReadsARegularFileWhole) {
    test::TempDir dir;
    std::string bytes(3 << 20, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    const std::pair<const char*, std::string> cases[] = {{"bos", ""}, {"kisa", "abc"}, {"buyuk", bytes}};
    for (const auto& [name, content] : cases) {
        test::write_file(dir.path() / name, content);
        const Result<std::string> read = read_input_file(dir.path() / name);
        ASSERT_TRUE(read) << name;
        EXPECT_EQ(*read, content) << name;
    }
}

// Nothing that would block, never end or not fit is read.
TEST(InputFile, RefusesWhatIsNoPageFile) {
    test::TempDir dir;
    fs::create_directory(dir.path() / "klasor");
    ASSERT_EQ(::mkfifo((dir.path() / "boru").c_str(), 0600), 0);
    // A sparse file larger than any page, which costs no disk.
    test::write_file(dir.path() / "dev", "");
    ASSERT_EQ(::truncate((dir.path() / "dev").c_str(), static_cast<off_t>(kMaxInputFileBytes + 1)), 0);
    const std::pair<fs::path, const char*> cases[] = {
        {dir.path() / "yok", "dosya ya da klasör yok"},
        {dir.path() / "klasor", "bir klasör"},
        {dir.path() / "boru", "düzenli bir dosya değil"},
        {"/dev/zero", "düzenli bir dosya değil"},
        {dir.path() / "dev", "dosya çok büyük"},
    };
    for (const auto& [path, error] : cases) {
        const Result<std::string> read = read_input_file(path);
        ASSERT_FALSE(read) << path;
        EXPECT_EQ(read.error().message(), error) << path;
    }
}

}  // namespace
}  // namespace kavrin::user_files

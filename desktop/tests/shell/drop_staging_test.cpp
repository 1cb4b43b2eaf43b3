/*
 * Tests how dropped files are staged on disk. A dropped name is cut down to its base name, and a
 * file's content arrives as base64 pieces, each a stage call carrying a batch, a name, a byte
 * offset and data. A null batch starts a fresh folder under the drop folder and replies with its
 * batch id and the file's path. Later pieces name that batch and must start exactly where the file
 * currently ends. Setting the folder clears whatever it already held, and remove_all deletes the
 * folder itself.
 */
#include "shell/drop_staging.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "common/base64.hpp"
#include "common/json.hpp"
#include "shell_fixture.hpp"

namespace kavrin::shell {
namespace {

namespace fs = std::filesystem;

// Records what the responder was given; the defaults of ok false and an empty body make a
// responder that never fires read as a refusal.
struct Answer {
    bool ok = false;
    std::string body;
};

Answer stage(DropStaging& staging, std::string_view args_json) {
    Answer answer;
    // The answer is read right after handle returns, so these tests rely on the staging replying
    // during the call; the EXPECT checks that the "stage" operation is claimed.
    const Responder responder([&answer](bool ok, std::string body) { answer = {ok, std::move(body)}; });
    EXPECT_TRUE(staging.handle("stage", json::parse(args_json).value(), responder));
    return answer;
}

// batch is inserted raw, so callers pass null or an already-quoted string; name is not escaped, so
// names used here must need no JSON escaping.
std::string args(std::string_view batch, std::string_view name, std::uint64_t offset, std::string_view bytes) {
    return std::string(R"({"batch":)") + std::string(batch) + R"(,"name":")" + std::string(name) +
           R"(","offset":)" + std::to_string(offset) + R"(,"data":")" + encode_base64(bytes) + R"("})";
}

std::string read_file(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(DropStaging, BaseNamesOnly) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"kağıt 1.jpg", "kağıt 1.jpg"}, {"../../taramalar/1/islem.json", "islem.json"}, {"C:\\belge\\a.pdf", "a.pdf"},
        {"..", ""}, {".", ""}, {"", ""}, {"klasör/", ""}, {"a\nb.jpg", ""},
    };
    for (const auto& [name, want] : cases) EXPECT_EQ(dropped_base_name(name), want) << name;
}

TEST(DropStaging, PiecesMakeOneFileInAFreshFolderPerDrop) {
    test::TempDir data;
    const fs::path folder = data.path() / std::string(kDropFolderName);
    fs::create_directories(folder / "eski");
    DropStaging staging;
    staging.set_folder(folder);
    EXPECT_FALSE(fs::exists(folder / "eski")) << "what an earlier run left is removed";

    // The first piece has a null batch and a name with a parent step; the reply's path keeps only
    // the base name, under folder/batch.
    const Answer first = stage(staging, args("null", "../sayfa.jpg", 0, "ilk-"));
    ASSERT_TRUE(first.ok) << first.body;
    const json::Value reply = json::parse(first.body).value();
    const std::string batch = reply.find("batch")->text;
    const fs::path path = reply.find("path")->text;
    EXPECT_EQ(path, folder / batch / "sayfa.jpg");
    // Offset 4 equals the length of the 4-byte first piece, so this piece appends, and the file
    // then holds both pieces in order.
    const Answer second = stage(staging, args("\"" + batch + "\"", "sayfa.jpg", 4, "ikinci"));
    ASSERT_TRUE(second.ok) << second.body;
    EXPECT_EQ(read_file(path), "ilk-ikinci");
    // The staged file is readable and writable by its owner only.
    EXPECT_EQ((fs::status(path).permissions() & fs::perms::all), fs::perms::owner_read | fs::perms::owner_write);

    // Another null-batch stage gets a new batch even for the same file name.
    const Answer other = stage(staging, args("null", "sayfa.jpg", 0, "x"));
    ASSERT_TRUE(other.ok);
    EXPECT_NE(json::parse(other.body).value().find("batch")->text, batch) << "every drop gets its own folder";

    staging.remove_all();
    EXPECT_FALSE(fs::exists(folder));
}

TEST(DropStaging, RefusalsLeaveNoFile) {
    test::TempDir data;
    const fs::path folder = data.path() / std::string(kDropFolderName);
    DropStaging staging;
    staging.set_folder(folder);
    // A 4-byte file starts the batch that the refusals below reuse.
    const Answer started = stage(staging, args("null", "a.pdf", 0, "1234"));
    ASSERT_TRUE(started.ok);
    const std::string batch = "\"" + json::parse(started.body).value().find("batch")->text + "\"";

    // Offset 9 is past the file's current end at 4, so that piece is refused. An unknown batch, an
    // unusable name, one byte at the size limit, undecodable data and a negative offset each get
    // their own text; the last gets a generic argument error.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {args(batch, "a.pdf", 9, "x"), "a.pdf kaydedilemedi: parça dosyanın sonuna denk gelmiyor"},
        {args("\"99\"", "b.pdf", 0, "x"), "Bilinmeyen bırakma."},
        {args(batch, "..", 0, "x"), "Bırakılan dosyanın adı kullanılamıyor."},
        {args(batch, "c.pdf", kMaxDroppedFileBytes, "x"), "c.pdf çok büyük: bırakılan dosya en çok 512 MB olabilir."},
        {R"({"batch":null,"name":"d.pdf","offset":0,"data":"***"})", "Bırakılan dosya okunamadı."},
        {R"({"batch":null,"name":"d.pdf","offset":-1,"data":""})", "invalid args: expected {batch, name, offset, data}"},
    };
    for (const auto& [request, message] : cases) {
        const Answer answer = stage(staging, request);
        EXPECT_FALSE(answer.ok) << request;
        EXPECT_EQ(answer.body, message) << request;
    }
    EXPECT_FALSE(fs::exists(folder / "1" / "a.pdf")) << "a piece that does not fit removes the file";
}

}  // namespace
}  // namespace kavrin::shell

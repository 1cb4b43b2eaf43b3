/*
 * Checks the shell's dialog layer. Argument objects are read into open, save and message requests
 * and written back as JSON, and refused arguments produce exact messages. Chosen paths are replied
 * in one of three shapes, scripted dialog lists are checked for shape, and a slot with no dialog
 * set refuses. Folder listings are built and written as JSON. Each test passes JSON literals
 * through the local parse helper, so only the request readers decide which valid shapes they
 * accept.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <future>

#include "common/json.hpp"
#include "shell/folder_listing.hpp"
#include "shell/page_dialogs.hpp"
#include "shell/scripted_dialogs.hpp"
#include "shell_fixture.hpp"

namespace kavrin::shell {
namespace {

// Calls value() on the parse result, so the helper assumes every literal handed to it is valid
// JSON; it is not meant for malformed text.
json::Value parse(std::string_view text) { return json::parse(text).value(); }

TEST(ShellDialogs, OpenAndSaveRequestsAreReadFromTheirArguments) {
    // Each pair maps an argument object to the exact JSON the request writes back. The first case
    // shows every omitted field taking a default: empty title, both flags false, no filters and a
    // null default path. The third shows an explicit null title read as an empty one.
    const std::vector<std::pair<std::string, std::string>> open_cases = {
        {"{}", R"({"kind":"open","title":"","multiple":false,"directory":false,"filters":[],"defaultPath":null})"},
        {R"({"title":"Görüntü seç","multiple":true,"filters":[{"name":"Görüntü","extensions":["png","jpg"]}],"defaultPath":"/tmp"})",
         R"({"kind":"open","title":"Görüntü seç","multiple":true,"directory":false,"filters":[{"name":"Görüntü","extensions":["png","jpg"]}],"defaultPath":"/tmp"})"},
        {R"({"directory":true,"title":null})", R"({"kind":"open","title":"","multiple":false,"directory":true,"filters":[],"defaultPath":null})"},
    };
    for (const auto& [args, written] : open_cases) {
        Result<OpenRequest> request = read_open_request(parse(args));
        // Streaming args names the failing input, which the loop would otherwise hide.
        ASSERT_TRUE(request) << args;
        EXPECT_EQ(to_json(*request), written);
    }
    // Each refused input is paired with its exact error text, so rewording a message fails the
    // test; a top-level array is refused as a whole rather than field by field.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {R"({"multiple":"evet"})", "invalid args `multiple`: expected a boolean"},
        {R"({"filters":{}})", "invalid args `filters`: expected a list of filters"},
        {R"({"filters":[{"name":"x"}]})", "invalid args `filters`: expected filters with a name and a list of extensions"},
        {R"({"filters":[{"name":"x","extensions":[""]}]})", "invalid args `filters`: expected extensions as non-empty strings"},
        {R"([1])", "invalid args: expected an object of named arguments"},
    };
    for (const auto& [args, message] : refused) {
        Result<OpenRequest> request = read_open_request(parse(args));
        ASSERT_FALSE(request) << args;
        EXPECT_EQ(request.error().message(), message);
    }
    // A save request writes kind "save" with the title defaulted to empty. Unlike the open request
    // it has no multiple or directory fields, and defaultPath is written before filters.
    Result<SaveRequest> save = read_save_request(parse(R"({"defaultPath":"liste.txt","filters":[{"name":"Metin","extensions":["txt"]}]})"));
    ASSERT_TRUE(save);
    EXPECT_EQ(to_json(*save), R"({"kind":"save","title":"","defaultPath":"liste.txt","filters":[{"name":"Metin","extensions":["txt"]}]})");
}

TEST(ShellDialogs, MessagesHaveFixedOrCustomButtons) {
    // destructive defaults to false, so cases that omit it expect a request that is not
    // destructive.
    struct Case {
        std::string args;
        std::vector<std::string> buttons;
        MessageKind kind;
        bool destructive = false;
    };
    // Buttons come from a preset or from an object. An absent preset gives one button, and
    // ok_cancel and yes_no give two. In an object the yes label is required and the no label
    // optional. kind defaults to info, and a null destructive reads as false.
    const std::vector<Case> cases = {
        {R"({"message":"m"})", {"Tamam"}, MessageKind::info},
        {R"({"message":"m","buttons":"ok_cancel","kind":"warning"})", {"Tamam", "İptal"}, MessageKind::warning},
        {R"({"message":"m","buttons":"yes_no","kind":"error"})", {"Evet", "Hayır"}, MessageKind::error},
        {R"({"message":"m","buttons":{"yes":"Sil","no":"Vazgeç"}})", {"Sil", "Vazgeç"}, MessageKind::info},
        {R"({"message":"m","buttons":{"yes":"Anladım"}})", {"Anladım"}, MessageKind::info},
        {R"({"message":"m","buttons":{"yes":"Sil","no":"Vazgeç"},"kind":"warning","destructive":true})",
         {"Sil", "Vazgeç"}, MessageKind::warning, true},
        {R"({"message":"m","destructive":null})", {"Tamam"}, MessageKind::info, false},
    };
    for (const Case& c : cases) {
        Result<MessageRequest> request = read_message_request(parse(c.args));
        ASSERT_TRUE(request) << c.args;
        EXPECT_EQ(request->buttons, c.buttons);
        EXPECT_EQ(request->kind, c.kind);
        EXPECT_EQ(request->destructive, c.destructive) << c.args;
    }
    // Each of these must be refused: a missing or non-string message, an unknown kind, an unknown
    // preset, a button object without yes or with an empty yes, and a non-boolean destructive.
    for (const std::string args : {R"({})", R"({"message":1})", R"({"message":"m","kind":"fatal"})",
                                   R"({"message":"m","buttons":"maybe"})", R"({"message":"m","buttons":{"no":"x"}})",
                                   R"({"message":"m","buttons":{"yes":""}})", R"({"message":"m","destructive":"evet"})"})
        EXPECT_FALSE(read_message_request(parse(args))) << args;
}

TEST(ShellDialogs, ChosenPathsAreRepliedAsNullOnePathOrAList) {
    // With nothing chosen the reply is null for both values of the multiple flag, so a cancelled
    // dialog replies the same either way.
    EXPECT_EQ(paths_reply({}, false), "null");
    EXPECT_EQ(paths_reply({}, true), "null");
    EXPECT_EQ(paths_reply({"/a/ş.png"}, false), R"("/a/ş.png")");
    // With multiple set, even one path comes back as a one-element list, so a caller asking for
    // several always gets an array or null.
    EXPECT_EQ(paths_reply({"/a/1.png"}, true), R"(["/a/1.png"])");
    EXPECT_EQ(paths_reply({"/a", "/b"}, true), R"(["/a","/b"])");
}

TEST(ShellDialogs, AScriptIsReadOnlyWhenEveryStepHasAKindAndAResult) {
    EXPECT_TRUE(ScriptedDialogs::from_text(R"([{"kind":"save","result":null}])"));
    EXPECT_TRUE(ScriptedDialogs::from_text("[]"));
    // A non-array, unparsable text, a step missing kind or result, and a non-string kind all fail.
    // An empty list and a step whose result is null succeed, so a present result key is enough.
    for (const std::string text : {"{}", R"([{"kind":"save"}])", R"([{"result":1}])", "[", R"([{"kind":1,"result":1}])"})
        EXPECT_FALSE(ScriptedDialogs::from_text(text)) << text;
}

TEST(ShellDialogs, AnUnsetSlotRefusesDialogs) {
    DialogSlot slot;
    // The responder fulfils a promise, so the test waits for the reply whether the slot answers at
    // once or from another thread.
    std::promise<std::pair<bool, std::string>> reply;
    slot.message(MessageRequest{"m", "", MessageKind::info, {"Tamam"}},
                 Responder([&reply](bool ok, std::string body) { reply.set_value({ok, body}); }));
    // With no dialog set, the slot still answers through the responder, with ok false and a fixed
    // Turkish text, rather than leaving the call unanswered.
    EXPECT_EQ(reply.get_future().get(), std::make_pair(false, std::string("Pencere gösterilemiyor.")));
}

TEST(ShellDialogs, FolderListingsShowFoldersFirstAndNoHiddenEntries) {
    test::TempDir root;
    std::filesystem::create_directories(root.path() / "b klasör");
    // A hidden folder and a hidden file, both with names starting with a dot, are created so the
    // listing can be checked to leave both out.
    std::filesystem::create_directories(root.path() / ".gizli");
    std::ofstream(root.path() / "a.png") << "x";
    std::ofstream(root.path() / ".profile") << "x";
    std::ofstream(root.path() / "Ç.txt") << "x";
    // The path goes into a subfolder and back out with "..". The expected path is the plain root,
    // so the listing reports the resolved folder, not the text as given.
    Result<FolderListing> listing = list_folder(root.path() / "b klasör" / "..");
    ASSERT_TRUE(listing);
    // Folders come before files, then a.png before Ç.txt. The parent is the root's own parent
    // folder.
    EXPECT_EQ(*listing, (FolderListing{root.path().string(),
                                       root.path().parent_path().string(),
                                       {{"b klasör", true}, {"a.png", false}, {"Ç.txt", false}}}));
    std::string written;
    write_folder_listing(written, *listing);
    // The writer emits path, parent and entries in that order, each entry with a name and a dir
    // flag.
    EXPECT_EQ(written, "{\"path\":\"" + root.path().string() + "\",\"parent\":\"" + root.path().parent_path().string() +
                           R"(","entries":[{"name":"b klasör","dir":true},{"name":"a.png","dir":false},{"name":"Ç.txt","dir":false}]})");
    // Listing the filesystem root yields no parent, which the writer emits as JSON null.
    Result<FolderListing> top = list_folder("/");
    ASSERT_TRUE(top);
    EXPECT_EQ(top->parent, std::nullopt);
    std::string top_written;
    write_folder_listing(top_written, *top);
    EXPECT_NE(top_written.find(R"("parent":null)"), std::string::npos);
    // A regular file and a missing path are both refused with the same Turkish prefix followed by
    // the path as given.
    for (const char* name : {"a.png", "yok"}) {
        const Result<FolderListing> refused = list_folder(root.path() / name);
        ASSERT_FALSE(refused) << name;
        EXPECT_EQ(refused.error().message(), "Klasör açılamadı: " + (root.path() / name).string());
    }
}

}  // namespace
}  // namespace kavrin::shell

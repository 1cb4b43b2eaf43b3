/*
 * Tests setup, which creates the data folder, adds it as the app's asset folder, loads the given
 * built-in package texts and the stored packages into a new AppState, registers that state in a
 * StateSlot and only then hands it to the scheduler callback. Each test runs a FakeApp against a
 * folder under a TempDir. snapshot compares a folder's contents before and after a run, to show
 * what setup leaves alone. The failure cases check that no state is registered and that the error
 * chain holds exactly one message.
 */
#include "app/setup.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <map>
#include <system_error>

#include "test_support.hpp"

namespace kavrin::app {
namespace {

using testing::FakeApp;
using testing::TempDir;

// Writes the bytes unchanged in binary mode. The temporary stream closes at the end of the
// statement, so the file is complete before the next line reads it.
void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Every file below `root` with its content, folders as "<dir>".
std::map<std::string, std::string> snapshot(const std::filesystem::path& root) {
    // Keys are paths relative to root, so snapshots of the same tree compare equal. std::map keeps
    // the keys sorted, so directory iteration order does not matter.
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string name = std::filesystem::relative(entry.path(), root).string();
        if (entry.is_directory()) {
            files[name] = "<dir>";
        } else {
            std::ifstream in(entry.path(), std::ios::binary);
            // Reads the whole file as raw bytes, so zero bytes and invalid text are compared
            // exactly.
            files[name] = std::string(std::istreambuf_iterator<char>(in), {});
        }
    }
    return files;
}

// The scheduler is not started in these tests; the first test checks that it
// would be, last, with the registered state.
void no_scheduler(std::shared_ptr<shell::AppHandle>, AppStateHandle) {}

std::vector<std::string> form_ids(const AppState& state) {
    std::vector<std::string> ids;
    // Keeps the order list() returns. The first-start test expects it to match the order the
    // built-in texts were given.
    for (const auto& form : state.forms->list()) ids.push_back(form->id);
    return ids;
}

// Sets the umask for one test and puts the old one back.
struct UmaskScope {
    // umask returns the previous mask, which is saved here and restored in the destructor. A
    // failing assertion therefore cannot leave the mask changed for later tests.
    explicit UmaskScope(mode_t mask) : old(::umask(mask)) {}
    ~UmaskScope() { ::umask(old); }
    mode_t old;
};

std::filesystem::perms mode_of(const std::filesystem::path& path) {
    // Masks off the set-id and sticky bits, so only the nine permission bits are compared.
    return std::filesystem::status(path).permissions() & std::filesystem::perms::mask;
}

TEST(Setup, TheDataFolderAndWhatIsWrittenThereArePrivateWhateverTheUmask) {
    using std::filesystem::perms;
    // With umask 022, new folders would get 755 and files 644. The owner-only modes checked below
    // must therefore be set by setup and the stores themselves.
    const UmaskScope umask_022(022);
    TempDir temp("private");
    const auto fresh = temp.path() / "home" / ".local" / "share" / "com.tellan.kavrin";
    // An existing folder already open to group and others (755) checks that setup also tightens a
    // folder it did not create.
    const auto earlier = temp.path() / "earlier";
    std::filesystem::create_directories(earlier);
    std::filesystem::permissions(earlier, perms::owner_all | perms::group_read | perms::group_exec | perms::others_read |
                                              perms::others_exec);
    for (const auto& data_dir : {fresh, earlier}) {
        SCOPED_TRACE(data_dir.string());
        auto app = std::make_shared<FakeApp>(data_dir);
        StateSlot slot;
        ASSERT_TRUE(setup(app, slot, {}, no_scheduler));
        const auto state = slot.get();
        // Creating a job and setting the last scanner make the stores write a job folder, its file
        // and the settings file, whose modes are checked below.
        Result<jobs::JobMeta> job = state->jobs->create_job(std::string("Deneme"));
        ASSERT_TRUE(job) << job.error().full();
        state->settings->set_last_scanner("tarayıcı-1");

        EXPECT_EQ(mode_of(data_dir), perms::owner_all);
        EXPECT_EQ(mode_of(data_dir / "taramalar"), perms::owner_all);
        EXPECT_EQ(mode_of(data_dir / "taramalar" / job->id), perms::owner_all);
        EXPECT_EQ(mode_of(data_dir / "taramalar" / job->id / "islem.json"), perms::owner_read | perms::owner_write);
        EXPECT_EQ(mode_of(data_dir / "ayarlar.json"), perms::owner_read | perms::owner_write);
    }
}

TEST(Setup, FirstStartCreatesTheDataFolderAndRegistersTheState) {
    TempDir temp("first-start");
    const auto data_dir = temp.path() / "home" / ".local" / "share" / "com.tellan.kavrin";
    auto app = std::make_shared<FakeApp>(data_dir);
    StateSlot slot;
    const std::string a = testing::test_package_text("paket-a");
    const std::string b = testing::test_package_text("paket-b");
    AppStateHandle scheduled;
    ASSERT_TRUE(setup(app, slot, {a, b}, [&](std::shared_ptr<shell::AppHandle> handle, AppStateHandle state) {
        EXPECT_EQ(handle, app);
        // The state is already in the slot when the scheduler callback runs, so registration comes
        // before scheduling.
        EXPECT_EQ(slot.get(), state);  // already registered
        scheduled = std::move(state);
    }));
    EXPECT_NE(scheduled, nullptr);
    EXPECT_NE(scheduled->sync, nullptr);

    EXPECT_TRUE(std::filesystem::is_directory(data_dir));
    EXPECT_TRUE(snapshot(data_dir).empty());  // the hook writes no file
    EXPECT_EQ(app->asset_folders(), std::vector<std::filesystem::path>{data_dir});
    const auto state = slot.get();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->data_dir, data_dir);
    EXPECT_EQ(state->forms->dir(), data_dir / "formlar");
    EXPECT_EQ(form_ids(*state), (std::vector<std::string>{"paket-a", "paket-b"}));
    // A new state is idle: it is not scanning, and the shared cancel flag exists and is unset.
    EXPECT_FALSE(state->scanning.load());
    ASSERT_NE(state->cancel, nullptr);
    EXPECT_FALSE(state->cancel->load());
    EXPECT_TRUE(app->events().empty());
}

TEST(Setup, ToleratesUnusableFilesAndLeavesThemUnchanged) {
    TempDir temp("unusable-files");
    const auto data_dir = temp.path() / "com.tellan.kavrin";
    // A folder named like a package, a binary file, truncated settings JSON, a bad package and an
    // empty file. Setup must start with none of them loaded and leave every byte as it was.
    std::filesystem::create_directories(data_dir / "formlar" / "klasor.imzali");
    // The explicit length 16 keeps the leading zero byte, which a plain C string would cut off.
    write_file(data_dir / "gizli.bin", std::string("\x00\x01 not protected", 16));
    write_file(data_dir / "ayarlar.json", "{\"known_hosts\": [");
    write_file(data_dir / "formlar" / "bozuk.imzali", "not a signed package");
    write_file(data_dir / "formlar" / "bos", "");
    const auto before = snapshot(data_dir);

    auto app = std::make_shared<FakeApp>(data_dir);
    StateSlot slot;
    ASSERT_TRUE(setup(app, slot, {}, no_scheduler));
    ASSERT_NE(slot.get(), nullptr);
    EXPECT_TRUE(form_ids(*slot.get()).empty());
    EXPECT_EQ(snapshot(data_dir), before);
}

TEST(Setup, FailsWhenTheDataFolderCannotBeCreated) {
    TempDir temp("uncreatable");
    write_file(temp.path() / "dosya", "a regular file");
    const std::string not_a_directory = "yolun bir parçası klasör değil";
    // A path through a regular file fails as not a directory, whether the file is the parent, a
    // deeper ancestor or the data path itself. An empty path fails with its own message.
    const struct { std::filesystem::path data_dir; std::string error; } cases[] = {
        {temp.path() / "dosya" / "com.tellan.kavrin", not_a_directory},
        {temp.path() / "dosya" / "a" / "b" / "com.tellan.kavrin", not_a_directory},
        {temp.path() / "dosya", not_a_directory},
        {"", "uygulama veri klasörü belirlenemedi"},
    };
    for (const auto& c : cases) {
        auto app = std::make_shared<FakeApp>(c.data_dir);
        StateSlot slot;
        const Status status = setup(app, slot, {}, no_scheduler);
        ASSERT_FALSE(status) << c.data_dir;
        EXPECT_EQ(status.error().chain(), std::vector<std::string>{c.error}) << c.data_dir;
        // On failure nothing is registered and no asset folder is added.
        EXPECT_EQ(slot.get(), nullptr);
        EXPECT_TRUE(app->asset_folders().empty());
    }
}

TEST(Setup, FailsWithTheOutermostMessageOfTheFirstBadBuiltInPackage) {
    const std::string good = testing::test_package_text("iyi");
    std::string no_profiles = testing::test_package_text("profilsiz");
    // Cuts the text at its profiles member and closes the object with an empty list. The result
    // parses but has no output profile.
    no_profiles = no_profiles.substr(0, no_profiles.find(",\"profiles\"")) + ",\"profiles\":[]}";
    // The first bad text decides the error. The message is the outermost one only, and a package's
    // own failure is prefixed with its id.
    const struct { std::vector<std::string> texts; std::string error; } cases[] = {
        {{good, "{"}, "form paketi okunamadı"},
        {{good, R"({"id":"x"})"}, "form paketi okunamadı"},
        {{no_profiles, "{"}, "profilsiz: çıktı profili yok"},
    };
    for (const auto& c : cases) {
        TempDir temp("bad-builtin");
        auto app = std::make_shared<FakeApp>(temp.path() / "com.tellan.kavrin");
        StateSlot slot;
        // setup takes string_views, so views are made over the case's strings, which outlive the
        // call.
        const Status status = setup(app, slot, std::vector<std::string_view>(c.texts.begin(), c.texts.end()), no_scheduler);
        ASSERT_FALSE(status);
        EXPECT_EQ(status.error().chain(), std::vector<std::string>{c.error});
        EXPECT_EQ(slot.get(), nullptr);
        // The data folder stays, as it was created before the packages were read.
        EXPECT_TRUE(std::filesystem::is_directory(temp.path() / "com.tellan.kavrin"));
    }
}

TEST(StateSlot, RefusesASecondRegistration) {
    StateSlot slot;
    auto first = std::make_shared<AppState>();
    auto second = std::make_shared<AppState>();
    EXPECT_TRUE(slot.manage(first));
    EXPECT_FALSE(slot.manage(second));
    EXPECT_EQ(slot.get(), first);
    // A use count of 1 means the slot kept no copy of the refused instance.
    EXPECT_EQ(second.use_count(), 1);  // the offered instance was released
}

}  // namespace
}  // namespace kavrin::app

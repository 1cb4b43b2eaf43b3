/*
 * Tests of SettingsStore over a temporary folder: noting found scanners adds their hosts once, the
 * default-scanner commands and set_last_scanner change the record and save it, a refused or
 * impossible save keeps the change in memory, and changes from many threads lose no host and never
 * overlap writes. CountingOps stands in for the file operations where saves or their overlap are
 * counted or refused.
 */
#include "scanner_settings/settings_store.hpp"

#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "scanner_settings/settings_commands.hpp"
#include "settings_fixtures.hpp"

namespace kavrin::scanner_settings {
namespace {

namespace fs = std::filesystem;
using scanner::ScannerInfo;
using test::CountingOps;
using test::escl_scanner;
using test::file_names;
using test::plain_scanner;
using test::read_file;
using test::TempDir;
using test::write_file;

// Hosts are compared as exact strings, so letter case and an address versus a name make distinct
// hosts. Only the backend text "wia" exactly is left out, so "WIA" and an empty backend add their
// host. Each new host costs one save: two new hosts mean two writes.
TEST(SettingsStore, NotesTheHostsOfNetworkScannersOnce) {
    struct Case {
        const char* what;
        std::vector<std::string> known;  // before
        std::vector<ScannerInfo> found;
        std::vector<std::string> hosts;  // after
        int saves;                       // one per added host
    };
    const Case cases[] = {
        {"new hosts in list order", {}, {escl_scanner("a", "10.0.0.2"), escl_scanner("b", "10.0.0.1")},
         {"10.0.0.2", "10.0.0.1"}, 2},
        {"a known host is not added again", {"10.0.0.1"}, {escl_scanner("a", "10.0.0.1")}, {"10.0.0.1"}, 0},
        {"one host twice in one list", {}, {escl_scanner("a", "10.0.0.1"), plain_scanner("b", "10.0.0.1", "wsd")},
         {"10.0.0.1"}, 1},
        {"an address and a name are two hosts", {"10.0.0.1"}, {escl_scanner("a", "tarayici.local")},
         {"10.0.0.1", "tarayici.local"}, 1},
        {"letter case counts", {"Tarayici.local"}, {escl_scanner("a", "tarayici.local")},
         {"Tarayici.local", "tarayici.local"}, 1},
        {"WIA devices are never added", {},
         {plain_scanner("wia:1", "USB", "wia"), plain_scanner("wia:2", "Windows", "wia")}, {}, 0},
        {"only exactly wia is WIA", {},
         {plain_scanner("x", "USB", "WIA"), plain_scanner("y", "10.0.0.3", "")}, {"USB", "10.0.0.3"}, 2},
        {"nothing found", {"10.0.0.1"}, {}, {"10.0.0.1"}, 0},
    };
    for (const Case& c : cases) {
        TempDir dir;
        CountingOps ops;
        // The store starts from the given known hosts with the counting operations; when no save
        // happens the file must not exist.
        SettingsStore store(dir.path() / "ayarlar.json", Settings{c.known, std::nullopt, std::nullopt}, ops);
        store.note_scanners(c.found);
        EXPECT_EQ(store.known_hosts(), c.hosts) << c.what;
        EXPECT_EQ(ops.saves.load(), c.saves) << c.what;
        if (c.saves > 0) {
            // The file must hold the final host list, not only memory.
            auto saved = settings_from_json(read_file(store.path()));
            ASSERT_TRUE(saved) << c.what;
            EXPECT_EQ(saved->known_hosts, c.hosts) << c.what;
        } else {
            EXPECT_FALSE(fs::exists(store.path())) << c.what;
        }
    }
}

TEST(SettingsStore, DefaultScannerCommands) {
    TempDir dir;
    // Two folder levels under the temporary folder do not exist yet; the first save must create
    // them.
    const fs::path data_dir = dir.path() / "veri" / "com.tellan.kavrin";  // not there yet
    const auto store = load_settings(data_dir);
    EXPECT_EQ(get_default_scanner(*store), std::nullopt);
    EXPECT_TRUE(store->known_hosts().empty());

    const ScannerInfo office = escl_scanner("uuid-1", "192.168.1.20");
    set_default_scanner(*store, office);
    // The first change creates the folder and the file, with all three members.
    const fs::path path = data_dir / "ayarlar.json";
    // Setting a default also sets last_scanner to its id and notes its host, so one call fills all
    // three members.
    const Settings expected{{"192.168.1.20"}, "uuid-1", office};
    EXPECT_EQ(read_file(path), settings_to_pretty_json(expected));
    EXPECT_EQ(get_default_scanner(*store), office);

    // A WIA default replaces the previous one; its host is not remembered.
    const ScannerInfo usb = plain_scanner("wia:{6BDD1FC6}\\0001", "USB", "wia");
    set_default_scanner(*store, usb);
    // The default and last scanner follow the WIA device while known_hosts keeps only the earlier
    // host, since "USB" belongs to a WIA device.
    EXPECT_EQ(store->settings(), (Settings{{"192.168.1.20"}, usb.id, usb}));

    // A scan start remembers only the scanner's id.
    store->set_last_scanner("uuid-9");
    EXPECT_EQ(store->settings(), (Settings{{"192.168.1.20"}, "uuid-9", usb}));

    // The next start reads back what was saved.
    EXPECT_EQ(load_settings(data_dir)->settings(), (Settings{{"192.168.1.20"}, "uuid-9", usb}));
}

// After a refused save, the old file and no temporary file remain while memory holds the change;
// the next successful save, from set_last_scanner("c"), writes the whole record including the
// earlier default, as the reload shows.
TEST(SettingsStore, AFailedSaveKeepsTheChangeForTheNextOne) {
    TempDir dir;
    CountingOps ops;
    const auto store = load_settings(dir.path(), ops);
    store->set_last_scanner("a");
    const std::string first = read_file(store->path());

    // With fail set, CountingOps::rename returns EIO instead of putting the file in place.
    ops.fail = true;
    set_default_scanner(*store, escl_scanner("b", "10.0.0.2"));
    EXPECT_EQ(read_file(store->path()), first);  // the old file stays whole
    EXPECT_EQ(file_names(dir.path()), std::vector<std::string>{"ayarlar.json"});  // no temporary file left
    EXPECT_EQ(store->settings(), (Settings{{"10.0.0.2"}, "b", escl_scanner("b", "10.0.0.2")}));

    ops.fail = false;
    store->set_last_scanner("c");
    EXPECT_EQ(load_settings(dir.path())->settings(), (Settings{{"10.0.0.2"}, "c", escl_scanner("b", "10.0.0.2")}));
}

// "dosya" is a plain file, so no folder can be made below it; set_default_scanner still updates
// memory and leaves that file as it was.
TEST(SettingsStore, AFolderThatCannotBeMadeIsNoFailure) {
    TempDir dir;
    write_file(dir.path() / "dosya", "x");
    const auto store = load_settings(dir.path() / "dosya" / "veri");
    set_default_scanner(*store, escl_scanner("a", "10.0.0.1"));
    EXPECT_EQ(store->settings().last_scanner, "a");
    EXPECT_EQ(read_file(dir.path() / "dosya"), "x");
}

// Each thread makes 25 changes over hosts 10.t.0.i: every third sets a default, the others note an
// eSCL scanner with a WIA one and set the last scanner. All 8×25 = 200 hosts are distinct, and no
// WIA host is ever added.
TEST(SettingsStore, ConcurrentChangesLoseNothing) {
    // Threads and hosts per thread: enough interleaving for every change to meet others.
    constexpr int kThreads = 8;
    constexpr int kHostsPerThread = 25;
    TempDir dir;
    CountingOps ops;
    const auto store = load_settings(dir.path(), ops);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&store, t] {
            for (int i = 0; i < kHostsPerThread; ++i) {
                const std::string host = "10." + std::to_string(t) + ".0." + std::to_string(i);
                if (i % 3 == 0) {
                    set_default_scanner(*store, escl_scanner("id-" + host, host));
                } else {
                    const std::vector<ScannerInfo> found = {escl_scanner("id-" + host, host),
                                                            plain_scanner("wia:" + host, "USB", "wia")};
                    store->note_scanners(found);
                    store->set_last_scanner("id-" + host);
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();

    std::set<std::string> expected;
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kHostsPerThread; ++i) expected.insert("10." + std::to_string(t) + ".0." + std::to_string(i));
    const Settings in_memory = store->settings();
    // The list's size equals the set's size, so no host was added twice.
    EXPECT_EQ(in_memory.known_hosts.size(), expected.size());
    EXPECT_EQ(std::set<std::string>(in_memory.known_hosts.begin(), in_memory.known_hosts.end()), expected);

    // Two writes of the file never overlapped; it holds the last change whole,
    // and no temporary file is left.
    EXPECT_EQ(ops.most_under_way.load(), 1);
    // A fresh load must equal memory, so the last save held the final record.
    EXPECT_EQ(load_settings(dir.path())->settings(), in_memory);
    EXPECT_EQ(file_names(dir.path()), std::vector<std::string>{"ayarlar.json"});
}

}  // namespace
}  // namespace kavrin::scanner_settings

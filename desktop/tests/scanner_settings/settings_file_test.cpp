/*
 * Checks the settings record's text form and how the store reads and rewrites the settings file.
 * One table writes records out as indented JSON, with every member present and null for absent
 * ones, and reads each text back to an equal record. Another table writes file contents into a
 * fresh temporary folder and expects load_settings to give either what the file holds or, on any
 * bad member, the defaults for the whole record, without touching the file. The last two tests
 * make one change through the store so the file is rewritten, then check how absent members and
 * backend texts come out.
 */
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scanner_settings/settings.hpp"
#include "scanner_settings/settings_store.hpp"
#include "settings_fixtures.hpp"

namespace kavrin::scanner_settings {
namespace {

namespace fs = std::filesystem;
using test::escl_scanner;
using test::plain_scanner;
using test::read_file;
using test::TempDir;
using test::write_file;

// The text must match exactly: two spaces per level, the members in the order known_hosts,
// last_scanner, default_scanner, then the scanner's members in record order. Reading each text
// back through settings_from_json must give the same record, so writing and reading agree.
TEST(SettingsFile, IsWrittenPrettyWithEveryMemberInRecordOrder) {
    struct Case {
        const char* what;
        Settings settings;
        const char* text;
    };
    // Every member is set, and the scanner's name holds quotes, so the expected text also checks
    // that quotes inside a string are escaped.
    Settings full;
    full.known_hosts = {"192.168.1.20", "tarayici.local"};
    full.last_scanner = "uuid-1";
    full.default_scanner = escl_scanner("uuid-1", "192.168.1.20");
    // Only a default scanner, made by plain_scanner: its expected text shows null for
    // feeder_capacity and serial, an empty root and resolutions list, and port 80.
    Settings wsd;
    wsd.default_scanner = plain_scanner("wsd:urn:uuid:7", "10.0.0.9", "wsd");
    const Case cases[] = {
        {"defaults", Settings{},
         "{\n"
         "  \"known_hosts\": [],\n"
         "  \"last_scanner\": null,\n"
         "  \"default_scanner\": null\n"
         "}"},
        {"full", full,
         "{\n"
         "  \"known_hosts\": [\n"
         "    \"192.168.1.20\",\n"
         "    \"tarayici.local\"\n"
         "  ],\n"
         "  \"last_scanner\": \"uuid-1\",\n"
         "  \"default_scanner\": {\n"
         "    \"id\": \"uuid-1\",\n"
         "    \"name\": \"Ofis Tarayıcısı \\\"A4\\\"\",\n"
         "    \"host\": \"192.168.1.20\",\n"
         "    \"port\": 8080,\n"
         "    \"root\": \"eSCL\",\n"
         "    \"has_adf\": true,\n"
         "    \"duplex\": true,\n"
         "    \"feeder_capacity\": 50,\n"
         "    \"resolutions\": [\n"
         "      150,\n"
         "      300,\n"
         "      600\n"
         "    ],\n"
         "    \"serial\": \"SN-0042\",\n"
         "    \"backend\": \"escl\"\n"
         "  }\n"
         "}"},
        {"absent optionals", wsd,
         "{\n"
         "  \"known_hosts\": [],\n"
         "  \"last_scanner\": null,\n"
         "  \"default_scanner\": {\n"
         "    \"id\": \"wsd:urn:uuid:7\",\n"
         "    \"name\": \"Tarayıcı\",\n"
         "    \"host\": \"10.0.0.9\",\n"
         "    \"port\": 80,\n"
         "    \"root\": \"\",\n"
         "    \"has_adf\": false,\n"
         "    \"duplex\": false,\n"
         "    \"feeder_capacity\": null,\n"
         "    \"resolutions\": [],\n"
         "    \"serial\": null,\n"
         "    \"backend\": \"wsd\"\n"
         "  }\n"
         "}"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(settings_to_pretty_json(c.settings), c.text) << c.what;
        auto back = settings_from_json(c.text);
        // On a failed read, the error's full text is printed beside the case name.
        ASSERT_TRUE(back) << c.what << ": " << back.error().full();
        EXPECT_EQ(*back, c.settings) << c.what;
    }
}

// What the file held, and what the store reads from it.
struct ReadCase {
    const char* what;
    std::optional<std::string> file;  // none: no file
    Settings expected;
};

// The scanner members the read cases treat as enough on their own; feeder_capacity, serial and
// backend are left out so cases can append them after a comma.
const char* const kScannerMembers =
    "\"id\":\"s1\",\"name\":\"Tarayıcı\",\"host\":\"10.0.0.9\",\"port\":80,\"root\":\"\","
    "\"has_adf\":false,\"duplex\":false,\"resolutions\":[]";

// The record expected from a default scanner built on kScannerMembers: backend escl, which the
// case without a backend also expects, and the given serial or none.
Settings with_default(std::optional<std::string> serial = std::nullopt) {
    Settings settings;
    settings.default_scanner = plain_scanner("s1", "10.0.0.9", "escl");
    settings.default_scanner->serial = std::move(serial);
    return settings;
}

// Defaults except for the known hosts and last scanner.
Settings with_hosts(std::vector<std::string> hosts, std::optional<std::string> last = std::nullopt) {
    Settings settings;
    settings.known_hosts = std::move(hosts);
    settings.last_scanner = std::move(last);
    return settings;
}

TEST(SettingsFile, ReadsWhatItCanAndElseTheDefaultsAsAWhole) {
    const std::string scanner = std::string("{") + kScannerMembers + "}";
    // Duplicates differ by member: an unknown member given twice, as "tema" is, is skipped, while
    // a known member given twice rejects the file. Each case from "hosts null" on carries valid
    // members beside the bad one, so getting the defaults shows the whole record is dropped, not
    // just the bad member.
    const ReadCase cases[] = {
        {"no file", std::nullopt, {}},
        {"empty file", "", {}},
        {"empty object", "{}", {}},
        {"only hosts", R"({"known_hosts":["a","b"]})", with_hosts({"a", "b"})},
        {"members in any order, white space around",
         " \n{\"last_scanner\":\"x\",\"known_hosts\":[\"a\"],\"default_scanner\":null}\n\t", with_hosts({"a"}, "x")},
        {"unknown members skipped", R"({"known_hosts":["a"],"tema":"koyu","tema":1})", with_hosts({"a"})},
        {"default scanner without backend or optionals", R"({"default_scanner":)" + scanner + "}", with_default()},
        {"default scanner with null serial",
         std::string(R"({"default_scanner":{)") + kScannerMembers + R"(,"serial":null,"backend":"escl"}})",
         with_default()},
        {"default scanner with serial",
         std::string(R"({"default_scanner":{)") + kScannerMembers + R"(,"serial":"N1"}})", with_default("N1")},
        // Everything below gives the defaults for the whole record.
        {"hosts null", R"({"known_hosts":null,"last_scanner":"x"})", {}},
        {"host not a string", R"({"known_hosts":["a",5],"last_scanner":"x"})", {}},
        {"last scanner a number", R"({"known_hosts":["a"],"last_scanner":5})", {}},
        {"default scanner without resolutions",
         R"({"known_hosts":["a"],"default_scanner":{"id":"s1","name":"n","host":"h","port":80,"root":"",)"
         R"("has_adf":false,"duplex":false}})",
         {}},
        {"default scanner with port 65536",
         R"({"known_hosts":["a"],"default_scanner":{"id":"s1","name":"n","host":"h","port":65536,"root":"",)"
         R"("has_adf":false,"duplex":false,"resolutions":[]}})",
         {}},
        {"default scanner backend null", std::string(R"({"known_hosts":["a"],"default_scanner":{)") +
                                             kScannerMembers + R"(,"backend":null}})",
         {}},
        {"default scanner a string", R"({"known_hosts":["a"],"default_scanner":"s1"})", {}},
        {"member twice", R"({"known_hosts":["a"],"known_hosts":["b"]})", {}},
        {"not an object", R"(["a"])", {}},
        {"null", "null", {}},
        {"syntax error", R"({"known_hosts":["a"],})", {}},
        {"text after the object", R"({"known_hosts":["a"]} {})", {}},
        {"byte order mark", "\xEF\xBB\xBF{\"known_hosts\":[\"a\"]}", {}},
        {"not UTF-8", "{\"known_hosts\":[\"\xC3\x28\"]}", {}},
    };
    for (const ReadCase& c : cases) {
        // A fresh folder per case, so no file from an earlier case is read.
        TempDir dir;
        const fs::path path = dir.path() / "ayarlar.json";
        // With no file text nothing is written, so the "no file" case loads from an empty folder.
        if (c.file) write_file(path, *c.file);
        const auto store = load_settings(dir.path());
        // The store's path is the folder joined with ayarlar.json even when that file does not
        // exist.
        EXPECT_EQ(store->path(), path) << c.what;
        EXPECT_EQ(store->settings(), c.expected) << c.what;
        // Reading never changes the file.
        if (c.file) {
            EXPECT_EQ(read_file(path), *c.file) << c.what;
        } else {
            // Loading alone must not create the file.
            EXPECT_FALSE(fs::exists(path)) << c.what;
        }
    }
}

// The file holds a scanner without feeder_capacity, serial or backend. set_last_scanner makes the
// store save, and the rewritten text must spell those members out: a null capacity and backend
// "escl".
TEST(SettingsFile, AbsentMembersAreWrittenBackInFull) {
    TempDir dir;
    write_file(dir.path() / "ayarlar.json", std::string(R"({"default_scanner":{)") + kScannerMembers + "}}");
    const auto store = load_settings(dir.path());
    store->set_last_scanner("s1");
    const std::string text = read_file(dir.path() / "ayarlar.json");
    EXPECT_NE(text.find("\"feeder_capacity\": null,"), std::string::npos) << text;
    EXPECT_NE(text.find("\"backend\": \"escl\"\n"), std::string::npos) << text;
    auto back = settings_from_json(text);
    ASSERT_TRUE(back);
    // Reading the rewritten text back gives the same scanner as with_default, so filling in the
    // members changed no value.
    EXPECT_EQ(back->default_scanner, with_default().default_scanner);
    EXPECT_EQ(back->last_scanner, "s1");
}

// A backend text that names no protocol is eSCL to the program and stays as it was stored.
TEST(SettingsFile, ABackendTextIsWrittenBackAsItWasStored) {
    // "airscan" and "ESCL" both read as Backend::Escl and "wsd" as Backend::Wsd; after a save each
    // text must appear in the file exactly as it was written.
    for (const std::string& backend : {std::string("airscan"), std::string("ESCL"), std::string("wsd"), std::string("escl")}) {
        SCOPED_TRACE(backend);
        TempDir dir;
        write_file(dir.path() / "ayarlar.json", std::string(R"({"default_scanner":{)") + kScannerMembers +
                                                    R"(,"backend":")" + backend + R"("}})");
        const auto store = load_settings(dir.path());
        ASSERT_TRUE(store->settings().default_scanner);
        EXPECT_EQ(store->settings().default_scanner->backend,
                  backend == "wsd" ? scanner::Backend::Wsd : scanner::Backend::Escl);
        // Called only to make the store save the record.
        store->set_last_scanner("s1");
        const std::string text = read_file(dir.path() / "ayarlar.json");
        EXPECT_NE(text.find("\"backend\": \"" + backend + "\"\n"), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace kavrin::scanner_settings

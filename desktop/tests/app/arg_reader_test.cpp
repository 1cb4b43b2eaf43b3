/*
 * Tests how command arguments are read and how the dispatcher answers when they are wrong.
 * without_position strips a trailing "at line N column M" from parser messages, argument finds a
 * key in a JSON object, and ArgReader reads typed values, keeping only its first failure. The last
 * test runs one table of cases through dispatch against an AppState with an empty form registry
 * and a job store and settings in a temporary folder. Each case either fails in argument reading,
 * where the first bad key and the command are named, or gets past reading and is refused by the
 * command's own state.
 */
#include "app/arg_reader.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/call.hpp"
#include "app/dispatcher.hpp"
#include "test_support.hpp"

namespace kavrin::app {
namespace {

using testing::AnswerBox;
using testing::FakeApp;
using testing::ManualRuntime;

TEST(ArgReader, WithoutPositionRemovesOnlyATrailingPosition) {
    const struct { const char* in; const char* out; } cases[] = {
        {"invalid type: integer `5`, expected a string at line 1 column 9", "invalid type: integer `5`, expected a string"},
        {"missing field `dpi` at line 12 column 140", "missing field `dpi`"},
        {"unknown variant `x at line 1 column 2`, expected one of `a` at line 1 column 30",
         "unknown variant `x at line 1 column 2`, expected one of `a`"},
        {"no position here", "no position here"},
        {"almost at line 1 column", "almost at line 1 column"},
        {"almost at line x column 2", "almost at line x column 2"},
        {"almost at line 1 column 2 more", "almost at line 1 column 2 more"},
    };
    for (const auto& c : cases) EXPECT_EQ(without_position(c.in), c.out) << c.in;
}

TEST(ArgReader, ArgumentTakesTheLastOfARepeatedKeyAndNothingFromANonObject) {
    // The key "id" appears twice, first as 5 and then as "7".
    const json::Value args = testing::parse_or_die(R"({"id":5,"x":1,"id":"7"})");
    ASSERT_NE(argument(args, "id"), nullptr);
    // The last of a repeated key wins, so the lookup sees the string "7", not the integer.
    EXPECT_EQ(argument(args, "id")->text, "7");
    // Key lookup is case-sensitive.
    EXPECT_EQ(argument(args, "ID"), nullptr);
    // Arguments that are not an object, whether an array or null, give no value rather than an
    // error.
    EXPECT_EQ(argument(testing::parse_or_die(R"([{"id":"7"}])"), "id"), nullptr);
    EXPECT_EQ(argument(testing::parse_or_die("null"), "id"), nullptr);
}

TEST(ArgReader, StopsAtTheFirstFailureAndLooksAtNothingAfterIt) {
    const json::Value args = testing::parse_or_die(R"({"a":1,"b":2})");
    // The name given here is the command named in every error message this reader forms.
    ArgReader reader("cmd", args);
    // "a" holds an integer, so reading it as text fails: the reader returns an empty string and
    // keeps the failure.
    EXPECT_EQ(reader.text("a"), "");
    EXPECT_EQ(reader.u64("b"), 0u);  // readable, but after the failure
    ASSERT_FALSE(reader);
    // The message joins the key, the command and the parser's text without its position.
    EXPECT_EQ(reader.error().message(), "invalid args `a` for command `cmd`: invalid type: integer `1`, expected a string");
}

TEST(ArgReader, ReadsEveryKindItsValue) {
    const json::Value args = testing::parse_or_die(
        R"({"t":"ş","o":null,"b":true,"u":4294967295,"i":7,"ts":["a","b"],"us":[0,3],"k":{"x":[1]},)"
        R"("so":["Platen",300,false,true],"sheets":[{"threshold":1.5,"marks_found":3,"fields":[],"millis":2}]})");
    // Every read here succeeds, so the reader is still true at the end.
    ArgReader reader("cmd", args);
    EXPECT_EQ(reader.text("t"), "ş");
    EXPECT_EQ(reader.optional_text("o"), std::nullopt);
    // optional_text gives nullopt for both an explicit null and an absent key.
    EXPECT_EQ(reader.optional_text("absent"), std::nullopt);
    EXPECT_TRUE(reader.boolean("b"));
    // u64 accepts 4294967295, the largest 32-bit unsigned value.
    EXPECT_EQ(reader.u64("u"), 4294967295u);
    EXPECT_EQ(reader.optional_index("i"), 7u);
    EXPECT_EQ(reader.texts("ts"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(reader.u64_list("us"), (std::vector<std::uint64_t>{0, 3}));
    EXPECT_EQ(reader.any("k").kind, json::Kind::Object);
    // any returns an explicit null as a value of kind Null, not as absent.
    EXPECT_EQ(reader.any("o").kind, json::Kind::Null);
    // The scan options may come as an array in the order source, dpi, duplex, color.
    EXPECT_EQ(reader.scan_options("so"), (scanner::ScanOptions{scanner::ScanSource::Platen, 300, false, true}));
    const auto sheets = reader.sheets("sheets");
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0].marks_found, 3u);
    EXPECT_EQ(sheets[0].millis, 2u);
    EXPECT_TRUE(reader) << reader.error().message();
}

// Argument errors as the page receives them, across the argument kinds. All
// are answered by the command (main thread or task) with the same text.
struct ArgCase {
    const char* command;
    const char* args;
    const char* answer;
};

// A scanner for `start_scan`, which the test's state refuses once the
// arguments are read: a session is already running, so no device is reached.
constexpr const char* kScanner =
    R"("scanner":{"id":"s","name":"Tarayıcı","host":"USB","port":0,"root":"","has_adf":true,"duplex":false,"resolutions":[300],"backend":"wia"})";
// Text that start_scan answers when a session is already running; every start_scan case that reads
// all its arguments ends with it.
constexpr const char* kScanRefused = "Zaten süren bir tarama var.";

// rest must be empty or begin with a comma, since it follows the scanner member inside one object:
// with_scanner("") gives an object holding only the scanner.
std::string with_scanner(const std::string& rest) { return std::string("{") + kScanner + rest + "}"; }

TEST(Dispatcher, AnswersArgumentErrorsWithTheExactTexts) {
    // Scan options in their named form, with a leading comma so they can follow the scanner.
    const std::string options = R"(,"options":{"source":"Feeder","dpi":300,"duplex":false,"color":true})";
    // A sheet with every required field, so that reading succeeds and the command fails later on
    // its unknown form.
    const std::string sheet = R"({"threshold":1.0,"marks_found":0,"fields":[],"millis":0})";
    // Meta with all four fields tpl_save reads, so that later cases reach the profile argument.
    const std::string meta = R"({"id":"a","name":"b","publisher":"c","version":1})";
    // Builds a field object whose name, cols and values are fixed, while the caller supplies kind,
    // rect and rows in the middle.
    const auto field = [](const std::string& middle) {
        return R"({"name":"a",)" + middle + R"(,"cols":1,"values":["A"]})";
    };
    // Each case holds the command, its arguments and the expected answer text. Cases that read
    // every argument end with the command's own refusal, because the state has no forms, no
    // matching job and, for a scan, a session already running.
    const std::vector<std::pair<std::string, std::pair<std::string, std::string>>> cases = {
        // text: absent, null, wrong type; arguments that are not an object count as absent
        {"get_key", {"{}", "invalid args `id` for command `get_key`: command get_key missing required key id"}},
        {"get_key", {"[\"1\"]", "invalid args `id` for command `get_key`: command get_key missing required key id"}},
        {"get_key", {"null", "invalid args `id` for command `get_key`: command get_key missing required key id"}},
        {"get_key", {R"({"id":null})", "invalid args `id` for command `get_key`: invalid type: null, expected a string"}},
        {"get_key", {R"({"id":5})", "invalid args `id` for command `get_key`: invalid type: integer `5`, expected a string"}},
        {"get_key", {R"({"id":true})", "invalid args `id` for command `get_key`: invalid type: boolean `true`, expected a string"}},
        // arguments read: the job store itself refuses the id
        {"get_key", {R"({"id":"x","state":5})", "Geçersiz işlem kimliği"}},
        {"get_key", {R"({"id":5,"id":"x"})", "Geçersiz işlem kimliği"}},
        // the first failing argument is named, in table order
        {"login", {"{}", "invalid args `email` for command `login`: command login missing required key email"}},
        {"login", {R"({"email":"a"})", "invalid args `password` for command `login`: command login missing required key password"}},
        {"open_job", {R"({"id":"1","measures":"no"})", "invalid args `measures` for command `open_job`: invalid type: string \"no\", expected a boolean"}},
        {"open_job", {R"({"id":"1","measures":null})", "İşlem bulunamadı"}},
        {"open_job", {R"({"id":"1","measures":false})", "İşlem bulunamadı"}},
        {"get_page", {R"({"id":"1"})", "invalid args `page` for command `get_page`: command get_page missing required key page"}},
        {"get_page", {R"({"id":"1","page":-1})", "invalid args `page` for command `get_page`: invalid value: integer `-1`, expected u64"}},
        {"get_page", {R"({"page":1})", "invalid args `id` for command `get_page`: command get_page missing required key id"}},
        {"get_page", {R"({"id":"1","page":1})", "İşlem bulunamadı"}},
        {"delete_pages", {"{}", "invalid args `id` for command `delete_pages`: command delete_pages missing required key id"}},
        // list of unsigned integers
        {"delete_pages", {R"({"id":"1","pages":3})", "invalid args `pages` for command `delete_pages`: invalid type: integer `3`, expected a sequence"}},
        {"delete_pages", {R"({"id":"1","pages":[1,-2]})", "invalid args `pages` for command `delete_pages`: invalid value: integer `-2`, expected u64"}},
        {"delete_pages", {R"({"id":"1","pages":["a"]})", "invalid args `pages` for command `delete_pages`: invalid type: string \"a\", expected u64"}},
        {"delete_pages", {R"({"id":"1","pages":[]})", "İşlem bulunamadı"}},
        // unsigned integer: fraction, negative, beyond the width, zero
        {"reread_page", {R"({"session":"1","page":2.5,"image":"a","form":"f"})", "invalid args `page` for command `reread_page`: invalid type: floating point `2.5`, expected u64"}},
        {"reread_page", {R"({"session":"1","page":-1,"image":"a","form":"f"})", "invalid args `page` for command `reread_page`: invalid value: integer `-1`, expected u64"}},
        {"reread_page", {R"({"session":"1","page":18446744073709551616,"image":"a","form":"f"})", "invalid args `page` for command `reread_page`: invalid value: integer `18446744073709551616`, expected u64"}},
        {"reread_page", {R"({"session":"1","page":1e2,"image":"a","form":"f"})", "invalid args `page` for command `reread_page`: invalid type: floating point `1e2`, expected u64"}},
        {"reread_page", {R"({"session":"1","page":0,"image":"a","form":"f"})", "Geçersiz dosya yolu."}},
        {"reread_page", {R"({"session":"1","page":0,"image":"a"})", "invalid args `form` for command `reread_page`: command reread_page missing required key form"}},
        // any JSON value: null is a value, absence is not
        {"save_key", {R"({"id":"1","key":null})", "İşlem bulunamadı"}},
        {"save_key", {R"({"id":"1"})", "invalid args `key` for command `save_key`: command save_key missing required key key"}},
        // boolean
        {"list_scanners", {R"({"sweep":"yes"})", "invalid args `sweep` for command `list_scanners`: invalid type: string \"yes\", expected a boolean"}},
        {"list_scanners", {R"({"sweep":null})", "invalid args `sweep` for command `list_scanners`: invalid type: null, expected a boolean"}},
        // list of texts
        {"import_images", {R"({"paths":"a"})", "invalid args `paths` for command `import_images`: invalid type: string \"a\", expected a sequence"}},
        {"import_images", {R"({"paths":["a",1]})", "invalid args `paths` for command `import_images`: invalid type: integer `1`, expected a string"}},
        {"import_images", {R"({"paths":[],"form":null,"append":null,"name":null})", "Dosya seçilmedi."}},
        // optional text: absent and null are the same, a wrong kind is an error
        {"start_scan", {with_scanner(options), kScanRefused}},
        {"start_scan", {with_scanner(options + R"(,"form":null,"append":null,"name":null)"), kScanRefused}},
        {"start_scan", {with_scanner(options + R"(,"form":5)"), "invalid args `form` for command `start_scan`: invalid type: integer `5`, expected a string"}},
        {"start_scan", {with_scanner(options + R"(,"name":[])"), "invalid args `name` for command `start_scan`: invalid type: sequence, expected a string"}},
        // the scan options record, read by the dispatcher itself
        {"start_scan", {with_scanner(R"(,"options":["Feeder",300,false,true])"), kScanRefused}},
        {"start_scan", {with_scanner(R"(,"options":["Feeder",300,false])"), "invalid args `options` for command `start_scan`: invalid length 3, expected struct ScanOptions with 4 elements"}},
        {"start_scan", {with_scanner(R"(,"options":["Feeder",300,false,true,1])"), "invalid args `options` for command `start_scan`: invalid length 5, expected struct ScanOptions with 4 elements"}},
        {"start_scan", {with_scanner(R"(,"options":{"source":"ADF","dpi":300,"duplex":false,"color":true})"), "invalid args `options` for command `start_scan`: unknown variant `ADF`, expected one of `Feeder`, `Platen`"}},
        {"start_scan", {with_scanner(R"(,"options":{"source":"Feeder","duplex":false,"color":true})"), "invalid args `options` for command `start_scan`: missing field `dpi`"}},
        {"start_scan", {with_scanner(R"(,"options":{"source":"Feeder","dpi":1,"dpi":2,"duplex":false,"color":true})"), "invalid args `options` for command `start_scan`: duplicate field `dpi`"}},
        {"start_scan", {with_scanner(R"(,"options":{"source":"Feeder","dpi":-300,"duplex":false,"color":true})"), "invalid args `options` for command `start_scan`: invalid value: integer `-300`, expected u32"}},
        {"start_scan", {with_scanner(R"(,"options":{"source":"Feeder","dpi":300,"duplex":false,"color":true,"extra":1})"), kScanRefused}},
        {"start_scan", {with_scanner(R"(,"options":"Feeder")"), "invalid args `options` for command `start_scan`: invalid type: string \"Feeder\", expected struct ScanOptions"}},
        // optional unsigned index and the sheet records
        {"preview_lines", {R"({"form":"f","sheets":[)" + sheet + R"(],"profile":null})", "Bilinmeyen form: f"}},
        {"preview_lines", {R"({"form":"f","sheets":[)" + sheet + R"(],"profile":-1})", "invalid args `profile` for command `preview_lines`: invalid value: integer `-1`, expected u64"}},
        {"preview_lines", {R"({"form":"f","sheets":[)" + sheet + R"(],"profile":1.5})", "invalid args `profile` for command `preview_lines`: invalid type: floating point `1.5`, expected u64"}},
        {"preview_lines", {R"({"form":"f","sheets":[)" + sheet + R"(],"profile":"0"})", "invalid args `profile` for command `preview_lines`: invalid type: string \"0\", expected u64"}},
        {"preview_lines", {R"({"form":"f","sheets":[{}]})", "invalid args `sheets` for command `preview_lines`: missing field `threshold`"}},
        {"preview_lines", {R"({"form":"f","sheets":[{"threshold":1,"marks_found":-1,"fields":[],"millis":0}]})", "invalid args `sheets` for command `preview_lines`: invalid value: integer `-1`, expected u64"}},
        {"export_txt", {R"({"form":"f","sheets":[],"profile":0})", "invalid args `path` for command `export_txt`: command export_txt missing required key path"}},
        // records whose readers come with their subsystems: presence and shape
        {"set_default_scanner", {R"({"scanner":"x"})", "invalid args `scanner` for command `set_default_scanner`: invalid type: string \"x\", expected struct ScannerInfo"}},
        {"set_default_scanner", {R"({"scanner":null})", "invalid args `scanner` for command `set_default_scanner`: invalid type: null, expected struct ScannerInfo"}},
        {"tpl_save", {"{}", "invalid args `meta` for command `tpl_save`: command tpl_save missing required key meta"}},
        {"tpl_save", {R"({"meta":{},"profile":7,"path":"p"})", "invalid args `meta` for command `tpl_save`: missing field `id`"}},
        {"tpl_save", {R"({"meta":)" + meta + R"(,"profile":7,"path":"p"})", "invalid args `profile` for command `tpl_save`: invalid type: integer `7`, expected struct Profile"}},
        {"tpl_save", {R"({"meta":)" + meta + R"(,"profile":{"name":"p"},"path":"p"})", "invalid args `profile` for command `tpl_save`: missing field `line_width`"}},
        // the template tool's own records, read whole
        {"tpl_save", {R"({"meta":{"id":"a","name":"b","publisher":"c","version":1.5},"profile":{}})", "invalid args `meta` for command `tpl_save`: invalid type: floating point `1.5`, expected u32"}},
        {"tpl_save", {R"({"meta":{"id":"a","name":"b","publisher":"c","version":4294967296},"profile":{}})", "invalid args `meta` for command `tpl_save`: invalid value: integer `4294967296`, expected u32"}},
        {"tpl_install_local", {R"({"meta":{"id":"a","name":"b","version":1},"profile":{}})", "invalid args `meta` for command `tpl_install_local`: missing field `publisher`"}},
        {"tpl_install_local", {R"({"meta":)" + meta + R"(,"profile":{"name":"p","line_width":1,"encoding":"x","crlf":true,"blank":"","multi":"*","columns":[]}})", "invalid args `profile` for command `tpl_install_local`: invalid value: string \"\", expected a character"}},
        {"tpl_build", {R"({"spec":{"id":"x","name":"X"}})", "invalid args `spec` for command `tpl_build`: missing field `fields`"}},
        {"tpl_build", {R"({"spec":{"id":"x","name":"X","fields":[)" + field(R"("kind":"column","rect":[0,0,1,1],"rows":1)") + "]}}", "invalid args `spec` for command `tpl_build`: unknown variant `column`, expected one of `columns`, `choice`, `answers`"}},
        {"tpl_build", {R"({"spec":{"id":"x","name":"X","fields":[)" + field(R"("kind":"choice","rect":[0,0,1],"rows":1)") + "]}}", "invalid args `spec` for command `tpl_build`: invalid length 3, expected an array of length 4"}},
        {"tpl_build", {R"({"spec":{"id":"x","name":"X","fields":[)" + field(R"("kind":"choice","rect":[0,0,1,1,1],"rows":1)") + "]}}", "invalid args `spec` for command `tpl_build`: invalid length 5, expected an array of length 4"}},
        {"tpl_build", {R"({"spec":{"id":"x","name":"X","fields":[)" + field(R"("kind":"choice","rect":[0,0,1,1],"rows":-2)") + "]}}", "invalid args `spec` for command `tpl_build`: invalid value: integer `-2`, expected u64"}},
        {"tpl_build", {R"({"spec":{"id":"x","name":"X","fields":[)" + field(R"("kind":"choice","rect":[0,0,1,1],"rows":1.5)") + "]}}", "invalid args `spec` for command `tpl_build`: invalid type: floating point `1.5`, expected u64"}},
        {"tpl_build", {R"({"spec":{"id":"x","name":"X","fields":[)" + field(R"("kind":"choice","rect":[0,0,1,1],"rows":1)") + "]}}", "Önce boş formu açın ya da taratın."}},
        {"tpl_build", {R"({"spec":{"id":"x","name":"X","fields":[{"name":"a","kind":"choice","rect":[0,0,1,1],"rows":1,"cols":1}]}})", "invalid args `spec` for command `tpl_build`: missing field `values`"}},
        {"send_form_request", {R"({"meta":{"name":"","publisher":"","notes":"","contact":""},"image":null})", "invalid args `image` for command `send_form_request`: invalid type: null, expected a string"}},
    };
    // A refused scan start still remembers its scanner and takes its job: both in a folder of the test's.
    const testing::TempDir folder("arg-reader");
    // The folder is removed when folder goes out of scope at the end of the test, so nothing
    // written here outlives it.
    const std::filesystem::path data = folder.path();
    auto state = std::make_shared<StateSlot>();
    auto app_state = std::make_shared<AppState>();
    // The registry's folder does not exist and it holds no packages, so each form lookup fails
    // with the unknown-form text.
    app_state->forms = std::make_shared<forms::FormRegistry>("/nonexistent/formlar", std::vector<omr::FormPackage>{});
    // The job store starts empty in the temporary folder, so a well-formed id such as "1" is not
    // found.
    app_state->jobs = std::make_shared<jobs::JobStore>(data / "taramalar");
    // Settings come from the temporary folder, where a refused scan start writes its scanner.
    app_state->settings = scanner_settings::load_settings(data);
    state->manage(app_state);
    // The app's folder does not exist, so a command that reaches for it fails instead of touching
    // real files.
    auto app = std::make_shared<FakeApp>("/nonexistent");
    for (const auto& [command, rest] : cases) {
        const auto& [args, expected] = rest;
        // The flag is set only for start_scan cases, so they are refused before any device is
        // reached, while other commands see no session.
        app_state->scanning.store(command == "start_scan");  // a scan start finds a session running
        // A fresh runtime and box for each case keep queued work and answers from leaking into the
        // next case.
        ManualRuntime runtime;
        AnswerBox box;
        ASSERT_TRUE(dispatch(testing::invocation(command, args, app, box), state, runtime)) << command;
        // A command may answer on the main executor, in a task, or in a task that hands work to
        // the blocking pool and then resumes in a task. Draining tasks, then blocking work, then
        // tasks again covers all three paths.
        runtime.run_tasks();
        runtime.run_blocking();
        runtime.run_tasks();
        // Exactly one answer: a command that answered twice, or not at all, fails here.
        ASSERT_EQ(box.count(), 1) << command << " " << args;
        const auto answer = box.wait();
        // Every case in the table is a failure.
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.body, expected) << command << " " << args;
    }
}

}  // namespace
}  // namespace kavrin::app

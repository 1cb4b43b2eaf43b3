// The eSCL job loop end to end against the fake device; waits go through the
// test clock, so they are counted, not waited.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "escl_documents.hpp"
#include "fake_escl_device.hpp"
#include "scanner/escl.hpp"

namespace kavrin::scanner {
namespace {

using std::chrono::milliseconds;
using testing::created_reply;
using testing::FakeClock;
using testing::FakeEsclDevice;
using testing::FakeReply;
using testing::page_reply;
using testing::status_only;
using testing::status_reply;

// The fields run source, resolution, duplex, colour, as the settings test shows: {Feeder, 200,
// true, false} sends Duplex=true with Grayscale8. Both constants ask for 300 dpi in colour without
// duplex and differ only in the source.
constexpr ScanOptions kFeeder{ScanSource::Feeder, 300, false, true};
constexpr ScanOptions kPlaten{ScanSource::Platen, 300, false, true};

// Status replies are built from a state and an optional feeder state. Loaded, empty and jammed
// drive the feeder checks, while no_feeder leaves the feeder state out, so the job loop has to go
// on without it.
FakeReply loaded() { return status_reply("Idle", "ScannerAdfLoaded"); }
FakeReply empty() { return status_reply("Idle", "ScannerAdfEmpty"); }
FakeReply jammed() { return status_reply("Stopped", "ScannerAdfJam"); }
FakeReply no_feeder() { return status_reply("Idle", std::nullopt); }
// The recorded busy document reports Processing and no feeder state, and it is served with the
// same XML reply helper that is used for capabilities.
FakeReply busy() { return testing::capabilities_reply(testing::kStatusBusyNoFeederState); }
// Declares 100 bytes more than the body holds, so the client's read ends short and fails with its
// own error. The scenarios marked "*" rely on that single-link failure.
FakeReply cut_short(FakeReply reply) {
    reply.declared_length = reply.body.size() + 100;
    return reply;
}

// These are the expected request lines. kNext and kDelete hold only for a job at /eSCL/ScanJobs/1,
// which is the Location that Scenario::created gives by default and that the fake answers when no
// creation reply is set.
const std::string kCapabilities = "GET /eSCL/ScannerCapabilities";
const std::string kStatus = "GET /eSCL/ScannerStatus";
const std::string kCreate = "POST /eSCL/ScanJobs";
const std::string kNext = "GET /eSCL/ScanJobs/1/NextDocument";
const std::string kDelete = "DELETE /eSCL/ScanJobs/1";

// The requests of a job after the first, which asks for the capabilities.
std::vector<std::string> job_lines(const FakeEsclDevice& device) {
    auto lines = device.request_lines();
    EXPECT_FALSE(lines.empty());
    if (lines.empty()) return lines;
    EXPECT_EQ(lines.front(), kCapabilities);
    lines.erase(lines.begin());
    return lines;
}

// Turns plain numbers into milliseconds, so that expected waits compare directly with the waits
// the fake clock recorded.
std::vector<milliseconds> ms(std::initializer_list<int> values) {
    std::vector<milliseconds> out;
    for (int v : values) out.emplace_back(v);
    return out;
}

// Example: repeat({kNext, kStatus}, 2) gives Next, Status, Next, Status, and zero times gives an
// empty list.
std::vector<std::string> repeat(std::vector<std::string> lines, int times) {
    std::vector<std::string> out;
    for (int i = 0; i < times; ++i) out.insert(out.end(), lines.begin(), lines.end());
    return out;
}

// Concatenates the parts in the given order, so an expected request sequence can be written as
// fixed runs plus repeated ones.
std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Holds what one run produced: the result (0 pages until escl_scan sets it), each delivered page's
// bytes as text, the page numbers passed to the sink in call order, and every wait asked of the
// clock.
struct Outcome {
    Result<std::uint32_t> result = std::uint32_t{0};
    std::vector<std::string> pages;
    std::vector<std::uint32_t> numbers;
    std::vector<milliseconds> waits;
};

// A fresh FakeClock for each run keeps each outcome's waits separate. The deadline and the sink's
// answer pass through unchanged, so a test can bound the job in clock time or make every page
// delivery fail.
Outcome run(const FakeEsclDevice& device, const ScanOptions& options, const std::atomic<bool>& cancel,
            std::optional<milliseconds> deadline = std::nullopt, Status sink_answer = ok_status()) {
    Outcome outcome;
    FakeClock clock;
    // Records the page before returning sink_answer, so a page whose delivery fails still shows in
    // the outcome.
    const PageSink sink = [&](std::uint32_t number, std::vector<std::uint8_t> bytes) -> Status {
        outcome.numbers.push_back(number);
        outcome.pages.emplace_back(bytes.begin(), bytes.end());
        return sink_answer;
    };
    // The fake clock records each wait the loop asks for instead of sleeping, so the waits are
    // compared as values and the tests run at once.
    outcome.result = escl_scan(device.scanner(), options, cancel, sink, JobControl{clock, deadline, {}});
    outcome.waits = clock.waits;
    return outcome;
}

struct Scenario {
    std::string what;
    ScanOptions options;
    // These replies are served in order to status queries, and the last one is repeated once the
    // list runs out, which is how {busy()} answers six queries.
    std::vector<FakeReply> status;
    // These replies are served in order to NextDocument requests. Beyond them the fake answers
    // with no page, which is why an empty list ends in "pages 0".
    std::vector<FakeReply> pages;
    FakeReply created = created_reply("/eSCL/ScanJobs/1");
    // Expected:
    std::string result;  // "pages N" or the error's message ("*" for the client's own)
    std::vector<std::string> delivered;
    // Lists every wait in order, which pins both how often and how long the loop waits.
    std::vector<milliseconds> waits;
    std::vector<std::string> requests;
};

// Turns a success into "pages N" and a failure into its message, so both compare as one string.
std::string describe(const Result<std::uint32_t>& result) {
    return result ? "pages " + std::to_string(*result) : result.error().message();
}

// The waits follow one pattern: 500 ms before each page request until a page has come and 800 ms
// after it, 700 ms more after each 503, and 1500 ms after a status answer that calls for another
// try. Trace of the 503 run: 500, 503, 700, 500, 503, 700, 500, p1, 800, 503, 700, 800, 404, and
// then an empty feeder ends the job with one page. A request that brings no page (404 or 409) is
// followed by one status query, which decides whether the job ends, fails or tries again.
TEST(EsclScan, JobsFromCreationToTheEndOfThePages) {
    const Scenario scenarios[] = {
        {"three pages, then the feeder is empty", kFeeder, {loaded(), empty()},
         {page_reply("p1"), page_reply("p2"), page_reply("p3"), status_only(404)}, created_reply("/eSCL/ScanJobs/1"),
         "pages 3", {"p1", "p2", "p3"}, ms({500, 800, 800, 800}),
         join({{kStatus, kCreate}, repeat({kNext}, 4), {kStatus}})},
        {"the feeder is empty before the job", kFeeder, {empty()}, {}, created_reply("/eSCL/ScanJobs/1"),
         "Besleyicide (ADF) kağıt yok.", {}, {}, {kStatus}},
        {"an idle device that tells nothing of its feeder decides itself", kFeeder, {no_feeder()}, {},
         created_reply("/eSCL/ScanJobs/1"), "pages 0", {}, ms({500}), {kStatus, kCreate, kNext, kStatus}},
        {"a busy device without a feeder state is waited for", kFeeder, {busy(), busy(), loaded(), empty()},
         {page_reply("p1")}, created_reply("/eSCL/ScanJobs/1"), "pages 1", {"p1"}, ms({1500, 1500, 500, 800}),
         {kStatus, kStatus, kStatus, kCreate, kNext, kNext, kStatus}},
        {"a device busy throughout is busy, not empty", kFeeder, {busy()}, {}, created_reply("/eSCL/ScanJobs/1"),
         "Tarayıcı meşgul. Başka bir tarama sürüyor olabilir.", {}, ms({1500, 1500, 1500, 1500, 1500}),
         repeat({kStatus}, 6)},
        {"the status query before the job fails", kFeeder, {cut_short(loaded())}, {}, created_reply("/eSCL/ScanJobs/1"),
         "*", {}, {}, {kStatus}},
        {"platen: no feeder check, one page", kPlaten, {no_feeder()}, {page_reply("glass"), status_only(409)},
         created_reply("/eSCL/ScanJobs/1"), "pages 1", {"glass"}, ms({500, 800}), {kCreate, kNext, kNext, kStatus}},
        {"platen without paper: the scanner decides, no error", kPlaten, {no_feeder()}, {status_only(409)},
         created_reply("/eSCL/ScanJobs/1"), "pages 0", {}, ms({500}), {kCreate, kNext, kStatus}},
        {"runs of 503 are waited out", kFeeder, {loaded(), empty()},
         {status_only(503), status_only(503), page_reply("p1"), status_only(503), status_only(404)},
         created_reply("/eSCL/ScanJobs/1"), "pages 1", {"p1"}, ms({500, 700, 500, 700, 500, 800, 700, 800}),
         join({{kStatus, kCreate}, repeat({kNext}, 5), {kStatus}})},
        {"a loaded feeder without pages is re-checked exactly five times", kFeeder, {loaded()},
         {page_reply("p1")}, created_reply("/eSCL/ScanJobs/1"), "pages 1", {"p1"},
         ms({500, 800, 1500, 800, 1500, 800, 1500, 800, 1500, 800, 1500, 800}),
         join({{kStatus, kCreate, kNext}, repeat({kNext, kStatus}, 6)})},
        {"a page between re-checks starts the count again", kFeeder, {loaded()},
         {status_only(404), status_only(404), page_reply("p1")}, created_reply("/eSCL/ScanJobs/1"), "pages 1", {"p1"},
         ms({500, 1500, 500, 1500, 500, 800, 1500, 800, 1500, 800, 1500, 800, 1500, 800, 1500, 800}),
         join({{kStatus, kCreate}, repeat({kNext, kStatus}, 2), {kNext}, repeat({kNext, kStatus}, 6)})},
        {"a jam after two pages", kFeeder, {loaded(), jammed()},
         {page_reply("p1"), page_reply("p2"), status_only(409)}, created_reply("/eSCL/ScanJobs/1"),
         "Kağıt sıkıştı (2 sayfa alındı).", {"p1", "p2"}, ms({500, 800, 800}),
         join({{kStatus, kCreate}, repeat({kNext}, 3), {kStatus}})},
        {"an empty feeder after two pages", kFeeder, {loaded(), empty()},
         {page_reply("p1"), page_reply("p2"), status_only(409)}, created_reply("/eSCL/ScanJobs/1"), "pages 2",
         {"p1", "p2"}, ms({500, 800, 800}), join({{kStatus, kCreate}, repeat({kNext}, 3), {kStatus}})},
        {"a failed status query after the pages ends the job normally", kFeeder, {loaded(), cut_short(jammed())},
         {page_reply("p1"), status_only(404)}, created_reply("/eSCL/ScanJobs/1"), "pages 1", {"p1"}, ms({500, 800}),
         join({{kStatus, kCreate}, repeat({kNext}, 2), {kStatus}})},
        {"a page cut short is the client's error", kFeeder, {loaded()},
         {page_reply("p1"), cut_short(page_reply("p2"))}, created_reply("/eSCL/ScanJobs/1"), "*", {"p1"},
         ms({500, 800}), join({{kStatus, kCreate}, repeat({kNext}, 2)})},
        {"an unexpected page status", kFeeder, {loaded()}, {status_only(500)}, created_reply("/eSCL/ScanJobs/1"),
         "Tarayıcı beklenmeyen yanıt verdi (HTTP 500).", {}, ms({500}), {kStatus, kCreate, kNext}},
        {"the scanner is busy with another job", kFeeder, {loaded()}, {}, status_only(503),
         "Tarayıcı meşgul. Başka bir tarama sürüyor olabilir.", {}, {}, {kStatus, kCreate}},
        {"creation refused", kPlaten, {}, {}, status_only(400), "Tarama işi oluşturulamadı (HTTP 400).", {}, {},
         {kCreate}},
        {"created without a Location", kPlaten, {}, {}, status_only(201), "iş adresi (Location) yok", {}, {},
         {kCreate}},
        {"a Location with a control byte", kPlaten, {}, {}, created_reply("/eSCL/ScanJobs/1\x01"),
         "iş adresi (Location) yok", {}, {}, {kCreate}},
        {"a Location that is no path is made one", kPlaten, {no_feeder()}, {page_reply("p1")},
         created_reply("/eSCL/ScanJobs/a b?c"), "pages 1", {"p1"}, ms({500, 800}),
         {kCreate, "GET /eSCL/ScanJobs/a%20b%3Fc/NextDocument", "GET /eSCL/ScanJobs/a%20b%3Fc/NextDocument", kStatus}},
    };
    for (const auto& s : scenarios) {
        SCOPED_TRACE(s.what);
        // Each scenario gets a new device on the same address. The previous device is destroyed at
        // the end of its iteration, so queues and logs start empty.
        FakeEsclDevice device("127.0.0.41");
        // Before a feeder job, one status query decides what happens. An empty feeder fails at
        // once, and a loaded feeder or no feeder state goes on. A Processing answer without feeder
        // state is asked again after 1500 ms, up to five times, and a sixth busy answer fails as
        // busy. Platen jobs skip this query.
        device.set_status(s.status);
        // With a loaded feeder, a request that brings no page is followed by a status query, then
        // 1500 ms, then a new page request after its usual delay. A page resets the count. After
        // the sixth loaded answer, which makes five re-checks, the job ends with what it has and
        // no error.
        device.set_pages(s.pages);
        device.set_job_created(s.created);
        const std::atomic<bool> cancel{false};
        const Outcome outcome = run(device, s.options, cancel);
        // For "*" the failure must be a single link, and its message must not contain "Tarama", so
        // it is not one of the job messages that carry that word.
        if (s.result == "*") {
            ASSERT_FALSE(outcome.result);
            EXPECT_EQ(outcome.result.error().chain().size(), 1u);
            EXPECT_EQ(outcome.result.error().message().find("Tarama"), std::string::npos);
        } else {
            EXPECT_EQ(describe(outcome.result), s.result);
        }
        EXPECT_EQ(outcome.pages, s.delivered);
        std::vector<std::uint32_t> numbers;
        // Pages must reach the sink numbered 1, 2, 3 and so on, in order, with one number per
        // delivered page.
        for (std::uint32_t i = 1; i <= s.delivered.size(); ++i) numbers.push_back(i);
        EXPECT_EQ(outcome.numbers, numbers);
        EXPECT_EQ(outcome.waits, s.waits);
        // The full request sequence is compared as well, so an extra status query or a missing
        // DELETE fails the scenario.
        EXPECT_EQ(job_lines(device), s.requests);
    }
}

// The first case asks for duplex grey from the feeder. The second asks for duplex colour from the
// platen, where no Duplex element of either value may be sent.
TEST(EsclScan, TheJobIsCreatedWithTheScanSettingsOfTheOptions) {
    const struct { ScanOptions options; std::vector<std::string> contains; std::vector<std::string> absent; } cases[] = {
        {{ScanSource::Feeder, 200, true, false}, {"pwg:InputSource=Feeder", "scan:Duplex=true", "scan:ColorMode=Grayscale8",
                                                  "scan:XResolution=200", "pwg:Height=3508"}, {}},
        {{ScanSource::Platen, 600, true, true}, {"pwg:InputSource=Platen", "scan:ColorMode=RGB24", "scan:YResolution=600",
                                                 "pwg:Height=3507"}, {"scan:Duplex=true", "scan:Duplex=false"}},
    };
    for (const auto& c : cases) {
        FakeEsclDevice device("127.0.0.42");
        // A device that offers both options as they stand.
        const std::string caps = "<scan:XResolution>200</scan:XResolution><scan:XResolution>600</scan:XResolution>"
                                 "<scan:ColorMode>RGB24</scan:ColorMode><scan:ColorMode>Grayscale8</scan:ColorMode>";
        // The device's own capabilities list 200 and 600 dpi and both colour modes for platen and
        // feeder, plus duplex caps, so each option is offered as it stands and nothing is
        // substituted.
        device.set_capabilities(testing::capabilities_reply(
            R"(<scan:ScannerCapabilities xmlns:scan="http://schemas.hp.com/imaging/escl/2011/05/03">)"
            "<scan:Platen>" + caps + "</scan:Platen><scan:Adf><scan:AdfSimplexInputCaps>" + caps +
            "</scan:AdfSimplexInputCaps><scan:AdfDuplexInputCaps/></scan:Adf></scan:ScannerCapabilities>"));
        const std::atomic<bool> cancel{false};
        // Loaded then empty lets the feeder job run and then end, while the platen job reads this
        // list only after its page requests.
        device.set_status({loaded(), empty()});
        const Outcome outcome = run(device, c.options, cancel);
        ASSERT_TRUE(outcome.result);
        const auto requests = device.requests();
        // The only POST of a run is the job creation, whose body carries the scan settings.
        const auto post = std::find_if(requests.begin(), requests.end(), [](const auto& r) { return r.method == "POST"; });
        ASSERT_NE(post, requests.end());
        // header returns a pointer that is null when the header is absent, so it is checked before
        // being read.
        ASSERT_NE(post->header("Content-Type"), nullptr);
        EXPECT_EQ(*post->header("Content-Type"), "text/xml");
        // This is the fake's reading of each POST body. One job gives one entry, whose elements
        // are written as prefix:Name=value.
        const auto seen = device.scan_settings();
        ASSERT_EQ(seen.size(), 1u);
        // Requires that the fake found no fault in the body and no text between its elements.
        EXPECT_EQ(seen[0].fault, "");
        EXPECT_FALSE(seen[0].text_between_elements);
        // Each listed element must appear somewhere, and their order is not checked.
        for (const auto& element : c.contains)
            EXPECT_NE(std::find(seen[0].elements.begin(), seen[0].elements.end(), element), seen[0].elements.end()) << element;
        for (const auto& element : c.absent)
            EXPECT_EQ(std::find(seen[0].elements.begin(), seen[0].elements.end(), element), seen[0].elements.end()) << element;
    }
}

// Jobs against devices shaped like real ones: the fake refuses with 409 any
// setting its capabilities do not list.
TEST(EsclScan, EveryJobAsksForWhatTheDeviceOffersAndSaysWhatDiffers) {
    // Each sent resolution is checked as both the X and the Y value, since the fake accepts only
    // the resolutions its capabilities list.
    const struct {
        const char* what;
        std::string capabilities;
        ScanOptions options;
        std::vector<FakeReply> status;
        std::string result;
        std::vector<std::string> sent;  // InputSource, XResolution, ColorMode, DocumentFormat; empty: no job
        std::vector<std::string> notes;
    } cases[] = {
        {"a single resolution", testing::kCapabilitiesSingleResolution, {ScanSource::Feeder, 200, false, false},
         {loaded(), empty()}, "pages 1", {"Feeder", "300", "Grayscale8", "image/jpeg"},
         {"Tarayıcının sunduğu ayarlarla tarandı: 200 dpi yerine 300 dpi."}},
        {"attributes on the entries", testing::kCapabilitiesAttributes, {ScanSource::Platen, 300, false, true},
         {no_feeder()}, "pages 1", {"Platen", "300", "RGB24", "image/jpeg"}, {}},
        {"grey asked of a colour-only device", testing::kCapabilitiesAttributes, {ScanSource::Platen, 200, false, false},
         {no_feeder()}, "pages 1", {"Platen", "300", "RGB24", "image/jpeg"},
         {"Tarayıcının sunduğu ayarlarla tarandı: 200 dpi yerine 300 dpi, gri yerine renkli."}},
        {"the feeder asked of a flatbed", testing::kCapabilitiesAttributes, {ScanSource::Feeder, 300, false, true},
         {no_feeder()}, "pages 1", {"Platen", "300", "RGB24", "image/jpeg"},
         {"Tarayıcının sunduğu ayarlarla tarandı: besleyici (ADF) yerine cam yüzeyi."}},
        {"no platen: its feeder with paper", testing::kCapabilitiesFeederOnly, {ScanSource::Platen, 300, false, true},
         {loaded(), empty()}, "pages 1", {"Feeder", "300", "RGB24", "image/jpeg"}, {}},
        {"no platen, an empty feeder: nothing is asked", testing::kCapabilitiesFeederOnly,
         {ScanSource::Platen, 300, false, true}, {empty()}, "Besleyiciye (ADF) bir sayfa koyun.", {}, {}},
        {"UTF-16 capabilities", testing::capabilities_utf16(), {ScanSource::Feeder, 200, false, false},
         {loaded(), empty()}, "pages 1", {"Feeder", "200", "Grayscale8", "image/jpeg"}, {}},
        {"another port's device, grey only", testing::kCapabilitiesOtherPort, {ScanSource::Feeder, 300, true, true},
         {loaded(), empty()}, "pages 1", {"Feeder", "150", "Grayscale8", "image/jpeg"},
         {"Tarayıcının sunduğu ayarlarla tarandı: 300 dpi yerine 150 dpi, renkli yerine gri."}},
    };
    // In these cases a resolution that is not offered becomes the nearest offered one: 200 between
    // 75 and 300 becomes 300, and 300 between 150 and 600 becomes 150. A missing platen is
    // replaced by the feeder with no note, a missing feeder by the platen with a note, and an
    // unoffered colour mode by the offered one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeEsclDevice device("127.0.0.48");
        // The case's document is served as the device's own capabilities, so the job adapts to it.
        device.set_capabilities(testing::capabilities_reply(c.capabilities));
        device.set_status(c.status);
        device.set_pages({page_reply("p1")});
        FakeClock clock;
        std::vector<std::string> notes;
        // A JobControl with no deadline whose note callback collects every message the job gives
        // about settings it changed.
        JobControl control{clock, std::nullopt, {}};
        control.note = [&notes](std::string note) { notes.push_back(std::move(note)); };
        const std::atomic<bool> cancel{false};
        // The sink accepts every page, and only the settings, the result and the notes are
        // checked.
        const auto result = escl_scan(device.scanner(), c.options, cancel, [](auto, auto) { return ok_status(); }, control);
        EXPECT_EQ(describe(result), c.result);
        // An empty refusal list means every setting sent was one the capabilities list, so the
        // fake never took its 409 path.
        EXPECT_EQ(device.refusals(), std::vector<std::string>{});
        const auto seen = device.scan_settings();
        // A case with no sent values must create no job at all, as with the empty feeder of a
        // feeder-only device.
        ASSERT_EQ(seen.size(), c.sent.empty() ? 0u : 1u);
        if (!c.sent.empty()) {
            for (const std::string& element : {"pwg:InputSource=" + c.sent[0], "scan:XResolution=" + c.sent[1],
                                              "scan:YResolution=" + c.sent[1], "scan:ColorMode=" + c.sent[2],
                                              "pwg:DocumentFormat=" + c.sent[3]})
                EXPECT_NE(std::find(seen[0].elements.begin(), seen[0].elements.end(), element), seen[0].elements.end())
                    << element;
        }
        // Notes must match exactly: one sentence listing every change, or none when nothing
        // changed.
        EXPECT_EQ(notes, c.notes);
    }
}

// Shows that the fake's check would catch an unadjusted job: the settings escl_scan_settings
// builds straight from the options are refused for the reason given.
TEST(EsclScan, TheFakeRefusesWhatItDoesNotOffer) {
    // The program's own settings for the options, sent as they stand, are refused.
    const struct { std::string capabilities; ScanOptions options; std::string refusal; } cases[] = {
        {testing::kCapabilitiesSingleResolution, {ScanSource::Feeder, 200, false, false}, "resolution 200x200"},
        {testing::kCapabilitiesFeederOnly, {ScanSource::Platen, 300, false, true}, "no Platen"},
        {testing::kCapabilitiesAttributes, {ScanSource::Platen, 300, false, false}, "colour mode Grayscale8"},
    };
    for (const auto& c : cases) {
        // check_scan_settings reads the settings body, and refusal_of compares it with the
        // capabilities and returns the reason as text.
        EXPECT_EQ(testing::refusal_of(c.capabilities, testing::check_scan_settings(escl_scan_settings(c.options))),
                  c.refusal);
    }
}

// With the capabilities unavailable, the job takes its choices from the scanner record, so when
// asked for 200 dpi it sends the 300 the record lists. No pages are set, so the loaded-then-empty
// feeder ends the job with none.
TEST(EsclScan, ADeviceThatDoesNotTellWhatItOffersIsAskedAsItsRecordSays) {
    FakeEsclDevice device("127.0.0.49");  // capabilities answered with 404; its record lists 300 dpi
    device.set_status({loaded(), empty()});
    const std::atomic<bool> cancel{false};
    const Outcome outcome = run(device, {ScanSource::Feeder, 200, false, true}, cancel);
    EXPECT_EQ(describe(outcome.result), "pages 0");
    const auto seen = device.scan_settings();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NE(std::find(seen[0].elements.begin(), seen[0].elements.end(), "scan:XResolution=300"), seen[0].elements.end());
}

// A cancel is noticed only between steps. A reply already received is still used and its page
// delivered, then the job is deleted and the result is the cancel message. A cancel set before the
// job still lets the status query and the creation through, and then DELETE follows at once, with
// no page request.
TEST(EsclScan, CancellingDeletesTheJobAfterTheAnswerInHand) {
    std::atomic<bool> cancel{false};
    // Wraps a reply so that serving it sets the cancel flag, which makes the cancel land while
    // that request is in flight.
    const auto cancelling = [&cancel](FakeReply reply) {
        reply.on_request = [&cancel] { cancel.store(true); };
        return reply;
    };
    const struct {
        std::string what;
        bool cancelled_before;
        std::vector<FakeReply> pages;
        std::vector<std::string> delivered;
        std::vector<milliseconds> waits;
        std::vector<std::string> requests;
    } cases[] = {
        {"before the first page request", true, {page_reply("p1")}, {}, {}, {kStatus, kCreate, kDelete}},
        {"while a page is fetched: that page is delivered", false, {page_reply("p1"), cancelling(page_reply("p2")), page_reply("p3")},
         {"p1", "p2"}, ms({500, 800}), {kStatus, kCreate, kNext, kNext, kDelete}},
        {"while the scanner is busy", false, {cancelling(status_only(503)), page_reply("p1")}, {}, ms({500, 700}),
         {kStatus, kCreate, kNext, kDelete}},
        {"during a re-check", false, {cancelling(status_only(404))}, {}, ms({500, 1500}),
         {kStatus, kCreate, kNext, kStatus, kDelete}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The flag is shared and is set by earlier cases' callbacks, so it is reset to each case's
        // starting value.
        cancel.store(c.cancelled_before);
        FakeEsclDevice device("127.0.0.43");
        device.set_status({loaded()});
        device.set_pages(c.pages);
        const Outcome outcome = run(device, kFeeder, cancel);
        EXPECT_EQ(describe(outcome.result), "Tarama iptal edildi.");
        EXPECT_EQ(outcome.pages, c.delivered);
        // The waits stop where the cancel is seen: a 503 still gets its 700 ms and a loaded
        // re-check its 1500 ms, and then DELETE follows with no further wait.
        EXPECT_EQ(outcome.waits, c.waits);
        EXPECT_EQ(job_lines(device), c.requests);
    }
}

TEST(EsclScan, ADeadlineBoundsAJobThatNobodyCanCancel) {
    const struct {
        std::string what;
        std::optional<milliseconds> deadline;
        std::vector<FakeReply> pages;
        FakeReply after;
        std::string result;
        std::size_t waits;
        std::size_t page_requests;
        bool deleted;
    } cases[] = {
        // 500 + 700 per pass: past 10 s after the ninth busy answer.
        {"busy for ever", milliseconds(10000), {}, status_only(503), "Tarama süre sınırını aştı.", 18, 9, true},
        {"a job within its deadline", milliseconds(10000), {page_reply("p1")}, status_only(404), "pages 1", 2, 2, false},
        {"no deadline", std::nullopt, std::vector<FakeReply>(30, status_only(503)), status_only(404), "pages 0", 61, 31, false},
    };
    // The deadline is measured in the fake clock's waits. Eight busy passes total 9600 ms, which
    // is within 10 s. Without a deadline, 30 busy answers and a final 404 take 31 page requests
    // and 31 × 500 + 30 × 700 = 36500 ms in 61 waits, and the job still ends normally.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeEsclDevice device("127.0.0.44");
        // The platen job makes no status query first, so this single reply is used only after its
        // page requests to end the job.
        device.set_status({no_feeder()});
        device.set_pages(c.pages);
        // This reply is served once the page list runs out: 503 for ever, or 404 to end the job.
        device.set_after_pages(c.after);
        const std::atomic<bool> cancel{false};
        const Outcome outcome = run(device, kPlaten, cancel, c.deadline);
        EXPECT_EQ(describe(outcome.result), c.result);
        EXPECT_EQ(outcome.waits.size(), c.waits);
        const auto lines = device.request_lines();
        EXPECT_EQ(static_cast<std::size_t>(std::count(lines.begin(), lines.end(), kNext)), c.page_requests);
        // Only the job stopped by its deadline ends with a DELETE, while a job that finishes
        // normally ends on its status query.
        EXPECT_EQ(lines.back() == kDelete, c.deleted);
    }
}

// A failing sink stops the job at once. The first page is recorded, no further page is asked for
// and no DELETE is sent, and the sink's error comes back unchanged.
TEST(EsclScan, ASinkErrorEndsTheJobWithThatError) {
    FakeEsclDevice device("127.0.0.45");
    device.set_status({loaded()});
    device.set_pages({page_reply("p1"), page_reply("p2")});
    const std::atomic<bool> cancel{false};
    const Outcome outcome = run(device, kFeeder, cancel, std::nullopt, Error("disk full"));
    EXPECT_EQ(describe(outcome.result), "disk full");
    EXPECT_EQ(outcome.pages, std::vector<std::string>{"p1"});
    EXPECT_EQ(job_lines(device), (std::vector<std::string>{kStatus, kCreate, kNext}));
}

// Only the path of the job address from Location is used, and requests go to the scanner's own
// host and port, so the second device must see nothing. An https address is refused by the plain
// http client after the creation.
TEST(EsclScan, AJobAddressNamingAnotherHostStaysOnTheScanner) {
    FakeEsclDevice device("127.0.0.46");
    FakeEsclDevice elsewhere("127.0.0.47");
    const struct { std::string what; std::string location; std::string result; std::string next; } cases[] = {
        {"another host: its path on the scanner", elsewhere.origin() + "/eSCL/ScanJobs/9", "pages 1",
         "GET /eSCL/ScanJobs/9/NextDocument"},
        {"the scanner's own host, absolute", device.origin() + "/eSCL/ScanJobs/8", "pages 1",
         "GET /eSCL/ScanJobs/8/NextDocument"},
        {"https on the scanner's host: refused by the plain http client", "https://" + device.host() + ":" +
         std::to_string(device.port()) + "/eSCL/ScanJobs/7", "*", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        device.set_status({no_feeder()});
        device.set_pages({page_reply("p1")});
        device.set_job_created(created_reply(c.location));
        // Both devices persist across cases, so requests are counted from the log's size before
        // each run.
        const auto before = device.requests().size();
        const std::atomic<bool> cancel{false};
        const Outcome outcome = run(device, kPlaten, cancel);
        if (c.result == "*") {
            ASSERT_FALSE(outcome.result);
            // No status query comes before a platen job, so two requests means nothing after the
            // creation reached the device.
            EXPECT_EQ(device.requests().size(), before + 2);  // the capabilities and the creation only
        } else {
            EXPECT_EQ(describe(outcome.result), c.result);
            // Index before + 2 is the first page request after the capabilities and the creation,
            // and it must carry the Location's path.
            EXPECT_EQ(device.request_lines().at(before + 2), c.next);
        }
    }
    // Checked after all cases, including the one whose Location names this device's origin.
    EXPECT_TRUE(elsewhere.requests().empty());
}

}  // namespace
}  // namespace kavrin::scanner

// The scan worker against the fake eSCL and WS-Scan devices on loopback: the
// pages reach the job through the real page handler, the session ends with
// the client's outcome, and a cancel sends the protocol's own cancel. The
// clients' waits go to a test clock, so they are counted, never waited.
// Last, the start of a scan: what each refusal leaves behind, and what a
// start hands to the worker.

#include "sessions/scan_worker.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <system_error>
#include <map>
#include <variant>

#include "escl_documents.hpp"
#include "fake_escl_device.hpp"
#include "fake_http_server.hpp"
#include "fake_ws_scan_device.hpp"
#include "fake_wia.hpp"
#include "app/commands_sessions.hpp"
#include "common/image_codec.hpp"
#include "common/json.hpp"
#include "jobs/job_files.hpp"
#include "session_fixture.hpp"
#include "scanner_settings/settings_store.hpp"
#include "sessions/finish_session.hpp"
#include "sessions/scan_start.hpp"

namespace kavrin::sessions {
namespace {

namespace fs = std::filesystem;
namespace fake = scanner::testing;
using std::chrono::milliseconds;
using test::SessionFixture;
using app::kScanFinishedEvent;
using app::kScanPageEvent;

// The payload of `scan-finished` for the session's end.
std::string written(const ScanFinished& end) {
    // Builds the text through the app's own writer, so the byte-for-byte comparisons in
    // expect_session follow whatever field order and formatting the app emits, rather than a
    // hand-written JSON copy.
    std::string out;
    app::write_scan_finished(out, end);
    return out;
}

// No proxy of the machine may carry a request to the loopback devices elsewhere.
void forget_proxies() {
    // Both spellings of each variable are cleared because a client may read either one; once all
    // six are gone, requests to the 127.0.0.x fakes go straight to them.
    for (const char* name : {"ALL_PROXY", "all_proxy", "HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy"})
        unsetenv(name);
}

// Copies each byte into one char, so expected page images compare directly with the text that
// test::read_file returns for a stored image.
std::string bytes_text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Small decodable pages without timing marks: each is stored and answered
// with the reason it could not be read, which is all these cases need of the reading.
const std::vector<std::uint8_t> kPage1 = fake::test_jpeg(40, 60, 20);
const std::vector<std::uint8_t> kPage2 = fake::test_jpeg(40, 60, 120);
const std::vector<std::uint8_t> kPage3 = fake::test_jpeg(30, 50, 220);
const std::vector<std::uint8_t> kPage4 = fake::test_jpeg(30, 30, 60);

// The feeder and platen options both ask for 300 dpi and differ in their last flag; the run is
// still expected to be recorded with source "adf" for both.
constexpr scanner::ScanOptions kFeeder{scanner::ScanSource::Feeder, 300, false, true};
constexpr scanner::ScanOptions kPlaten{scanner::ScanSource::Platen, 300, false, false};

// clock.waits records each wait the clients asked for, in order, so a case's expected waits are
// written as plain integers and turned into milliseconds here.
std::vector<milliseconds> ms(std::initializer_list<int> values) {
    std::vector<milliseconds> out;
    for (int v : values) out.emplace_back(v);
    return out;
}

// Concatenates the parts in order; for example join({{kStatus, kCreate}, repeat(kNext, 4),
// {kStatus}}) gives status, create, four NextDocument requests, then status.
std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

std::vector<std::string> repeat(const std::string& line, int times) { return std::vector<std::string>(times, line); }

// How a session ended, as the page heard of it and as the job keeps it.
struct Expected {
    std::vector<std::vector<std::uint8_t>> pages;  // in order of handling
    std::optional<std::string> error;
    // Defaults to empty so cases can brace-initialise only the pages and the error.
    std::vector<std::string> notes = {};
};

// Each test builds sessions by hand as start_scan would, runs scan_worker on the test thread
// against a fake device, and reads the outcome from the fixture's recorded events and job files.
class ScanWorkerTest : public ::testing::Test {
protected:
    // Runs before every test, because every device here listens on loopback.
    void SetUp() override { forget_proxies(); }

    // A session as `start_scan` hands it over: the scanning flag set, the
    // cancel flag clear, pages numbered after `meta`'s.
    ScanSession session_for(const jobs::JobMeta& meta, bool new_job, const scanner::ScannerInfo& scanner,
                            std::optional<std::string> form = std::nullopt) {
        ScanSession session;
        // The session shares the fixture's services, so its events land in fx().app and its pages
        // in fx()'s data folder, where the checks look.
        session.services = fx().services();
        session.job_id = meta.id;
        session.job_folder = fx().job_folder(meta.id);
        session.form = std::move(form);
        session.scanner_name = scanner.name;
        session.source = std::string(kSourceScan);
        // The offset is one less than the next free number: a new job gives next_page_number 1 and
        // offset 0, so pages are 1, 2, …; a job whose highest page is 12 gives offset 12, so the
        // first scanned sheet becomes page 13. value() throws if no number can be given.
        session.page_offset = fx().store().next_page_number(meta).value() - 1;
        session.new_job = new_job;
        // Sets the flag as start_scan leaves it; the checks that scanning is false afterwards then
        // show that the worker itself gave the flag back.
        fx().state_->scanning.store(true);
        // The cancel flag is reached through a pointer and shared with the worker, which is how
        // cancel_at_page can stop a running session.
        fx().state_->cancel->store(false);
        return session;
    }

    // Makes an empty job on disk through the real store, passing nullopt as its argument; value()
    // throws if the store fails.
    jobs::JobMeta new_job() { return fx().store().create_job(std::nullopt).value(); }

    // Sets the cancel flag as the client hands over the page with this
    // index of the session, as a user's cancel between two pages would.
    void cancel_at_page(std::size_t index) {
        // seen starts at 0 and counts each handed-over page. With index 2 the flag is set when the
        // second page arrives, so the worker keeps two pages and then stops, and the eSCL and
        // WS-Scan tables expect a delete or cancel request next. The page number argument is
        // ignored.
        watch_ = [this, index, seen = std::size_t{0}](std::uint32_t) mutable {
            if (++seen == index) fx().state_->cancel->store(true);
        };
    }

    void run(const jobs::JobMeta& meta, bool created, const scanner::ScannerInfo& scanner,
             const scanner::ScanOptions& options) {
        // The fourth argument is left empty here; the WIA fault test passes its fake connection in
        // that place instead.
        scan_worker(session_for(meta, created, scanner), ScanDevice{scanner, options}, clock, {}, watch_);
        // Clears the watch so a cancel set for one table case cannot fire in the next one.
        watch_ = {};
    }

    // The end and the pages of a session that started on a new job.
    void expect_session(const std::string& id, const Expected& expected, const std::string& scanner_name) {
        EXPECT_FALSE(fx().state_->scanning.load());
        // There must be exactly one end event per session, whatever the outcome.
        const std::vector<test::Event> finished = fx().app->events_named(kScanFinishedEvent);
        ASSERT_EQ(finished.size(), 1u);
        ScanFinished end;
        end.session = id;
        end.pages = static_cast<std::uint32_t>(expected.pages.size());
        end.error = expected.error;
        end.notes = expected.notes;
        // The whole payload is compared, so the page count, the error text and the notes must all
        // match.
        EXPECT_EQ(finished[0].payload, written(end));

        const std::vector<test::Event> announced = fx().app->events_named(kScanPageEvent);
        // Every handled page is announced, so the announcement count equals the expected number of
        // kept pages.
        ASSERT_EQ(announced.size(), expected.pages.size());
        // A new job that received no page is expected to be gone from disk, so there is no meta
        // left to load.
        if (expected.pages.empty()) {
            EXPECT_FALSE(fs::exists(fx().job_folder(id))) << "the new job without pages is removed";
            return;
        }
        const jobs::JobMeta job = fx().load(id);
        EXPECT_EQ(job.pages.size(), expected.pages.size());
        for (std::size_t i = 0; i < expected.pages.size(); ++i) {
            // Numbers start at 1 because these sessions start on new jobs with offset 0.
            const std::uint64_t number = i + 1;
            SCOPED_TRACE("page " + std::to_string(number));
            EXPECT_EQ(test::read_file(fx().job_folder(id) / jobs::page_image_name(number)),
                      bytes_text(expected.pages[i]));
            const auto stored =
                jobs::StoredPage::from_json(test::read_file(fx().job_folder(id) / jobs::page_record_name(number)));
            ASSERT_TRUE(stored);
            EXPECT_EQ(stored->result.page, number);
            // The announcement carries the same result that was stored for the page, serialised
            // the same way.
            EXPECT_EQ(announced[i].payload, stored->result.to_json());
        }
        // Exactly one run is recorded per session; its source is "adf" even in the platen cases,
        // and its page count equals the kept pages.
        ASSERT_EQ(job.runs.size(), 1u);
        EXPECT_EQ(job.runs[0].source, "adf");
        EXPECT_EQ(job.runs[0].scanner, scanner_name);
        EXPECT_EQ(job.runs[0].pages, expected.pages.size());
    }

    // A fresh data folder, for each case of a table.
    void start_over() { fixture_ = std::make_unique<SessionFixture>(); }
    SessionFixture& fx() { return *fixture_; }

    std::unique_ptr<SessionFixture> fixture_ = std::make_unique<SessionFixture>();
    // The clock outlives start_over, so table loops clear its waits themselves.
    fake::FakeClock clock;
    DeliveryWatch watch_;
};

// ---- eSCL ----

const std::string kCapabilities = "GET /eSCL/ScannerCapabilities";
const std::string kStatus = "GET /eSCL/ScannerStatus";
// Job paths end in /1 because the created reply below points the job at /eSCL/ScanJobs/1.
const std::string kCreate = "POST /eSCL/ScanJobs";
const std::string kNext = "GET /eSCL/ScanJobs/1/NextDocument";
const std::string kDelete = "DELETE /eSCL/ScanJobs/1";

// The requests of a job after the first, which asks for the capabilities.
std::vector<std::string> job_lines(const fake::FakeEsclDevice& device) {
    // Every eSCL session is expected to begin by asking for the capabilities; that first line is
    // checked and dropped so the tables list only the job's own requests. An empty list means no
    // request was made at all.
    auto lines = device.request_lines();
    if (lines.empty()) return lines;
    EXPECT_EQ(lines.front(), kCapabilities);
    lines.erase(lines.begin());
    return lines;
}

// The status replies are handed out in order, one for each ScannerStatus request of the session.
fake::FakeReply loaded() { return fake::status_reply("Idle", "ScannerAdfLoaded"); }
fake::FakeReply empty() { return fake::status_reply("Idle", "ScannerAdfEmpty"); }
fake::FakeReply jammed() { return fake::status_reply("Stopped", "ScannerAdfJam"); }
fake::FakeReply page(const std::vector<std::uint8_t>& bytes) { return fake::page_reply(bytes_text(bytes)); }
// Declares 100 bytes more than the body holds, so the page ends early; a 500-byte body would be
// announced as 600 bytes, and the client reports a broken transfer.
fake::FakeReply cut_short(fake::FakeReply reply) {
    reply.declared_length = reply.body.size() + 100;
    return reply;
}

// One table row: `status` and `pages` are the device's replies in order for ScannerStatus and
// NextDocument, `created` answers the job's creation, and `requests` and `waits` are what the
// session must produce.
struct EsclCase {
    std::string what;
    scanner::ScanOptions options;
    std::vector<fake::FakeReply> status;
    std::vector<fake::FakeReply> pages;
    fake::FakeReply created;
    std::size_t cancel_at = 0;  // 0: nobody cancels
    // Expected; an error "*" is the HTTP client's own description.
    Expected outcome;
    std::vector<std::string> requests;
    std::vector<milliseconds> waits;
};

std::vector<EsclCase> escl_cases() {
    const fake::FakeReply job = fake::created_reply("/eSCL/ScanJobs/1");
    // Reading the first row: the status reports the feeder as loaded, the job is created, three
    // NextDocument replies carry pages and the fourth is 404, and a final status shows the feeder
    // empty, so the session ends without an error. The platen row asks for no status before
    // creating the job, and the busy row stops after a 503 to the creation, with no wait.
    return {
        {"three pages until the feeder is empty", kFeeder, {loaded(), empty()},
         {page(kPage1), page(kPage2), page(kPage3), fake::status_only(404)}, job, 0,
         {{kPage1, kPage2, kPage3}, std::nullopt}, join({{kStatus, kCreate}, repeat(kNext, 4), {kStatus}}),
         ms({500, 800, 800, 800})},
        {"one page from the glass", kPlaten, {}, {page(kPage4), fake::status_only(409)}, job, 0,
         {{kPage4}, std::nullopt}, {kCreate, kNext, kNext, kStatus}, ms({500, 800})},
        {"the feeder is empty before the job", kFeeder, {empty()}, {}, job, 0,
         {{}, "Besleyicide (ADF) kağıt yok."}, {kStatus}, {}},
        {"a jam after two pages keeps both", kFeeder, {loaded(), jammed()},
         {page(kPage1), page(kPage2), fake::status_only(409)}, job, 0,
         {{kPage1, kPage2}, "Kağıt sıkıştı (2 sayfa alındı)."}, join({{kStatus, kCreate}, repeat(kNext, 3), {kStatus}}),
         ms({500, 800, 800})},
        {"runs of 503 are waited out", kFeeder, {loaded(), empty()},
         {fake::status_only(503), fake::status_only(503), page(kPage1), fake::status_only(503), fake::status_only(404)},
         job, 0, {{kPage1}, std::nullopt}, join({{kStatus, kCreate}, repeat(kNext, 5), {kStatus}}),
         ms({500, 700, 500, 700, 500, 800, 700, 800})},
        {"a cancel after the second page deletes the job on the scanner", kFeeder, {loaded()},
         {page(kPage1), page(kPage2), page(kPage3), page(kPage4)}, job, 2,
         {{kPage1, kPage2}, "Tarama iptal edildi."}, join({{kStatus, kCreate}, repeat(kNext, 2), {kDelete}}),
         ms({500, 800})},
        {"a cancel at the first page", kPlaten, {}, {page(kPage1), page(kPage2)}, job, 1,
         {{kPage1}, "Tarama iptal edildi."}, {kCreate, kNext, kDelete}, ms({500})},
        {"the scanner is busy with another job", kFeeder, {loaded()}, {}, fake::status_only(503), 0,
         {{}, "Tarayıcı meşgul. Başka bir tarama sürüyor olabilir."}, {kStatus, kCreate}, {}},
        {"the connection breaks during the second page", kFeeder, {loaded()},
         {page(kPage1), cut_short(page(kPage2))}, job, 0, {{kPage1}, "*"},
         join({{kStatus, kCreate}, repeat(kNext, 2)}), ms({500, 800})},
    };
}

TEST_F(ScanWorkerTest, EsclJobsFillTheJobUntilTheirEnd) {
    for (const EsclCase& c : escl_cases()) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh data folder and an empty list of waits, so counts and job ids do
        // not mix between cases.
        start_over();
        clock.waits.clear();
        // Each test uses its own loopback address, so a device left listening by another test
        // cannot answer.
        fake::FakeEsclDevice device("127.0.0.61");
        device.set_status(c.status);
        device.set_pages(c.pages);
        device.set_job_created(c.created);
        if (c.cancel_at > 0) cancel_at_page(c.cancel_at);

        const jobs::JobMeta meta = new_job();
        // The session is marked as a new job, so a case that keeps no page expects its folder to
        // be removed.
        run(meta, true, device.scanner(), c.options);

        Expected expected = c.outcome;
        // The expected error is taken from the event itself, after the checks below show it is not
        // null and not one of the worker's own messages.
        if (expected.error == "*") {
            // The client's own text, whatever the HTTP library calls a broken connection.
            const auto finished = fx().app->events_named(kScanFinishedEvent);
            ASSERT_EQ(finished.size(), 1u);
            const std::string error = test::member(finished[0].payload, "error");
            EXPECT_NE(error, "null");
            // "Tarama" begins the worker's own cancel message, so its absence shows that the text
            // came from the HTTP client.
            EXPECT_EQ(error.find("Tarama"), std::string::npos) << error;
            // member returns the JSON-encoded value with its quotes; parsing it gives back the
            // plain text that ScanFinished holds.
            expected.error = json::parse(error)->text;
        }
        expect_session(meta.id, expected, "Fake eSCL");
        EXPECT_EQ(job_lines(device), c.requests);
        EXPECT_EQ(clock.waits, c.waits);
    }
}

// Any backend but exactly "wia" and "wsd" is scanned through eSCL.
TEST_F(ScanWorkerTest, OtherBackendsAreScannedThroughEscl) {
    // Differences in case, a trailing space and an empty name must all fall back to eSCL, not to
    // WIA or WS-Scan.
    for (const char* backend : {"escl", "WSD", "Wia", "wsd ", ""}) {
        SCOPED_TRACE(std::string("backend '") + backend + "'");
        start_over();
        fake::FakeEsclDevice device("127.0.0.62");
        // The status gives no feeder state, and the platen options below mean no status is asked
        // before the job is created.
        device.set_status({fake::status_reply("Idle", std::nullopt)});
        device.set_pages({page(kPage1), fake::status_only(409)});
        scanner::ScannerInfo scanner = device.scanner();
        // The backend is set from text, the same path a request's backend takes, so the fallback
        // under test is backend_from_text together with the worker's choice.
        scanner.backend = scanner::backend_from_text(backend);
        const jobs::JobMeta meta = new_job();
        run(meta, true, scanner, kPlaten);
        expect_session(meta.id, {{kPage1}, std::nullopt}, "Fake eSCL");
        // The expected requests are the same as in the platen row of the eSCL table.
        EXPECT_EQ(job_lines(device), (std::vector<std::string>{kCreate, kNext, kNext, kStatus}));
    }
}

// A device that offers other settings than the user chose is asked for those
// it offers, and the session's end notes it once.
TEST_F(ScanWorkerTest, TheSettingsTheDeviceOffersAreNotedOnce) {
    const struct {
        const char* what;
        std::string capabilities;
        scanner::ScanOptions options;
        std::vector<std::string> notes;
    } cases[] = {
        {"200 dpi asked of a device with 300 alone", fake::kCapabilitiesSingleResolution,
         {scanner::ScanSource::Feeder, 200, false, false},
         {"Tarayıcının sunduğu ayarlarla tarandı: 200 dpi yerine 300 dpi."}},
        {"offered as chosen", fake::kCapabilitiesSingleResolution, {scanner::ScanSource::Feeder, 300, false, true}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        start_over();
        fake::FakeEsclDevice device("127.0.0.63");
        // The capabilities list a single resolution, 300 dpi, so a request for 200 dpi cannot be
        // met as chosen.
        device.set_capabilities(fake::capabilities_reply(c.capabilities));
        device.set_status({loaded(), empty()});
        device.set_pages({page(kPage1), page(kPage2), fake::status_only(404)});
        const jobs::JobMeta meta = new_job();
        run(meta, true, device.scanner(), c.options);
        // The note is expected in the end event once, although two pages were scanned with the
        // changed setting.
        expect_session(meta.id, {{kPage1, kPage2}, std::nullopt, c.notes}, "Fake eSCL");
        // No request was refused by the device, so the worker asked only for settings the device
        // offers.
        EXPECT_TRUE(device.refusals().empty());
    }
}

// A continued job whose highest page is 12 receives the scanned sheets as
// pages 13 and 14, read against the chosen form without a misread.
TEST_F(ScanWorkerTest, AContinuedJobReceivesPagesAfterItsHighestAndReadsThem) {
    const test::Sheet first = test::make_sheet("kavrin-40", 301);
    const test::Sheet second = test::make_sheet("kavrin-40", 302, 300);
    const std::string first_jpeg = test::to_jpeg(first.page.image);
    const std::string second_jpeg = test::to_jpeg(second.page.image);

    // A record for page 12 with an error and no image is stored directly, so the job's highest
    // page is 12 without any run being recorded.
    jobs::JobMeta meta = new_job();
    jobs::PageResult earlier;
    earlier.session = meta.id;
    earlier.page = 12;
    earlier.image = (fx().job_folder(meta.id) / jobs::page_image_name(12)).string();
    earlier.error = "Görüntü açılamadı: yok";
    ASSERT_TRUE(fx().store().store_page(meta.id, jobs::StoredPage{earlier, {}}));
    meta = fx().load(meta.id);

    // Runs once with the form chosen and once with no form; both expect kavrin-40 with confidence,
    // so the automatic run must detect the form itself.
    for (const std::optional<std::string>& form : {std::optional<std::string>("kavrin-40"), std::optional<std::string>()}) {
        SCOPED_TRACE(form.value_or("automatic"));
        // There is no start_over here: the second pass continues the same job, so its offset is 14
        // and its pages become 15 and 16.
        fake::FakeEsclDevice device("127.0.0.63");
        device.set_status({loaded(), empty()});
        device.set_pages({fake::page_reply(first_jpeg), fake::page_reply(second_jpeg), fake::status_only(404)});
        const jobs::JobMeta before = fx().load(meta.id);
        // The offset is worked out the same way session_for does it, so the expected page numbers
        // follow the job as it stands before each pass.
        const std::uint64_t offset = fx().store().next_page_number(before).value() - 1;
        scan_worker(session_for(before, false, device.scanner(), form), ScanDevice{device.scanner(), kFeeder}, clock);

        // Events add up across both passes, so the last end event belongs to the current pass.
        const auto finished = fx().app->events_named(kScanFinishedEvent);
        ASSERT_FALSE(finished.empty());
        EXPECT_EQ(test::member(finished.back().payload, "pages"), "2");
        EXPECT_EQ(test::member(finished.back().payload, "error"), "null");
        const std::pair<std::uint64_t, const test::Sheet*> sheets[] = {{offset + 1, &first}, {offset + 2, &second}};
        for (const auto& [number, sheet] : sheets) {
            SCOPED_TRACE("page " + std::to_string(number));
            const auto stored = jobs::StoredPage::from_json(
                test::read_file(fx().job_folder(meta.id) / jobs::page_record_name(number)));
            ASSERT_TRUE(stored);
            EXPECT_EQ(stored->result.form, "kavrin-40");
            EXPECT_TRUE(stored->result.form_confident);
            ASSERT_TRUE(stored->result.sheet) << stored->result.error.value_or("");
            const kit::ReadCheck check = kit::check_read(sheet->truth, *stored->result.sheet);
            EXPECT_EQ(check.misreads, 0u);
            EXPECT_EQ(check.mismatches, 0u);
        }
    }
    const jobs::JobMeta job = fx().load(meta.id);
    std::vector<std::uint64_t> numbers;
    for (const auto& [number, brief] : job.pages) numbers.push_back(number);
    // The stored page 12, then two pages from each pass.
    EXPECT_EQ(numbers, (std::vector<std::uint64_t>{12, 13, 14, 15, 16}));
    // Only the two scans add runs; storing page 12 added none.
    ASSERT_EQ(job.runs.size(), 2u);
    EXPECT_EQ(job.runs[1].pages, 2u);
}

// A continued job that received no page stays as it was, without a run.
TEST_F(ScanWorkerTest, AContinuedJobWithoutNewPagesStays) {
    jobs::JobMeta meta = new_job();
    fake::FakeEsclDevice device("127.0.0.64");
    device.set_status({empty()});
    // The job is passed as a continued one, so an empty feeder must leave it on disk rather than
    // remove it.
    run(meta, false, device.scanner(), kFeeder);
    // The error member is JSON-encoded, hence the escaped quotes around the message.
    EXPECT_EQ(test::member(fx().app->events_named(kScanFinishedEvent).at(0).payload, "error"),
              "\"Besleyicide (ADF) kağıt yok.\"");
    // No page was received, so no run is added to the job.
    EXPECT_TRUE(fx().load(meta.id).runs.empty());
}

// A page whose image could not be written is announced with its error, not
// counted, and ends the scan with that error; the pages before it stay.
TEST_F(ScanWorkerTest, APageThatCouldNotBeWrittenEndsTheScan) {
    const jobs::JobMeta meta = new_job();
    fake::FakeEsclDevice device("127.0.0.65");
    device.set_pages({page(kPage1), page(kPage2), fake::status_only(409)});
    ScanSession session = session_for(meta, true, device.scanner());
    // A folder where the second page image belongs: the write fails.
    fs::create_directories(fx().job_folder(meta.id) / jobs::page_image_name(2));
    scan_worker(std::move(session), ScanDevice{device.scanner(), kPlaten}, clock);

    const std::string finished = fx().app->events_named(kScanFinishedEvent).at(0).payload;
    EXPECT_EQ(test::member(finished, "pages"), "1");
    EXPECT_TRUE(test::member(finished, "error").starts_with("\"Görüntü kaydedilemedi: ")) << finished;
    const auto announced = fx().app->events_named(kScanPageEvent);
    // The failed page is still announced, with its error, while the end's count and the job leave
    // it out.
    ASSERT_EQ(announced.size(), 2u);
    EXPECT_TRUE(test::member(announced[1].payload, "error").starts_with("\"Görüntü kaydedilemedi: "));
    // No record is kept for the page whose image failed to write.
    EXPECT_FALSE(fs::exists(fx().job_folder(meta.id) / jobs::page_record_name(2)));
    const jobs::JobMeta job = fx().load(meta.id);
    EXPECT_EQ(job.pages.size(), 1u);
    EXPECT_EQ(job.runs.at(0).pages, 1u);
}

// ---- WS-Scan ----

const std::string kConfig = "GetScannerElements/ScannerConfiguration";
const std::string kWsdStatus = "GetScannerElements/ScannerStatus";
const std::string kWsdCreate = "CreateScanJob";
const std::string kRetrieve = "RetrieveImage";
const std::string kCancel = "CancelJob";

// The configuration describes only a platen size and lists no resolutions.
fake::DeviceReply configuration() {
    return fake::soap_ok(
        "<sca:GetScannerElementsResponse><sca:ScannerElements><sca:ElementData Name=\"sca:ScannerConfiguration\" "
        "Valid=\"true\"><sca:ScannerConfiguration><sca:Platen><sca:PlatenMaximumSize><sca:Width>8500</sca:Width>"
        "<sca:Height>11700</sca:Height></sca:PlatenMaximumSize></sca:Platen></sca:ScannerConfiguration>"
        "</sca:ElementData></sca:ScannerElements></sca:GetScannerElementsResponse>");
}

fake::DeviceReply wsd_status(std::string_view state) {
    return fake::soap_ok(
        "<sca:GetScannerElementsResponse><sca:ScannerElements><sca:ElementData Name=\"sca:ScannerStatus\" "
        "Valid=\"true\"><sca:ScannerStatus><sca:ScannerState>" + std::string(state) +
        "</sca:ScannerState></sca:ScannerStatus></sca:ElementData></sca:ScannerElements>"
        "</sca:GetScannerElementsResponse>");
}

// The device answers with a job id of 5 and a token of t5.
fake::DeviceReply job_created() {
    return fake::soap_ok("<sca:CreateScanJobResponse><sca:JobId>5</sca:JobId><sca:JobToken>t5</sca:JobToken>"
                         "<sca:DocumentFinalParameters/></sca:CreateScanJobResponse>");
}

// Prefixes the code with the wscn: namespace in a SOAP fault.
fake::DeviceReply fault(std::string_view code) { return fake::soap_fault_reply("wscn:" + std::string(code), ""); }
fake::DeviceReply cancelled() { return fake::soap_ok("<sca:CancelJobResponse/>"); }

// `script` maps each operation key to its replies, handed out in order; `keys` is the expected
// order of the requests the device received.
struct WsdCase {
    std::string what;
    std::map<std::string, std::vector<fake::DeviceReply>> script;
    std::size_t cancel_at = 0;
    Expected outcome;
    std::vector<std::string> keys;
    std::vector<milliseconds> waits;
};

// Scanning until ClientErrorNoImagesAvailable ends the session without a cancel, but the same
// fault before any page, or a jam, leads to a CancelJob. The busy row refuses the first creation,
// polls the status twice with a 2000 ms wait each time, and then creates the job again.
std::vector<WsdCase> wsd_cases() {
    return {
        {"pages until the device has no more",
         {{kConfig, {configuration()}},
          {kWsdCreate, {job_created()}},
          {kRetrieve, {fake::mtom_reply(kPage1, "b1", true), fake::jpeg_plain_reply(kPage2),
                       fault("ClientErrorNoImagesAvailable")}}},
         0, {{kPage1, kPage2}, std::nullopt}, join({{kConfig, kWsdCreate}, repeat(kRetrieve, 3)}), {}},
        {"the feeder is empty: the job is cancelled",
         {{kConfig, {configuration()}}, {kWsdCreate, {job_created()}},
          {kRetrieve, {fault("ClientErrorNoImagesAvailable")}}, {kCancel, {cancelled()}}},
         0, {{}, "Besleyicide (ADF) kağıt yok."}, {kConfig, kWsdCreate, kRetrieve, kCancel}, {}},
        {"a jam after one page",
         {{kConfig, {configuration()}}, {kWsdCreate, {job_created()}},
          {kRetrieve, {fake::jpeg_plain_reply(kPage3), fault("ServerErrorMediaJam")}}, {kCancel, {cancelled()}}},
         0, {{kPage3}, "Kağıt sıkıştı (1 sayfa alındı)."}, {kConfig, kWsdCreate, kRetrieve, kRetrieve, kCancel}, {}},
        {"a busy device is waited out on the clock",
         {{kConfig, {configuration()}}, {kWsdCreate, {fault("ServerErrorNotAcceptingJobs"), job_created()}},
          {kWsdStatus, {wsd_status("Processing"), wsd_status("Idle")}},
          {kRetrieve, {fake::jpeg_plain_reply(kPage4), fault("ClientErrorNoImagesAvailable")}}},
         0, {{kPage4}, std::nullopt},
         {kConfig, kWsdCreate, kWsdStatus, kWsdStatus, kWsdCreate, kRetrieve, kRetrieve}, ms({2000, 2000})},
        {"a cancel after the second page cancels the job on the device",
         {{kConfig, {configuration()}}, {kWsdCreate, {job_created()}},
          {kRetrieve, {fake::jpeg_plain_reply(kPage1), fake::jpeg_plain_reply(kPage2), fake::jpeg_plain_reply(kPage3)}},
          {kCancel, {cancelled()}}},
         2, {{kPage1, kPage2}, "Tarama iptal edildi."}, {kConfig, kWsdCreate, kRetrieve, kRetrieve, kCancel}, {}},
    };
}

TEST_F(ScanWorkerTest, WsScanJobsFillTheJobUntilTheirEnd) {
    for (const WsdCase& c : wsd_cases()) {
        SCOPED_TRACE(c.what);
        start_over();
        clock.waits.clear();
        fake::FakeWsScanDevice device("127.0.0.66");
        // The fake must be bound to its address before it is scripted, or every case would fail
        // for an unrelated reason.
        ASSERT_TRUE(device.listening());
        for (const auto& [key, replies] : c.script) device.script(key, replies);
        if (c.cancel_at > 0) cancel_at_page(c.cancel_at);

        const jobs::JobMeta meta = new_job();
        run(meta, true, device.scanner(), kFeeder);

        expect_session(meta.id, c.outcome, "Fake WS-Scan");
        EXPECT_EQ(device.keys(), c.keys);
        EXPECT_EQ(clock.waits, c.waits);
        // The fake records no problem with any request the worker sent.
        EXPECT_EQ(device.problems(), std::vector<std::string>{});
    }
}

// ---- WIA ----

// SANE's virtual test device: ten A4 pages from its feeder, then empty. The
// process's SANE reads the test folder whose dll.conf names only that
// backend; it is set before this process first reaches SANE.
class WiaScanWorkerTest : public ScanWorkerTest {
protected:
    // The environment is set after the base SetUp and before the test first reaches SANE.
    void SetUp() override {
        ScanWorkerTest::SetUp();
        ::setenv("SANE_CONFIG_DIR", KAVRIN_SANE_CONFIG, 1);
    }

    // The session's end as announced, and every stored page decodes at the test device's A4 size.
    void expect_wia_session(const std::string& id, std::uint32_t pages, const std::optional<std::string>& error) {
        EXPECT_FALSE(fx().state_->scanning.load());
        const std::vector<test::Event> finished = fx().app->events_named(kScanFinishedEvent);
        ASSERT_EQ(finished.size(), 1u);
        ScanFinished end;
        end.session = id;
        end.pages = pages;
        end.error = error;
        EXPECT_EQ(finished[0].payload, written(end));
        EXPECT_EQ(fx().app->events_named(kScanPageEvent).size(), pages);
        const jobs::JobMeta job = fx().load(id);
        EXPECT_EQ(job.pages.size(), pages);
        // Pages are numbered from 1 because the session started on a new job.
        for (std::uint64_t number = 1; number <= pages; ++number) {
            const std::string bytes = test::read_file(fx().job_folder(id) / jobs::page_image_name(number));
            auto image = decode_image(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
            ASSERT_TRUE(image) << number;
            // 826 by 1169 pixels is the A4 size expected of the test device at kWiaFeeder's 100
            // dpi.
            EXPECT_EQ(image->width, 826u);
            EXPECT_EQ(image->height, 1169u);
        }
    }
};

// Asks for 100 dpi, the resolution the size check in expect_wia_session is based on.
constexpr scanner::ScanOptions kWiaFeeder{scanner::ScanSource::Feeder, 100, false, true};

TEST_F(WiaScanWorkerTest, ScansTheWholeFeederIntoTheJob) {
    const jobs::JobMeta meta = new_job();
    run(meta, true, scanner::wia::testing::sane_test_device(), kWiaFeeder);
    // The test device's feeder holds ten pages, and the session ends with no error after the last
    // one.
    expect_wia_session(meta.id, 10, std::nullopt);
}

TEST_F(WiaScanWorkerTest, ACancelDuringTheTransferKeepsThePagesBeforeIt) {
    const jobs::JobMeta meta = new_job();
    // The cancel flag is set when the third page is handed over, so three pages are kept.
    cancel_at_page(3);
    run(meta, true, scanner::wia::testing::sane_test_device(), kWiaFeeder);
    expect_wia_session(meta.id, 3, "Tarama iptal edildi.");
}

// A device fault in the middle of the stack: the pages before it stay in the
// job and the session ends with the fault, never as a complete stack.
TEST_F(ScanWorkerTest, AWiaDeviceFaultAfterTwoPagesKeepsThemAndEndsWithTheFault) {
    scanner::wia::testing::FakeWia wia;
    scanner::wia::testing::FakeWiaDevice device;
    // Two BMP pages are given, followed by a communication error instead of an empty feeder.
    device.pages = {scanner::wia::testing::bmp_page(40, 60, 30), scanner::wia::testing::bmp_page(40, 60, 220)};
    device.end = {scanner::wia::WIA_ERROR_DEVICE_COMMUNICATION};
    wia.devices = {device};
    std::vector<std::vector<std::uint8_t>> jpegs;
    for (const auto& bmp : device.pages) {
        // The expected bytes come from decoding each BMP and encoding it as JPEG at quality 90, so
        // the comparison holds only if the worker stores pages encoded in the same way.
        const std::string jpeg = encode_jpeg(decode_image(bmp).value().view(), 90).value();
        jpegs.emplace_back(jpeg.begin(), jpeg.end());
    }
    // A test device description pointed at "fake:0", which is opened through the fake connection
    // passed to scan_worker.
    scanner::ScannerInfo scanner = scanner::wia::testing::sane_test_device("fake:0");
    const jobs::JobMeta meta = new_job();
    scan_worker(session_for(meta, true, scanner), ScanDevice{scanner, kFeeder}, clock, wia.connect());
    // The message counts the two kept pages and carries the device's error code.
    expect_session(meta.id,
                   {jpegs, "Tarama yarıda kesildi (2 sayfa alındı): Aygıtla iletişim kurulamadı. (0x8021000a)"},
                   scanner.name);
}

TEST_F(WiaScanWorkerTest, ADeviceThatCannotBeOpenedEndsTheSessionWithItsMessage) {
    scanner::ScannerInfo scanner = scanner::wia::testing::sane_test_device();
    // The id and root name a device the test backend does not have, so opening it fails before any
    // page and the new job is removed.
    scanner.id = "wia:yok:0";
    scanner.root = "yok:0";
    const jobs::JobMeta meta = new_job();
    run(meta, true, scanner, kWiaFeeder);
    expect_session(meta.id,
                   {{},
                    "Tarayıcı açılamadı (Aygıt bulunamadı.). Cihaz açık ve kablosu bağlı olmalı; "
                    "\"scanimage -L\" onu listelemeli."},
                   scanner.name);
}

// ---- Starting a scan ----

// The starts that are refused, and what each leaves behind.
struct RefusedStart {
    std::string what;
    std::string backend = "escl";
    std::optional<std::string> form;
    std::optional<std::string> append;
    bool already_scanning = false;
    bool launch_fails = false;
    // Expected:
    std::string reply;  // the refusal, or its beginning when it ends in "…"
    bool remembered = true;   // the scanner is the last one used
    // Job folders left afterwards; a refused start is expected to leave none here.
    std::size_t jobs = 1;     // job folders left
    // Only the case that finds a session already running expects the flag to stay set, because it
    // belongs to that first session.
    bool scanning_after = false;
};

TEST_F(ScanWorkerTest, StartsThatAreRefused) {
    // Every case expects the scanner to be remembered as the last one used, and ayarlar.json to be
    // written, even though each start is refused.
    const RefusedStart cases[] = {
        {"a job to continue that does not exist", "escl", {}, "123", false, false, "İşlem bulunamadı", true, 0},
        {"an invalid job id to continue", "wsd", {}, "../x", false, false, "Geçersiz işlem kimliği", true, 0},
        {"a form that is not installed leaves no job", "escl", "yok-form", {}, false, false,
         "Bilinmeyen form: yok-form", true, 0},
        {"a second session leaves the flag to the first", "escl", {}, {}, true, false, std::string(kAlreadyScanning),
         true, 0, true},
        {"no thread for the session clears the flag and removes the job", "escl", {}, {}, false, true,
         std::string(kSessionNotStarted) + "…", true, 0},
    };
    for (const RefusedStart& c : cases) {
        SCOPED_TRACE(c.what);
        start_over();
        // Settings are loaded from the fresh data folder, so the last scanner can only come from
        // this start.
        fx().state_->settings = scanner_settings::load_settings(fx().data());
        fx().state_->scanning.store(c.already_scanning);
        ScanRequest request;
        request.scanner.id = "tarayici-1";
        request.scanner.name = "Tarayıcı";
        request.scanner.host = "127.0.0.67";
        request.scanner.backend = scanner::backend_from_text(c.backend);
        request.options = kFeeder;
        request.form = c.form;
        request.append = c.append;
        bool launched = false;
        // Throwing resource_unavailable_try_again copies what std::thread throws when it cannot
        // start a thread, so the launch-failure row sees the same error a real failure would give.
        const SessionLauncher launch = [&](std::function<void()>) {
            if (c.launch_fails) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            launched = true;
        };

        // The launcher is the only way the session's body could run, so a refused start must
        // return an error without calling it.
        const Result<jobs::JobSummary> reply = start_scan(fx().services(), *fx().state_->settings, request, launch);
        ASSERT_FALSE(reply);
        if (c.reply.ends_with("…")) {
            // "…" takes three bytes in UTF-8, so dropping the last three bytes leaves the prefix
            // to match.
            EXPECT_TRUE(reply.error().message().starts_with(c.reply.substr(0, c.reply.size() - 3)))
                << reply.error().message();
        } else {
            EXPECT_EQ(reply.error().message(), c.reply);
        }
        EXPECT_FALSE(launched);
        EXPECT_EQ(fx().state_->settings->settings().last_scanner,
                  c.remembered ? std::optional<std::string>("tarayici-1") : std::nullopt);
        EXPECT_EQ(fs::exists(fx().data() / "ayarlar.json"), c.remembered);
        const std::vector<std::string> ids = fx().job_ids();
        ASSERT_EQ(ids.size(), c.jobs);
        // Any job folder that is left holds no pages.
        for (const std::string& id : ids) EXPECT_TRUE(fx().load(id).pages.empty());
        EXPECT_EQ(fx().state_->scanning.load(), c.scanning_after);
        // A refused start announces nothing; the error comes back only as the reply.
        EXPECT_TRUE(fx().app->events().empty());
    }
}

// A start hands the worker the scanner, its options and the form, clears a
// cancel left from before, and replies the job as it was before any page.
TEST_F(ScanWorkerTest, AStartRunsTheScanOfTheChosenScanner) {
    fx().state_->settings = scanner_settings::load_settings(fx().data());
    // A cancel left set from before; the start must clear it, or the new session would stop at
    // once.
    fx().state_->cancel->store(true);
    const test::Sheet sheet = test::make_sheet("kavrin-20", 311);
    fake::FakeWsScanDevice device("127.0.0.68");
    ASSERT_TRUE(device.listening());
    device.script(kConfig, {configuration()});
    device.script(kWsdCreate, {job_created()});
    const std::string jpeg = test::to_jpeg(sheet.page.image);
    device.script(kRetrieve, {fake::jpeg_plain_reply(std::vector<std::uint8_t>(jpeg.begin(), jpeg.end())),
                              fault("ClientErrorNoImagesAvailable")});

    ScanRequest request;
    request.scanner = device.scanner();
    // The configuration lists no resolutions, so the request supplies 200 and 300 for the chosen
    // 200 dpi.
    request.scanner.resolutions = {200, 300};  // its configuration lists none
    request.options = {scanner::ScanSource::Platen, 200, false, true};
    request.form = "kavrin-20";
    request.name = "Deneme";
    std::function<void()> session;
    const Result<jobs::JobSummary> reply =
        start_scan(fx().services(), *fx().state_->settings, request, [&](std::function<void()> body) { session = std::move(body); });
    ASSERT_TRUE(reply) << reply.error().message();
    EXPECT_TRUE(fx().state_->scanning.load());
    EXPECT_FALSE(fx().state_->cancel->load());
    const std::string id = reply->id;
    EXPECT_EQ(reply->name, "Deneme");
    EXPECT_EQ(reply->pages, 0u);
    EXPECT_EQ(reply->runs, 0u);
    EXPECT_EQ(fx().state_->settings->settings().last_scanner, request.scanner.id);
    // Nothing has reached the device yet, so the start itself made no request to it.
    EXPECT_TRUE(device.keys().empty()) << "the device is reached on the session's thread only";

    ASSERT_TRUE(session);
    // Runs the session on the test thread, after which it must have given the scanning flag back.
    session();
    EXPECT_FALSE(fx().state_->scanning.load());
    const jobs::JobMeta job = fx().load(id);
    ASSERT_EQ(job.runs.size(), 1u);
    EXPECT_EQ(job.runs[0].scanner, "Fake WS-Scan");
    // The run's source is recorded as "adf" although the options asked for the platen, as in the
    // table cases.
    EXPECT_EQ(job.runs[0].source, "adf");
    const auto stored = jobs::StoredPage::from_json(test::read_file(fx().job_folder(id) / jobs::page_record_name(1)));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->result.form, "kavrin-20");
    ASSERT_TRUE(stored->result.sheet) << stored->result.error.value_or("");
    EXPECT_EQ(kit::check_read(sheet.truth, *stored->result.sheet).misreads, 0u);
    // The ticket carries the options.
    const auto requests = device.requests();
    // The options are checked in the body of the CreateScanJob request.
    const auto create = std::find_if(requests.begin(), requests.end(), [](const auto& r) { return r.key == kWsdCreate; });
    ASSERT_NE(create, requests.end());
    EXPECT_EQ(fake::xpath_text(create->body, "//sca:InputSource"), std::optional<std::string>("Platen"));
    // The ticket asks for 200 dpi, the chosen resolution, because the request's own list offers
    // it.
    EXPECT_EQ(fake::xpath_text(create->body, "//sca:MediaFront/sca:Resolution/sca:Width"), std::optional<std::string>("200"));
    EXPECT_EQ(device.problems(), std::vector<std::string>{});
}

}  // namespace
}  // namespace kavrin::sessions

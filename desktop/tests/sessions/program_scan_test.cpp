// Scan sessions through the real program: `kavrin --headless` on a data
// folder of the test's, called over its page socket like the page calls it,
// scanning from fake eSCL and WS-Scan devices on loopback that deliver
// synthetic sheets. The stored pages are read against the sheets' truth; a
// cancel in the middle reaches the device as its protocol's cancel.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "app/commands_scanner.hpp"
#include "common/json.hpp"
#include "common/json_write.hpp"
#include "escl_documents.hpp"
#include "fake_escl_device.hpp"
#include "fake_ws_scan_device.hpp"
#include "fake_wia.hpp"
#include "jobs/job_files.hpp"
#include "jobs/job_meta.hpp"
#include "jobs/page_record.hpp"
#include "program_job_test.hpp"
#include "sheet_files.hpp"
#include "sessions/scan_worker.hpp"

namespace kavrin::sessions {
namespace {

namespace fs = std::filesystem;
namespace fake = scanner::testing;
using kavrin::test::json_string;
using kavrin::test::member_of;
using kavrin::test::RunningProgram;
using kavrin::test::unquoted;

// Sheets are drawn at this resolution and scanned with it.
constexpr int kDpi = 200;
// Shared by every start in this file: feeder source, single-sided, colour, at the same 200 dpi as
// kDpi, so change the two together. expect_scanned checks that the run's source comes out as
// "adf". The eSCL test checks that the settings become InputSource=Feeder, XResolution=200 and
// ColorMode=RGB24.
const std::string kFeederOptions = R"({"source":"Feeder","dpi":200,"duplex":false,"color":true})";

// Copies each char of the text into one byte, because the WS-Scan fake's image replies take a byte
// vector rather than a string.
std::vector<std::uint8_t> as_bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Scripted answer to the ScannerConfiguration query: a configuration that has a platen and its
// maximum size, wrapped by soap_ok as a SOAP success.
fake::DeviceReply ws_configuration() {
    return fake::soap_ok(
        "<sca:GetScannerElementsResponse><sca:ScannerElements><sca:ElementData Name=\"sca:ScannerConfiguration\" "
        "Valid=\"true\"><sca:ScannerConfiguration><sca:Platen><sca:PlatenMaximumSize><sca:Width>8500</sca:Width>"
        "<sca:Height>11700</sca:Height></sca:PlatenMaximumSize></sca:Platen></sca:ScannerConfiguration>"
        "</sca:ElementData></sca:ScannerElements></sca:GetScannerElementsResponse>");
}

// Scripted CreateScanJob answer that gives the program job id 9, token t9 and empty final
// parameters.
fake::DeviceReply ws_job_created() {
    return fake::soap_ok("<sca:CreateScanJobResponse><sca:JobId>9</sca:JobId><sca:JobToken>t9</sca:JobToken>"
                         "<sca:DocumentFinalParameters/></sca:CreateScanJobResponse>");
}

// The fault that ends a feed. Placed after the last image of a RetrieveImage script, it finishes
// the session's page count at that point.
fake::DeviceReply ws_no_more_images() {
    return fake::soap_fault_reply("wscn:ClientErrorNoImagesAvailable", "");
}

// The fake's own record, under an id and resolutions of this test's.
scanner::ScannerInfo ws_scanner(const fake::FakeWsScanDevice& device) {
    scanner::ScannerInfo info = device.scanner();
    info.id = "wsd:urn:uuid:program-test";
    info.resolutions = {200, 300};
    return info;
}

// Adds scan helpers to ProgramJobTest. start sends start_scan and returns the raw reply. start_job
// also expects a fresh job. last_scanner reads the settings file. expect_scanned checks a finished
// first scan of a job end to end.
class ProgramScan : public kavrin::test::ProgramJobTest {
protected:
    void SetUp() override {
        // The program inherits this environment: no proxy may carry its
        // requests to the loopback devices elsewhere.
        for (const char* name : {"ALL_PROXY", "all_proxy", "HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy"})
            unsetenv(name);
    }

    // extra is spliced inside the outer object, so it must begin with a comma. For example,
    // R"(,"name":"Tarama Deneme")" yields {"scanner":…,"options":{…},"name":"Tarama Deneme"}. The
    // reply is returned unchecked so that refusal tests can inspect it.
    kavrin::test::CallReply start(RunningProgram& program, const scanner::ScannerInfo& scanner,
                          const std::string& extra = "") {
        return program.call("start_scan", R"({"scanner":)" + app::scanner_json(scanner) +
                                              R"(,"options":)" + kFeederOptions + extra + "}");
    }

    // Starts a scan and gives the new job's id.
    std::string start_job(RunningProgram& program, const scanner::ScannerInfo& scanner,
                          const std::string& extra = "") {
        // Uses EXPECT rather than ASSERT because gtest's ASSERT macros cannot be used in a
        // function that returns a value. A failed start still falls through to reading an id.
        const kavrin::test::CallReply reply = start(program, scanner, extra);
        EXPECT_TRUE(reply.ok) << reply.value;
        // A new job starts with zero pages and zero runs. A start that appends to a job reports
        // that job's existing count instead, as the WS test's "2" shows.
        EXPECT_EQ(member_of(reply.value, "pages"), "0");
        EXPECT_EQ(member_of(reply.value, "runs"), "0");
        return unquoted(member_of(reply.value, "id"));
    }

    // Returns the member as raw JSON text, quotes included, so callers compare against values such
    // as "\"fake-escl\"".
    std::string last_scanner() const { return member_of(test::read_file(data() / "ayarlar.json"), "last_scanner"); }

    // The session's end, its pages announced as stored and read against the
    // sheets without a misread, and the run it entered.
    void expect_scanned(const RunningProgram& program, const std::string& id, const std::string& finished,
                        const std::vector<const test::Sheet*>& sheets, const std::string& scanner_name) const {
        // The whole event text is compared, so member order and the empty notes and warnings lists
        // are checked too. For example, two sheets must give
        // {"session":"<id>","pages":2,"error":null,"notes":[],"warnings":[]}.
        EXPECT_EQ(finished, R"({"session":)" + json_string(id) + R"(,"pages":)" + std::to_string(sheets.size()) +
                                R"(,"error":null,"notes":[],"warnings":[]})");
        // The announced page events come in order. Their count must match before they are indexed
        // below.
        const std::vector<std::string> announced = scan_pages(program);
        ASSERT_EQ(announced.size(), sheets.size());
        // Pages are numbered from 1 while sheets and announcements are indexed from 0, hence page
        // - 1.
        for (std::uint64_t page = 1; page <= sheets.size(); ++page) {
            SCOPED_TRACE("page " + std::to_string(page));
            const jobs::StoredPage stored = record(id, page);
            EXPECT_EQ(announced[page - 1], stored.result.to_json());
            EXPECT_EQ(stored.result.image, (job_folder(id) / jobs::page_image_name(page)).string());
            const test::Sheet& sheet = *sheets[page - 1];
            EXPECT_EQ(stored.result.form, sheet.form_id);
            EXPECT_TRUE(stored.result.form_confident);
            // Stops this page's checks when no sheet was read, because check_read dereferences it.
            // The reading's error is printed instead.
            ASSERT_TRUE(stored.result.sheet) << stored.result.error.value_or("");
            const kit::ReadCheck check = kit::check_read(sheet.truth, *stored.result.sheet);
            EXPECT_EQ(check.misreads, 0u);
            EXPECT_EQ(check.mismatches, 0u);
            // Only the review image's existence is checked here, not that it decodes.
            ASSERT_TRUE(stored.result.control);
            EXPECT_TRUE(fs::exists(*stored.result.control));
        }
        // Exactly one run is expected, so call this only after the first scan of a job. The
        // continue test checks its second run separately.
        const jobs::JobMeta job = meta(id);
        EXPECT_EQ(job.pages.size(), sheets.size());
        ASSERT_EQ(job.runs.size(), 1u);
        EXPECT_EQ(job.runs[0].source, "adf");
        EXPECT_EQ(job.runs[0].scanner, scanner_name);
        EXPECT_EQ(job.runs[0].pages, sheets.size());
    }
};

// Three sheets of different forms, one fed upside down, from an eSCL feeder.
TEST_F(ProgramScan, ScansAnEsclFeederIntoANewJob) {
    const test::Sheet first = test::make_sheet("kavrin-40", 401, kDpi);
    // The trailing true feeds this sheet upside down. It must still read against its truth without
    // a misread.
    const test::Sheet second = test::make_sheet("optik-129", 402, kDpi, true);
    const test::Sheet third = test::make_sheet("ynt-lgs-01", 403, kDpi);
    const std::string first_jpeg = test::to_jpeg(first.page.image);
    fake::FakeEsclDevice device("127.0.0.71");
    device.set_capabilities(fake::capabilities_reply(fake::kCapabilitiesFeederOnly));  // 200 dpi among others
    device.set_status({fake::status_reply("Idle", "ScannerAdfLoaded"), fake::status_reply("Idle", "ScannerAdfEmpty")});
    // Three pages, then a bare 404 for the next document. The feed ends there, so the finished
    // event must report 3 pages.
    device.set_pages({fake::page_reply(first_jpeg), fake::page_reply(test::to_jpeg(second.page.image)),
                      fake::page_reply(test::to_jpeg(third.page.image)), fake::status_only(404)});

    RunningProgram program(home(), data());
    ASSERT_TRUE(program.started());
    const std::string id = start_job(program, device.scanner(), R"(,"name":"Tarama Deneme")");
    const std::optional<std::string> finished = program.wait_event("scan-finished");
    ASSERT_TRUE(finished);

    // "Fake eSCL" is the name in the fake's scanner record, and the run stores it as its scanner.
    expect_scanned(program, id, *finished, {&first, &second, &third}, "Fake eSCL");
    EXPECT_EQ(meta(id).name, "Tarama Deneme");
    // Only the first page is compared byte for byte. The upside-down second page is not compared.
    EXPECT_EQ(test::read_file(job_folder(id) / "sayfa-001.jpg"), first_jpeg);
    // The started scanner's id is saved in the settings file.
    EXPECT_EQ(last_scanner(), "\"fake-escl\"");

    // The first three requests, in order: capabilities, then status, then creating the scan job.
    const std::vector<std::string> lines = device.request_lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "GET /eSCL/ScannerCapabilities");
    EXPECT_EQ(lines[1], "GET /eSCL/ScannerStatus");
    EXPECT_EQ(lines[2], "POST /eSCL/ScanJobs");
    EXPECT_TRUE(device.refusals().empty());
    // A scan that runs to its end never deletes its job on the device. The cancel test expects
    // that delete as the last request.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "DELETE /eSCL/ScanJobs/1"), 0);
    // Exactly one job was posted, and its settings carry the feeder options.
    const auto settings = device.scan_settings();
    ASSERT_EQ(settings.size(), 1u);
    for (const char* element : {"pwg:InputSource=Feeder", "scan:XResolution=200", "scan:ColorMode=RGB24"})
        EXPECT_NE(std::find(settings[0].elements.begin(), settings[0].elements.end(), element),
                  settings[0].elements.end())
            << element;
}

// Two sheets from a WS-Scan device continue the job of an earlier scan.
TEST_F(ProgramScan, ScansAWsScanDeviceAndContinuesAJob) {
    const test::Sheet first = test::make_sheet("kavrin-20", 411, kDpi);
    const test::Sheet second = test::make_sheet("3d-tyt", 412, kDpi);
    const test::Sheet third = test::make_sheet("kavrin-20", 413, kDpi);
    fake::FakeWsScanDevice device("127.0.0.72");
    ASSERT_TRUE(device.listening());
    device.script("GetScannerElements/ScannerConfiguration", {ws_configuration()});
    device.script("CreateScanJob", {ws_job_created()});
    // The first image comes as MTOM and the second as plain JPEG, then the end fault stops the
    // first scan at two pages. The third image and a second end fault serve the appended scan.
    device.script("RetrieveImage", {fake::mtom_reply(as_bytes(test::to_jpeg(first.page.image)), "uuid:p1", true),
                                    fake::jpeg_plain_reply(as_bytes(test::to_jpeg(second.page.image))),
                                    ws_no_more_images(), fake::jpeg_plain_reply(as_bytes(test::to_jpeg(third.page.image))),
                                    ws_no_more_images()});
    const scanner::ScannerInfo scanner = ws_scanner(device);

    RunningProgram program(home(), data());
    ASSERT_TRUE(program.started());
    const std::string id = start_job(program, scanner);
    const std::optional<std::string> finished = program.wait_event("scan-finished");
    ASSERT_TRUE(finished);
    // Only the first two sheets belong to the first scan.
    expect_scanned(program, id, *finished, {&first, &second}, "Fake WS-Scan");
    EXPECT_EQ(last_scanner(), json_string(scanner.id));

    // The second scan continues the job after its highest page.
    const kavrin::test::CallReply again = start(program, scanner, R"(,"append":)" + json_string(id));
    ASSERT_TRUE(again.ok) << again.value;
    EXPECT_EQ(member_of(again.value, "pages"), "2");
    const std::optional<std::string> second_end = program.wait_event("scan-finished");
    ASSERT_TRUE(second_end);
    // The second session's end counts only its own page, 1, not the job's 3.
    EXPECT_EQ(member_of(*second_end, "pages"), "1");
    const jobs::StoredPage third_page = record(id, 3);
    ASSERT_TRUE(third_page.result.sheet) << third_page.result.error.value_or("");
    EXPECT_EQ(kit::check_read(third.truth, *third_page.result.sheet).misreads, 0u);
    // Each scan entered its own run in the same job.
    EXPECT_EQ(meta(id).runs.size(), 2u);

    const std::vector<std::string> keys = device.keys();
    // Each scan created its own device job, and neither was cancelled.
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "CreateScanJob"), 2);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "CancelJob"), 0);
    EXPECT_EQ(device.problems(), std::vector<std::string>{});
}

// A cancel during an eSCL scan deletes the job on the scanner; a second start
// meanwhile is refused but its scanner is remembered and its new job stays.
TEST_F(ProgramScan, CancelsAnEsclScanInTheMiddle) {
    // Twenty sheets keep the feed going when the cancel comes after the first announced page.
    constexpr int kSheets = 20;
    const std::string jpeg = test::to_jpeg(test::make_sheet("kavrin-40", 421, kDpi).page.image);
    fake::FakeEsclDevice device("127.0.0.73");
    device.set_pages(std::vector<fake::FakeReply>(kSheets, fake::page_reply(jpeg)));

    RunningProgram program(home(), data());
    ASSERT_TRUE(program.started());
    const std::string id = start_job(program, device.scanner());
    // A second start with a different scanner id while the first scan runs.
    scanner::ScannerInfo other = device.scanner();
    other.id = "ikinci-tarayici";
    const kavrin::test::CallReply second = start(program, other);
    EXPECT_FALSE(second.ok);
    EXPECT_EQ(second.value, "Zaten süren bir tarama var.");
    // Though refused, the second start's scanner is saved as the last one.
    EXPECT_EQ(last_scanner(), "\"ikinci-tarayici\"");
    // The cancel comes only after a page is announced, which is why at least one page is expected
    // below.
    ASSERT_TRUE(program.wait_event("scan-page"));
    const kavrin::test::CallReply cancelled = program.call("cancel_scan", "{}");
    EXPECT_TRUE(cancelled.ok);
    const std::optional<std::string> finished = program.wait_event("scan-finished");
    ASSERT_TRUE(finished);

    EXPECT_EQ(member_of(*finished, "error"), json_string("Tarama iptal edildi."));
    const std::size_t announced = scan_pages(program).size();
    EXPECT_GE(announced, 1u);
    EXPECT_LT(announced, static_cast<std::size_t>(kSheets));
    EXPECT_EQ(member_of(*finished, "pages"), std::to_string(announced));
    const jobs::JobMeta job = meta(id);
    EXPECT_EQ(job.pages.size(), announced);
    ASSERT_EQ(job.runs.size(), 1u);
    EXPECT_EQ(job.runs[0].pages, announced);
    // Every stored page was read as the one form that was fed.
    for (std::uint64_t page = 1; page <= announced; ++page) EXPECT_EQ(record(id, page).result.form, "kavrin-40");
    const std::vector<std::string> lines = device.request_lines();
    ASSERT_FALSE(lines.empty());
    // The cancel reached the device as the eSCL job deletion, which is the last request the device
    // saw.
    EXPECT_EQ(lines.back(), "DELETE /eSCL/ScanJobs/1");
    // One NextDocument fetch per announced page: each document fetched became an announced page.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "GET /eSCL/ScanJobs/1/NextDocument"),
              static_cast<std::ptrdiff_t>(announced));

    // The refused start left no job beside the scanned one.
    std::size_t folders = 0;
    // Every folder under taramalar must be the scanned job's, and there must be exactly one.
    for (const auto& entry : fs::directory_iterator(data() / "taramalar")) {
        ++folders;
        EXPECT_EQ(entry.path().filename(), id);
    }
    EXPECT_EQ(folders, 1u);
}

// A cancel during a WS-Scan scan sends CancelJob to the device.
TEST_F(ProgramScan, CancelsAWsScanInTheMiddle) {
    constexpr int kSheets = 20;
    const auto jpeg = as_bytes(test::to_jpeg(test::make_sheet("kavrin-20", 431, kDpi).page.image));
    fake::FakeWsScanDevice device("127.0.0.74");
    ASSERT_TRUE(device.listening());
    device.script("GetScannerElements/ScannerConfiguration", {ws_configuration()});
    device.script("CreateScanJob", {ws_job_created()});
    // Twenty images and then the end fault, so the cancel arrives before the feed runs out.
    std::vector<fake::DeviceReply> pages(kSheets, fake::jpeg_plain_reply(jpeg));
    pages.push_back(ws_no_more_images());
    device.script("RetrieveImage", pages);
    // CancelJob is scripted so that the device answers the cancel with success.
    device.script("CancelJob", {fake::soap_ok("<sca:CancelJobResponse/>")});

    RunningProgram program(home(), data());
    ASSERT_TRUE(program.started());
    const std::string id = start_job(program, ws_scanner(device));
    ASSERT_TRUE(program.wait_event("scan-page"));
    EXPECT_TRUE(program.call("cancel_scan", "{}").ok);
    const std::optional<std::string> finished = program.wait_event("scan-finished");
    ASSERT_TRUE(finished);

    EXPECT_EQ(member_of(*finished, "error"), json_string("Tarama iptal edildi."));
    const std::size_t announced = scan_pages(program).size();
    EXPECT_GE(announced, 1u);
    EXPECT_LT(announced, static_cast<std::size_t>(kSheets));
    EXPECT_EQ(member_of(*finished, "pages"), std::to_string(announced));
    EXPECT_EQ(meta(id).pages.size(), announced);
    const std::vector<std::string> keys = device.keys();
    ASSERT_FALSE(keys.empty());
    // The cancel reached the device as CancelJob, its last request.
    EXPECT_EQ(keys.back(), "CancelJob");
    // The fake recorded no problem with any request it received.
    EXPECT_EQ(device.problems(), std::vector<std::string>{});
}

// Ten pages from the feeder of SANE's virtual test device, a local scanner:
// the program's SANE reads the test folder whose dll.conf names only it.
TEST_F(ProgramScan, ScansALocalScannersFeederIntoANewJob) {
    ::setenv("SANE_CONFIG_DIR", KAVRIN_SANE_CONFIG, 1);
    // The record of SANE's virtual test device. SANE_CONFIG_DIR is set before the program starts
    // so that the program inherits it, and it is unset once the scan ends.
    const scanner::ScannerInfo local = scanner::wia::testing::sane_test_device();

    RunningProgram program(home(), data());
    ASSERT_TRUE(program.started());
    const std::string id = start_job(program, local);
    const std::optional<std::string> finished = program.wait_event("scan-finished");
    ::unsetenv("SANE_CONFIG_DIR");
    ASSERT_TRUE(finished);
    // The virtual feeder gives ten pages, with no notes or warnings.
    EXPECT_EQ(*finished, R"({"session":)" + json_string(id) + R"(,"pages":10,"error":null,"notes":[],"warnings":[]})");
    EXPECT_EQ(scan_pages(program).size(), 10u);
    const jobs::JobMeta job = meta(id);
    EXPECT_EQ(job.pages.size(), 10u);
    ASSERT_EQ(job.runs.size(), 1u);
    // The run stores the name the local device reports.
    EXPECT_EQ(job.runs[0].scanner, "Noname frontend-tester");
    for (std::uint64_t page = 1; page <= 10; ++page) {
        const jobs::StoredPage stored = record(id, page);
        EXPECT_EQ(stored.result.image, (job_folder(id) / jobs::page_image_name(page)).string());
        // Each page's image is stored even though its reading ends in an error.
        EXPECT_TRUE(stored.result.error.has_value()) << "a test pattern has no timing marks";
    }
    EXPECT_EQ(last_scanner(), "\"wia:test:0\"");
    // SANE ran in the helper: the program never loaded it.
    EXPECT_EQ(kavrin::test::mapped_libraries_named(program.pid(), {"libsane", "libpoppler"}), std::vector<std::string>{});
}

// Arguments that do not read change nothing.
TEST_F(ProgramScan, RefusesWhatItCannotScan) {
    // A WIA-backed record with a USB host, used by the second bad call below.
    scanner::ScannerInfo wia;
    wia.id = "wia:{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}\\0001";
    wia.name = "USB Tarayıcı";
    wia.host = "USB";
    wia.backend = scanner::Backend::Wia;

    RunningProgram program(home(), data());
    ASSERT_TRUE(program.started());

    // A scanner that has only an id, a WIA scanner with "feeder" in lower case as its source, and
    // a call with no scanner at all.
    const std::string bad_calls[] = {
        R"({"scanner":{"id":"s"},"options":)" + kFeederOptions + "}",
        R"({"scanner":)" + app::scanner_json(wia) +
            R"(,"options":{"source":"feeder","dpi":200,"duplex":false,"color":true}})",
        R"({"options":)" + kFeederOptions + "}",
    };
    for (const std::string& args : bad_calls) {
        const kavrin::test::CallReply reply = program.call("start_scan", args);
        EXPECT_FALSE(reply.ok) << args;
    }
    // None of these calls creates a job folder or saves a scanner. In the cancel test, by
    // contrast, a refused second start still saved its scanner.
    EXPECT_FALSE(fs::exists(data() / "taramalar")) << "no job is created";
    EXPECT_FALSE(fs::exists(data() / "ayarlar.json")) << "no scanner is remembered";
}

}  // namespace
}  // namespace kavrin::sessions

// WS-Scan jobs end to end against the fake device: each case scripts the
// device's replies and checks the outcome, the pages the sink received, the
// requests in order, the waits of the busy wait (on the test clock) and the
// XML of the requests.

#include "scanner/ws_scan_job.hpp"

#include <gtest/gtest.h>

#include <map>

#include "common/image_codec.hpp"
#include "fake_http_server.hpp"
#include "fake_ws_scan_device.hpp"
#include "scanner/scanner_texts.hpp"

namespace kavrin::scanner {
namespace {

using std::chrono::milliseconds;
using testing::DeviceReply;
using testing::DeviceRequest;
using testing::FakeClock;
using testing::FakeWsScanDevice;
using testing::xpath_text;

// The request keys as the fake device records them; GetScannerElements requests are told apart by
// the element they ask for.
const std::string kConfig = "GetScannerElements/ScannerConfiguration";
const std::string kStatus = "GetScannerElements/ScannerStatus";
const std::string kCreate = "CreateScanJob";
const std::string kRetrieve = "RetrieveImage";
const std::string kCancel = "CancelJob";

// The text expected when the device keeps refusing jobs after the busy wait; it is compared whole.
const std::string kPanelMessage =
    "Tarayıcı iş kabul etmiyor. Kyocera'da bilgisayardan tarama için önce cihaz panelinde Gönder (Send) → "
    "WSD Tarama (WSD Scan) → Bilgisayardan (From Computer) → OK seçin, sonra 90 saniye içinde taramayı başlatın. "
    "Cihaz uykudaysa önce panelde bir tuşa basın.";

// The platen maximum size, in thousandths of an inch, which the ticket test turns into the
// requested area.
DeviceReply configuration(std::string_view platen_width, std::string_view platen_height) {
    return testing::soap_ok(
        "<sca:GetScannerElementsResponse><sca:ScannerElements><sca:ElementData Name=\"sca:ScannerConfiguration\" "
        "Valid=\"true\"><sca:ScannerConfiguration><sca:Platen><sca:PlatenMaximumSize><sca:Width>" +
        std::string(platen_width) + "</sca:Width><sca:Height>" + std::string(platen_height) +
        "</sca:Height></sca:PlatenMaximumSize></sca:Platen></sca:ScannerConfiguration></sca:ElementData>"
        "</sca:ScannerElements></sca:GetScannerElementsResponse>");
}

DeviceReply status(std::string_view state) {
    return testing::soap_ok(
        "<sca:GetScannerElementsResponse><sca:ScannerElements><sca:ElementData Name=\"sca:ScannerStatus\" "
        "Valid=\"true\"><sca:ScannerStatus><sca:ScannerState>" + std::string(state) +
        "</sca:ScannerState></sca:ScannerStatus></sca:ElementData></sca:ScannerElements>"
        "</sca:GetScannerElementsResponse>");
}

// The token is XML-escaped in the reply, and requests must carry it as tok&17 once decoded. The
// job therefore has to decode it and escape it again in every request's XML.
DeviceReply job_created() {
    return testing::soap_ok("<sca:CreateScanJobResponse><sca:JobId>17</sca:JobId><sca:JobToken>tok&amp;17</sca:JobToken>"
                            "<sca:DocumentFinalParameters/></sca:CreateScanJobResponse>");
}

// Faults carry the wscn: prefix, and the expected messages show only the bare code.
DeviceReply fault(std::string_view code, std::string_view reason = "") {
    return testing::soap_fault_reply("wscn:" + std::string(code), reason);
}

DeviceReply with_status(DeviceReply reply, int code) {
    reply.status = code;
    return reply;
}

// A reply marked drop makes the fake close the connection without answering.
DeviceReply dropped() {
    DeviceReply reply;
    reply.drop = true;
    return reply;
}

// Generated JPEGs with distinct arguments, so each page the sink receives can be matched to its
// scripted reply. All are far below A4 at 300 dpi, so the crop leaves their bytes alone.
const std::vector<std::uint8_t> kPage1 = testing::test_jpeg(40, 60, 10);
const std::vector<std::uint8_t> kPage2 = testing::test_jpeg(40, 60, 200);
const std::vector<std::uint8_t> kPage3 = testing::test_jpeg(30, 30, 90);

// repeat and join build the expected sequences of request keys.
std::vector<std::string> repeat(const std::string& key, int times) { return std::vector<std::string>(times, key); }

std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// One scripted run: the replies for each request key in the order the fake serves them, and what
// the run must produce. pages, keys and waits are compared exactly, so an extra request or pause
// fails the case.
struct JobCase {
    const char* name;
    ScanOptions options;
    std::map<std::string, std::vector<DeviceReply>> script;
    // The expected outcome: a page count or an error message.
    std::variant<std::uint32_t, std::string> outcome;
    std::vector<std::vector<std::uint8_t>> pages;
    std::vector<std::string> keys;
    std::vector<milliseconds> waits;
    // Raises the cancel flag before wsd_scan starts.
    bool cancel_at_start = false;
    // Set the cancel flag when this RetrieveImage (counted from 1) arrives.
    int cancel_on_retrieve = 0;
    // The sink fails on this page (counted from 1).
    std::uint32_t sink_fails_on = 0;
    // The deadline handed to JobControl and checked on the fake clock; unset means no limit.
    std::optional<milliseconds> deadline = std::nullopt;
};

// The third option field chooses duplex, as the ticket test's ADFDuplex case shows.
const ScanOptions kFeeder{ScanSource::Feeder, 300, false, false};
const ScanOptions kPlaten{ScanSource::Platen, 300, false, true};

// When a key's replies run out, the last one serves every later request, as the four status polls
// against one scripted Processing show. NoImagesAvailable after at least one page ends the job
// with its page count and no CancelJob. Before any page it is the empty-feeder error. A failed
// configuration read does not stop the job.
std::vector<JobCase> job_cases() {
    // A NotAcceptingJobs or Busy fault from CreateScanJob starts up to four status polls, each
    // after a 2000 ms pause. Idle ends the polls and the job is created again. Any other state, a
    // fault, a non-200 reply or a dropped connection just means another pause. After four polls
    // CreateScanJob is sent once more, and a second busy fault ends the run with a message that
    // depends on which busy fault it was.
    const auto ok_config = std::vector<DeviceReply>{configuration("8500", "11700")};
    // A raised flag is seen before the first pause; with no job yet, there is no CancelJob. Once a
    // job exists, every failure shown and every cancel ends with one CancelJob, and its reply,
    // even a fault or a drop, leaves the outcome unchanged. A page fetched while the flag goes up
    // still reaches the sink. Other create faults and a reply without a JobToken end the run
    // untried again. A 3000 ms limit stops after the second pause reaches 4000 ms; a zero limit
    // still lets the job be created, then cancels it.
    return {
        {"MTOM and plain pages until the device has no more", kFeeder,
         {{kConfig, ok_config},
          {kCreate, {job_created()}},
          {kRetrieve, {testing::mtom_reply(kPage1, "uuid:b", true), testing::jpeg_plain_reply(kPage2),
                       testing::mtom_reply(kPage3, "b2", false), fault("ClientErrorNoImagesAvailable")}}},
         std::uint32_t{3}, {kPage1, kPage2, kPage3}, join({{kConfig, kCreate}, repeat(kRetrieve, 4)}), {}},
        {"empty feeder before any page cancels the job", kFeeder,
         {{kConfig, ok_config}, {kCreate, {job_created()}}, {kRetrieve, {fault("ClientErrorNoImagesAvailable")}},
          {kCancel, {testing::soap_ok("<sca:CancelJobResponse/>")}}},
         std::string("Besleyicide (ADF) kağıt yok."), {}, {kConfig, kCreate, kRetrieve, kCancel}, {}},
        {"jam after two pages", kFeeder,
         {{kConfig, ok_config}, {kCreate, {job_created()}},
          {kRetrieve, {testing::jpeg_plain_reply(kPage1), testing::jpeg_plain_reply(kPage2), fault("ServerErrorMediaJam")}},
          {kCancel, {testing::soap_ok("<sca:CancelJobResponse/>")}}},
         std::string("Kağıt sıkıştı (2 sayfa alındı)."), {kPage1, kPage2},
         join({{kConfig, kCreate}, repeat(kRetrieve, 3), {kCancel}}), {}},
        {"busy device reads idle after the first pause", kFeeder,
         {{kConfig, ok_config}, {kCreate, {fault("ServerErrorNotAcceptingJobs"), job_created()}},
          {kStatus, {status("Idle")}}, {kRetrieve, {testing::jpeg_plain_reply(kPage1), fault("ClientErrorNoImagesAvailable")}}},
         std::uint32_t{1}, {kPage1}, {kConfig, kCreate, kStatus, kCreate, kRetrieve, kRetrieve}, {milliseconds{2000}}},
        {"busy device that never reads idle gets four polls and a second try", kFeeder,
         {{kConfig, ok_config}, {kCreate, {fault("ServerErrorNotAcceptingJobs"), fault("ServerErrorNotAcceptingJobs")}},
          {kStatus, {status("Processing")}}},
         kPanelMessage, {}, join({{kConfig, kCreate}, repeat(kStatus, 4), {kCreate}}),
         std::vector<milliseconds>(4, milliseconds{2000})},
        {"failed status reads only mean another pause", kFeeder,
         {{kConfig, ok_config}, {kCreate, {fault("ServerErrorBusy"), fault("ServerErrorBusy")}},
          {kStatus, {fault("ServerErrorInternalError"), with_status(status("Idle"), 503), dropped(), status("Stopped")}}},
         std::string("Tarayıcı meşgul. Başka bir tarama sürüyor olabilir."), {},
         join({{kConfig, kCreate}, repeat(kStatus, 4), {kCreate}}), std::vector<milliseconds>(4, milliseconds{2000})},
        {"cancel during the busy wait creates nothing to cancel", kFeeder,
         {{kConfig, ok_config}, {kCreate, {fault("ServerErrorNotAcceptingJobs")}}},
         std::string("Tarama iptal edildi."), {}, {kConfig, kCreate}, {}, true},
        {"cancel before the first page cancels the job", kFeeder,
         {{kConfig, ok_config}, {kCreate, {job_created()}}, {kCancel, {testing::soap_ok("")}}},
         std::string("Tarama iptal edildi."), {}, {kConfig, kCreate, kCancel}, {}, true},
        {"cancel while page 2 is retrieved delivers page 2 first", kFeeder,
         {{kConfig, ok_config}, {kCreate, {job_created()}},
          {kRetrieve, {testing::jpeg_plain_reply(kPage1), testing::jpeg_plain_reply(kPage2)}},
          {kCancel, {fault("ClientErrorInvalidJobId")}}},
         std::string("Tarama iptal edildi."), {kPage1, kPage2}, {kConfig, kCreate, kRetrieve, kRetrieve, kCancel}, {},
         false, 2},
        {"a sink error ends the job with that error", kFeeder,
         {{kConfig, ok_config}, {kCreate, {job_created()}}, {kRetrieve, {testing::jpeg_plain_reply(kPage1)}},
          {kCancel, {dropped()}}},
         // CancelJob goes on a connection of its own, so a dropped reply is not sent again.
         std::string("sayfa kaydedilemedi"), {kPage1}, {kConfig, kCreate, kRetrieve, kCancel}, {}, false, 0, 1},
        {"plain reply with another status", kFeeder,
         {{kConfig, ok_config}, {kCreate, {job_created()}}, {kRetrieve, {with_status(testing::jpeg_plain_reply(kPage1), 404)}},
          {kCancel, {testing::soap_ok("")}}},
         std::string("Tarayıcı beklenmeyen yanıt verdi (HTTP 404)."), {}, {kConfig, kCreate, kRetrieve, kCancel}, {}},
        {"plain reply without JPEG data", kFeeder,
         {{kConfig, ok_config}, {kCreate, {job_created()}}, {kRetrieve, {testing::soap_ok("<sca:RetrieveImageResponse/>")}},
          {kCancel, {testing::soap_ok("")}}},
         std::string("Tarayıcı görüntü yerine beklenmeyen yanıt verdi."), {}, {kConfig, kCreate, kRetrieve, kCancel}, {}},
        {"other fault before any page", kPlaten,
         {{kConfig, ok_config}, {kCreate, {job_created()}}, {kRetrieve, {fault("ServerErrorInternalError", "lamp")}},
          {kCancel, {testing::soap_ok("")}}},
         std::string("Tarayıcı hata verdi: ServerErrorInternalError lamp"), {}, {kConfig, kCreate, kRetrieve, kCancel}, {}},
        {"create fault is not retried", kFeeder,
         {{kConfig, ok_config}, {kCreate, {fault("ClientErrorInvalidScanTicket", "bad")}}},
         std::string("Tarayıcı hata verdi: ClientErrorInvalidScanTicket bad"), {}, {kConfig, kCreate}, {}},
        {"create with another status", kFeeder,
         {{kConfig, ok_config}, {kCreate, {with_status(testing::soap_ok("<x/>"), 500)}}},
         std::string("Tarama işi oluşturulamadı (HTTP 500)."), {}, {kConfig, kCreate}, {}},
        {"create reply without a token", kFeeder,
         {{kConfig, ok_config}, {kCreate, {testing::soap_ok("<sca:CreateScanJobResponse><sca:JobId>1</sca:JobId>"
                                                            "</sca:CreateScanJobResponse>")}}},
         std::string("iş anahtarı (JobToken) yok"), {}, {kConfig, kCreate}, {}},
        {"a deadline passed during the busy wait", kFeeder,
         {{kConfig, ok_config}, {kCreate, {fault("ServerErrorNotAcceptingJobs")}}, {kStatus, {status("Processing")}}},
         std::string("Tarama süre sınırını aştı."), {}, {kConfig, kCreate, kStatus, kStatus},
         {milliseconds{2000}, milliseconds{2000}}, false, 0, 0, milliseconds{3000}},
        {"a deadline passed once the job exists cancels it", kFeeder,
         {{kConfig, ok_config}, {kCreate, {job_created()}}, {kCancel, {testing::soap_ok("")}}},
         std::string("Tarama süre sınırını aştı."), {}, {kConfig, kCreate, kCancel}, {}, false, 0, 0, milliseconds{0}},
        {"a failed configuration read keeps the job going", kPlaten,
         {{kConfig, {fault("ClientErrorInvalidArgs")}}, {kCreate, {job_created()}},
          {kRetrieve, {testing::jpeg_plain_reply(kPage1), fault("ClientErrorNoImagesAvailable")}}},
         std::uint32_t{1}, {kPage1}, {kConfig, kCreate, kRetrieve, kRetrieve}, {}},
    };
}

// Wires one JobCase to a fresh fake device and fake clock. The case is held by reference, so it
// must outlive the run.
class JobRun {
public:
    explicit JobRun(const JobCase& c) : case_(c) {
        for (const auto& [key, replies] : c.script) device.script(key, replies);
        cancel = c.cancel_at_start;
        // The flag is raised while the counted RetrieveImage is outstanding. The expected keys
        // show that page still delivered and no further RetrieveImage sent.
        device.on_request([this](const DeviceRequest& request) {
            if (request.key == kRetrieve && ++retrieves_ == case_.cancel_on_retrieve) cancel = true;
        });
    }

    // The root is given with both slashes, yet requests must target /WDP/SCAN and address
    // device.url("WDP/SCAN"), so the job normalises it.
    ScannerInfo scanner() const {
        ScannerInfo info;
        info.id = "wsd:uuid:1";
        info.host = device.address();
        info.port = device.port();
        info.root = "/WDP/SCAN/";
        info.backend = Backend::Wsd;
        return info;
    }

    Result<std::uint32_t> run() {
        // Each page is recorded before the failure check, so a page that fails still shows up in
        // pages and numbers.
        const PageSink sink = [this](std::uint32_t number, std::vector<std::uint8_t> bytes) -> Status {
            numbers.push_back(number);
            pages.push_back(std::move(bytes));
            if (number == case_.sink_fails_on) return Error("sayfa kaydedilemedi");
            return ok_status();
        };
        // Pauses go to the fake clock, so the busy wait takes no real time and every pause is
        // recorded in clock.waits.
        JobControl control{clock, case_.deadline, {}};
        return wsd_scan(scanner(), case_.options, cancel, sink, control);
    }

    FakeWsScanDevice device{"127.0.0.1"};
    std::atomic<bool> cancel{false};
    FakeClock clock;
    std::vector<std::uint32_t> numbers;
    std::vector<std::vector<std::uint8_t>> pages;

private:
    const JobCase& case_;
    int retrieves_ = 0;
};

TEST(WsdScan, FollowsTheDevicesReplies) {
    for (const JobCase& c : job_cases()) {
        SCOPED_TRACE(c.name);
        JobRun run(c);
        ASSERT_TRUE(run.device.listening());
        const auto result = run.run();
        // A count as the outcome means success with that many pages; a string means the error
        // message.
        if (const auto* count = std::get_if<std::uint32_t>(&c.outcome)) {
            ASSERT_TRUE(result) << result.error().full();
            EXPECT_EQ(*result, *count);
        } else {
            ASSERT_FALSE(result) << "pages: " << *result;
            EXPECT_EQ(result.error().message(), std::get<std::string>(c.outcome));
        }
        EXPECT_EQ(run.pages, c.pages);
        std::vector<std::uint32_t> expected_numbers;
        // Pages must be numbered from 1 without gaps, one number for each delivered page.
        for (std::uint32_t n = 1; n <= c.pages.size(); ++n) expected_numbers.push_back(n);
        EXPECT_EQ(run.numbers, expected_numbers);
        EXPECT_EQ(run.device.keys(), c.keys);
        EXPECT_EQ(run.clock.waits, c.waits);
        // The fake device must report no problems with the requests of the run.
        EXPECT_EQ(run.device.problems(), std::vector<std::string>{});
    }
}

TEST(WsdScan, RequestsNameTheServiceTheJobAndThePages) {
    // The first case makes four RetrieveImage requests, the fourth answered with the end-of-images
    // fault.
    JobCase c = job_cases().front();
    JobRun run(c);
    ASSERT_TRUE(run.run());
    const std::string service = run.device.url("WDP/SCAN");
    const std::string ns = "http://schemas.microsoft.com/windows/2006/08/wdp/scan/";
    int page = 0;
    for (const DeviceRequest& request : run.device.requests()) {
        SCOPED_TRACE(request.key);
        EXPECT_EQ(request.target, "/WDP/SCAN");
        EXPECT_EQ(request.to, service);
        // The SOAP Action is the scan namespace followed by the operation's name.
        EXPECT_EQ(request.action, ns + request.action_name);
        if (request.key != kRetrieve) continue;
        ++page;
        EXPECT_EQ(xpath_text(request.body, "//sca:RetrieveImageRequest/sca:JobId"), std::optional<std::string>("17"));
        EXPECT_EQ(xpath_text(request.body, "//sca:RetrieveImageRequest/sca:JobToken"),
                  std::optional<std::string>("tok&17"));
        // Each RetrieveImage names its document with a counter starting at 1, including the
        // request that ends the job.
        EXPECT_EQ(xpath_text(request.body, "//sca:RetrieveImageRequest/sca:DocumentDescription/sca:DocumentName"),
                  std::optional<std::string>("sayfa-" + std::to_string(page)));
    }
    EXPECT_EQ(page, 4);
}

TEST(WsdScan, CancelJobNamesTheJob) {
    // Case 1 ends with a CancelJob after the empty-feeder fault.
    JobCase c = job_cases()[1];
    JobRun run(c);
    ASSERT_FALSE(run.run());
    const auto requests = run.device.requests();
    ASSERT_EQ(requests.back().key, kCancel);
    EXPECT_EQ(xpath_text(requests.back().body, "/soap:Envelope/soap:Body/sca:CancelJobRequest/sca:JobId"),
              std::optional<std::string>("17"));
    EXPECT_EQ(xpath_text(requests.back().body, "/soap:Envelope/soap:Body/sca:CancelJobRequest/sca:JobToken"),
              std::optional<std::string>("tok&17"));
}

TEST(WsdScan, TicketFollowsTheDevicesMaximumArea) {
    struct Case {
        const char* name;
        ScanOptions options;
        DeviceReply config;
        const char* width;
        const char* height;
        const char* input_source;
        int sides;
    };
    // The ticket asks for A4 in thousandths of an inch, laid out the way the device reports its
    // platen. A wide-and-low maximum gives 11690 by 8266, and an upright one gives 8266 by 11690
    // even when the device reports more. The scan region width equals the input width. A duplex
    // feeder asks for ADFDuplex with two MediaSides children; the other cases have one.
    const std::vector<Case> cases = {
        {"platen reported wide and low", kPlaten, configuration("11690", "8266"), "11690", "8266", "Platen", 1},
        {"platen reported upright", kPlaten, configuration("8500", "11700"), "8266", "11690", "Platen", 1},
        {"feeder duplex", {ScanSource::Feeder, 200, true, false}, configuration("8500", "11700"), "8266", "11690",
         "ADFDuplex", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // CreateScanJob faults, so the run stops after two requests and the ticket can be read
        // from the second.
        JobCase job{c.name, c.options, {{kConfig, {c.config}}, {kCreate, {fault("ClientErrorInvalidScanTicket")}}},
                    std::string(""), {}, {}, {}};
        JobRun run(job);
        ASSERT_FALSE(run.run());
        const auto requests = run.device.requests();
        ASSERT_EQ(requests.size(), 2u);
        const std::string& ticket = requests[1].body;
        const std::string p = "//sca:ScanTicket/sca:DocumentParameters/";
        EXPECT_EQ(xpath_text(ticket, p + "sca:InputSize/sca:InputMediaSize/sca:Width"), std::optional<std::string>(c.width));
        EXPECT_EQ(xpath_text(ticket, p + "sca:InputSize/sca:InputMediaSize/sca:Height"),
                  std::optional<std::string>(c.height));
        EXPECT_EQ(xpath_text(ticket, p + "sca:MediaSides/sca:MediaFront/sca:ScanRegion/sca:ScanRegionWidth"),
                  std::optional<std::string>(c.width));
        EXPECT_EQ(xpath_text(ticket, p + "sca:InputSource"), std::optional<std::string>(c.input_source));
        EXPECT_EQ(testing::xpath_count(ticket, p + "sca:MediaSides/*"), c.sides);
    }
}

// A device whose configuration lists 100 and 300 dpi is asked for 300 when
// 200 is chosen, and the job says so once.
TEST(WsdScan, TheTicketAsksForAResolutionTheDeviceLists) {
    const auto listing = [](const std::string& widths) {
        return testing::soap_ok(
            "<sca:GetScannerElementsResponse><sca:ScannerElements><sca:ElementData Name=\"sca:ScannerConfiguration\" "
            "Valid=\"true\"><sca:ScannerConfiguration><sca:Platen><sca:PlatenResolutions><sca:Widths>" + widths +
            "</sca:Widths><sca:Heights>" + widths + "</sca:Heights></sca:PlatenResolutions></sca:Platen>"
            "</sca:ScannerConfiguration></sca:ElementData></sca:ScannerElements></sca:GetScannerElementsResponse>");
    };
    // With 100 and 300 listed, 300 is sent in place of 200 and one note says so. With 200 listed,
    // 200 goes out and there is no note. When the configuration read faults, the record's list
    // decides.
    const struct { const char* name; DeviceReply config; const char* sent; std::vector<std::string> notes; } cases[] = {
        {"100 and 300 listed", listing("<sca:Width>100</sca:Width><sca:Width>300</sca:Width>"), "300",
         {"Tarayıcının sunduğu ayarlarla tarandı: 200 dpi yerine 300 dpi."}},
        {"200 listed", listing("<sca:Width>200</sca:Width><sca:Width>600</sca:Width>"), "200", {}},
        {"no configuration: the record's", fault("ServerErrorInternalError"), "300",
         {"Tarayıcının sunduğu ayarlarla tarandı: 200 dpi yerine 300 dpi."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWsScanDevice device("127.0.0.1");
        ASSERT_TRUE(device.listening());
        device.script(kConfig, {c.config});
        device.script(kCreate, {fault("ClientErrorInvalidScanTicket")});
        ScannerInfo scanner;
        scanner.id = "wsd:uuid:1";
        scanner.host = device.address();
        scanner.port = device.port();
        scanner.root = "/WDP/SCAN/";
        scanner.backend = Backend::Wsd;
        // The record's resolutions, which decide only when the configuration read fails.
        scanner.resolutions = {300};
        FakeClock clock;
        std::vector<std::string> notes;
        JobControl control{clock, std::nullopt, {}};
        control.note = [&notes](std::string note) { notes.push_back(std::move(note)); };
        const std::atomic<bool> cancel{false};
        const ScanOptions chosen{ScanSource::Platen, 200, false, true};
        // The sink is never called, because CreateScanJob faults before any page.
        EXPECT_FALSE(wsd_scan(scanner, chosen, cancel, [](auto, auto) { return ok_status(); }, control));
        const auto requests = device.requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(xpath_text(requests[1].body, "//sca:MediaFront/sca:Resolution/sca:Width"),
                  std::optional<std::string>(c.sent));
        EXPECT_EQ(notes, c.notes);
    }
}

TEST(WsdScan, PagesLargerThanA4AreCropped) {
    // At 24 dpi the limits are 198+3 by 281+5. The 300 by 300 page is cropped to 198 by 281, while
    // the 150 by 200 page fits and must arrive as the device's own bytes.
    const std::vector<std::uint8_t> large = testing::test_jpeg(300, 300);
    const std::vector<std::uint8_t> small = testing::test_jpeg(150, 200);
    JobCase c{"large page", {ScanSource::Feeder, 24, false, false},
              {{kConfig, {configuration("8500", "11700")}}, {kCreate, {job_created()}},
               {kRetrieve, {testing::jpeg_plain_reply(large), testing::jpeg_plain_reply(small),
                            fault("ClientErrorNoImagesAvailable")}}},
              std::uint32_t{2}, {}, {}, {}};
    JobRun run(c);
    const auto result = run.run();
    ASSERT_TRUE(result) << result.error().full();
    ASSERT_EQ(run.pages.size(), 2u);
    const auto cropped = decode_image(run.pages[0]);
    ASSERT_TRUE(cropped);
    EXPECT_EQ(cropped->width, 198u);
    EXPECT_EQ(cropped->height, 281u);
    EXPECT_EQ(run.pages[1], small) << "a page within A4 keeps the device's bytes";
}

// A posting without a reply reaches the user as the service's connection
// text, then one sentence that names the device and what to check, then the
// client's own text in parentheses; nothing else follows.
void expect_connection_lost(const Error& error, const testing::FakeWsScanDevice& device) {
    const std::string address = "127.0.0.1:" + std::to_string(device.port());
    const std::string head = device.url("WDP/SCAN") + ": bağlantı hatası. " +
                             transport_failure_message(TransportFault::ConnectionLost, address, "");
    EXPECT_TRUE(error.message().starts_with(head + " (")) << error.message();
    EXPECT_TRUE(error.message().ends_with(")")) << error.message();
    // The error is a single entry, not wrapped in another one.
    EXPECT_EQ(error.chain().size(), 1u) << error.full();
}

// The job's client reuses its connection; when a reused connection closes
// without a reply the client sends the request once more on a new one, but
// never CreateScanJob: the device may have made the job before it closed.
TEST(WsdScan, ConnectionFailures) {
    // CreateScanJob without any reply: nothing exists to cancel, and no
    // second job is asked for.
    {
        // A 1 by 1 configuration is enough, since only the requests and the error are checked; the
        // outcome field is not read here.
        JobCase c{"create dropped", kFeeder, {{kConfig, {configuration("1", "1")}}, {kCreate, {dropped()}}},
                  std::uint32_t{0}, {}, {}, {}};
        JobRun run(c);
        const auto result = run.run();
        ASSERT_FALSE(result);
        expect_connection_lost(result.error(), run.device);
        EXPECT_EQ(run.device.keys(), (std::vector<std::string>{kConfig, kCreate}));
    }
    // RetrieveImage without any reply: the job is cancelled.
    {
        JobCase c{"retrieve dropped", kFeeder,
                  {{kConfig, {configuration("1", "1")}}, {kCreate, {job_created()}}, {kRetrieve, {dropped()}},
                   {kCancel, {testing::soap_ok("")}}},
                  std::uint32_t{0}, {}, {}, {}};
        JobRun run(c);
        const auto result = run.run();
        ASSERT_FALSE(result);
        expect_connection_lost(result.error(), run.device);
        // RetrieveImage appears twice: after the reused connection closed unanswered, it went out
        // again on a new one, which the fake dropped too. The job is then cancelled.
        EXPECT_EQ(run.device.keys(), (std::vector<std::string>{kConfig, kCreate, kRetrieve, kRetrieve, kCancel}));
    }
}

TEST(WsdScan, AnUnusableHostSendsNothing) {
    ScannerInfo info;
    // A host containing a slash and a question mark cannot form a service URL, so wsd_scan fails
    // with the invalid-address message; no device is started here at all.
    info.host = "10.0.0.5/evil?";
    info.port = 80;
    info.root = "scan";
    std::atomic<bool> cancel{false};
    FakeClock clock;
    const auto result = wsd_scan(info, kFeeder, cancel,
                                 [](std::uint32_t, std::vector<std::uint8_t>) { return ok_status(); }, {clock, {}, {}});
    ASSERT_FALSE(result);
    // rfind from position 0 matches only when the message begins with the prefix.
    EXPECT_EQ(result.error().message().rfind("geçersiz servis adresi: ", 0), 0u);
}

}  // namespace
}  // namespace kavrin::scanner

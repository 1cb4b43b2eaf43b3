/*
 * Checks the pure decision functions for WS-Scan replies. These turn a fault code, a reason and a
 * page count into a user message, decide whether a reply means the scanner is busy, bound how long
 * a busy wait goes on, decode a CreateScanJob reply into a job or an error, and decide whether a
 * RetrieveImage reply is a page, the end of the job or an error. Each test is a table of replies
 * built with the fake device helpers. Each reply is turned into a SoapReply by as_reply and
 * checked row by row, with the failing row named in the output.
 */
#include "scanner/ws_scan_decide.hpp"

#include <gtest/gtest.h>

#include "fake_ws_scan_device.hpp"

namespace kavrin::scanner {
namespace {

using std::chrono::milliseconds;

// The panel message for ServerErrorNotAcceptingJobs. It is shared by the fault_message and
// decode_create_reply tables, so both must produce exactly this text.
const std::string kPanelMessage =
    "Tarayıcı iş kabul etmiyor. Kyocera'da bilgisayardan tarama için önce cihaz panelinde Gönder (Send) → "
    "WSD Tarama (WSD Scan) → Bilgisayardan (From Computer) → OK seçin, sonra 90 saniye içinde taramayı başlatın. "
    "Cihaz uykudaysa önce panelde bir tuşa basın.";

// Copies each character as one byte, so non-ASCII bytes in test images keep their values.
std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// Takes the reply by value and returns the changed copy. This lets a table row change only the
// HTTP status of a helper-built reply, such as a fault forced to 200.
testing::DeviceReply with_status(testing::DeviceReply reply, int status) {
    reply.status = status;
    return reply;
}

// A device fault with the pages received before it, and what it comes to.
struct FaultCase {
    const char* code;
    const char* reason;
    // Pages already received. Jam rows append "(N sayfa alındı)" only when this is above zero.
    std::uint32_t pages;
    // The user message, or in the retrieve table the describe() text.
    std::string expected;
};

// Narrows the int status to uint16_t. Every status in these tables (200, 403, 404, 500, 503) fits.
SoapReply as_reply(const testing::DeviceReply& reply) {
    return SoapReply{static_cast<std::uint16_t>(reply.status), reply.content_type, bytes_of(reply.body)};
}

// Codes are matched before reasons, so NotAcceptingJobs with reason "jam" still gives the panel
// message. A reason containing "JAM" in any letter case counts as a jam. Generic text joins code,
// reason and page suffix with single spaces. Empty parts leave doubled spaces, as in "verdi:
// reason only", while trailing spaces disappear ("verdi:" alone). A lowercase "busy" code is not
// taken as ServerErrorBusy.
TEST(FaultMessage, FirstMatchingRow) {
    const std::vector<FaultCase> cases = {
        {"ServerErrorNotAcceptingJobs", "", 0, kPanelMessage},
        {"ServerErrorNotAcceptingJobs", "jam", 3, kPanelMessage},
        {"ServerErrorBusy", "", 0, "Tarayıcı meşgul. Başka bir tarama sürüyor olabilir."},
        {"ClientErrorAlreadyInUse", "", 2, "Tarayıcı meşgul. Başka bir tarama sürüyor olabilir."},
        {"ClientErrorNoImagesAvailable", "", 4, "Besleyicide (ADF) kağıt yok."},
        {"ServerErrorMediaJam", "", 2, "Kağıt sıkıştı (2 sayfa alındı)."},
        {"ServerErrorMediaJam", "", 0, "Kağıt sıkıştı."},
        {"ServerErrorInternal", "Paper JAM in feeder", 1, "Kağıt sıkıştı (1 sayfa alındı)."},
        {"ServerErrorInternalError", "Out of memory", 0, "Tarayıcı hata verdi: ServerErrorInternalError Out of memory"},
        {"ServerErrorInternalError", "Out of memory", 5,
         "Tarayıcı hata verdi: ServerErrorInternalError Out of memory (5 sayfa alındı)"},
        {"", "", 0, "Tarayıcı hata verdi:"},
        {"CodeOnly", "", 0, "Tarayıcı hata verdi: CodeOnly"},
        {"", "reason only", 0, "Tarayıcı hata verdi:  reason only"},
        {"", "", 2, "Tarayıcı hata verdi:   (2 sayfa alındı)"},
        {"busy", "", 0, "Tarayıcı hata verdi: busy"},
    };
    for (const FaultCase& c : cases) {
        EXPECT_EQ(fault_message(c.code, c.reason, c.pages), c.expected) << c.code << "/" << c.reason;
    }
}

// Only ServerErrorNotAcceptingJobs and ServerErrorBusy count as busy, with the wscn: prefix
// dropped and at any status. ClientErrorAlreadyInUse does not count, although fault_message words
// it as busy. A "Busy" reason without a code and a normal response do not count either.
TEST(BusyReply, NotAcceptingJobsOrBusyFaults) {
    struct Case {
        testing::DeviceReply reply;
        bool busy;
    };
    const std::vector<Case> cases = {
        {testing::soap_fault_reply("wscn:ServerErrorNotAcceptingJobs", "x"), true},
        {testing::soap_fault_reply("wscn:ServerErrorBusy", "x", 503), true},
        {testing::soap_fault_reply("wscn:ClientErrorAlreadyInUse", "x"), false},
        {testing::soap_fault_reply("", "Busy"), false},
        {testing::soap_ok("<sca:CreateScanJobResponse/>"), false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_busy_reply(as_reply(c.reply)), c.busy) << c.reply.body;
}

// The limit is exclusive: the wait goes on at 7999 ms and stops at exactly 8000 ms.
TEST(BusyWait, EndsAfterEightSeconds) {
    EXPECT_TRUE(busy_wait_goes_on(milliseconds{0}));
    EXPECT_TRUE(busy_wait_goes_on(milliseconds{7999}));
    EXPECT_FALSE(busy_wait_goes_on(milliseconds{8000}));
    EXPECT_FALSE(busy_wait_goes_on(milliseconds{9000}));
}

TEST(DecodeCreateReply, JobOrFailure) {
    // Wraps the given elements in a CreateScanJobResponse inside a status-200 SOAP reply.
    const auto response = [](std::string_view inner) {
        return testing::soap_ok("<sca:CreateScanJobResponse>" + std::string(inner) + "</sca:CreateScanJobResponse>");
    };
    struct Case {
        const char* name;
        testing::DeviceReply reply;
        Result<WsdJob> expected;
    };
    // The JobId is trimmed (" 7 " becomes "7") and entities are decoded (a&amp;b becomes a&b). A
    // fault decides the outcome even at status 200, and a non-200 reply without a fault gives the
    // HTTP message. A value holding child markup or a bare ampersand counts as missing.
    const std::vector<Case> cases = {
        {"job", response("<sca:JobId>7</sca:JobId><sca:JobToken>t-7</sca:JobToken>"), WsdJob{"7", "t-7"}},
        {"escaped token is its value", response("<sca:JobId> 7 </sca:JobId><sca:JobToken>a&amp;b</sca:JobToken>"),
         WsdJob{"7", "a&b"}},
        {"fault", testing::soap_fault_reply("wscn:ServerErrorNotAcceptingJobs", "x"), Error(kPanelMessage)},
        {"fault with status 200", with_status(testing::soap_fault_reply("wscn:ClientErrorInvalidArgs", "bad ticket"), 200),
         Error("Tarayıcı hata verdi: ClientErrorInvalidArgs bad ticket")},
        {"other status", with_status(response("<sca:JobId>7</sca:JobId>"), 403),
         Error("Tarama işi oluşturulamadı (HTTP 403).")},
        {"no job id", response("<sca:JobToken>t</sca:JobToken>"), Error("iş kimliği (JobId) yok")},
        {"no token", response("<sca:JobId>7</sca:JobId>"), Error("iş anahtarı (JobToken) yok")},
        {"an id holding markup is no id", response("<sca:JobId><x>7</x></sca:JobId><sca:JobToken>t</sca:JobToken>"),
         Error("iş kimliği (JobId) yok")},
        {"a token with a stray ampersand is no token", response("<sca:JobId>7</sca:JobId><sca:JobToken>a&b</sca:JobToken>"),
         Error("iş anahtarı (JobToken) yok")},
    };
    for (const Case& c : cases) {
        const auto got = decode_create_reply(as_reply(c.reply));
        // Stops the row here on a mismatch, so *got or error() is never read from the wrong
        // alternative.
        ASSERT_EQ(got.ok(), c.expected.ok()) << c.name;
        if (got) EXPECT_EQ(*got, *c.expected) << c.name;
        else EXPECT_EQ(got.error().message(), c.expected.error().message()) << c.name;
    }
}

// What a step says, as text for the tables: "page:<bytes>", "end" or "error:<message>".
std::string describe(const RetrieveStep& step) {
    if (const auto* page = std::get_if<RetrievedPage>(&step)) {
        // The page bytes become text so table rows can compare images as plain strings.
        return "page:" + std::string(page->image.begin(), page->image.end());
    }
    if (std::holds_alternative<SourceEmpty>(step)) return "end";
    // Anything that is neither a page nor SourceEmpty is taken to be an Error. Otherwise std::get
    // throws and the test fails.
    return "error:" + std::get<Error>(step).message();
}

// Once pages exist, a jam (code ServerErrorMediaJam or a "Jam" reason) is still an error carrying
// the count, and ordinary faults such as AnythingElse end the job. ClientErrorJammed after one
// page stays an error, in the generic wording. With zero pages, NoImagesAvailable, OperationFailed
// and InvalidJobId all mean an empty feeder.
TEST(DecideRetrieveFault, JamThenEndThenEmptyFeeder) {
    const std::vector<FaultCase> cases = {
        {"ServerErrorMediaJam", "", 2, "error:Kağıt sıkıştı (2 sayfa alındı)."},
        {"ServerErrorMediaJam", "", 0, "error:Kağıt sıkıştı."},
        {"ClientErrorJammed", "", 1, "error:Tarayıcı hata verdi: ClientErrorJammed  (1 sayfa alındı)"},
        {"Internal", "Paper Jam", 3, "error:Kağıt sıkıştı (3 sayfa alındı)."},
        {"ClientErrorNoImagesAvailable", "", 3, "end"},
        {"AnythingElse", "whatever", 1, "end"},
        {"ClientErrorNoImagesAvailable", "", 0, "error:Besleyicide (ADF) kağıt yok."},
        {"ServerErrorOperationFailed", "", 0, "error:Besleyicide (ADF) kağıt yok."},
        {"ClientErrorInvalidJobId", "", 0, "error:Besleyicide (ADF) kağıt yok."},
        {"ServerErrorBusy", "", 0, "error:Tarayıcı meşgul. Başka bir tarama sürüyor olabilir."},
        {"Other", "reason", 0, "error:Tarayıcı hata verdi: Other reason"},
    };
    for (const FaultCase& c : cases) {
        EXPECT_EQ(describe(decide_retrieve_fault(SoapFault{c.code, c.reason}, c.pages)), c.expected) << c.code;
    }
}

TEST(DecodeRetrieveReply, RecordedReplies) {
    // A short byte run that every successful path must return unchanged. It is compared as text
    // through describe.
    const std::string jpeg = "\xFF\xD8\xFF\xE0page\xFF\xD9";
    const std::vector<std::uint8_t> jpeg_bytes = bytes_of(jpeg);
    struct Case {
        const char* name;
        testing::DeviceReply reply;
        std::uint32_t pages;
        std::string expected;
    };
    // An MTOM reply with status 500 must still yield the page.
    testing::DeviceReply mtom_500 = testing::mtom_reply(jpeg_bytes, "b1", false);
    mtom_500.status = 500;
    testing::DeviceReply mtom_upper = testing::mtom_reply(jpeg_bytes, "b1", true);
    // Mixed-case media type and parameter name, so content type matching must ignore letter case.
    mtom_upper.content_type = "Multipart/Related; Boundary=\"b1\"";
    testing::DeviceReply mtom_fault = testing::soap_fault_reply("wscn:ClientErrorNoImagesAvailable", "");
    // A fault body labelled multipart. The content type picks the MTOM path, which then reports no
    // image instead of handling the fault.
    mtom_fault.content_type = "multipart/related; boundary=zz";
    testing::DeviceReply plain_404 = testing::jpeg_plain_reply(jpeg_bytes);
    plain_404.status = 404;
    testing::DeviceReply no_jpeg = testing::soap_ok("<sca:RetrieveImageResponse/>");
    // Multipart replies are decoded whatever their status. Plain replies need status 200 and JPEG
    // data somewhere in the body. Faults go through decide_retrieve_fault with the page count,
    // even at status 200.
    const std::vector<Case> cases = {
        {"MTOM image part", testing::mtom_reply(jpeg_bytes, "uuid:b1", true), 0, "page:" + jpeg},
        {"MTOM ignores the status", mtom_500, 0, "page:" + jpeg},
        {"MTOM content type in other letter case", mtom_upper, 1, "page:" + jpeg},
        {"MTOM without an image", mtom_fault, 0, "error:MTOM yanıtında görüntü yok"},
        {"plain JPEG wrapped in other bytes", testing::jpeg_plain_reply(jpeg_bytes), 0, "page:" + jpeg},
        {"plain reply with another status", plain_404, 0, "error:Tarayıcı beklenmeyen yanıt verdi (HTTP 404)."},
        {"plain reply without JPEG data", no_jpeg, 0, "error:Tarayıcı görüntü yerine beklenmeyen yanıt verdi."},
        {"fault after pages ends the job", testing::soap_fault_reply("wscn:ClientErrorNoImagesAvailable", ""), 3, "end"},
        {"fault before any page", testing::soap_fault_reply("wscn:ClientErrorNoImagesAvailable", ""), 0,
         "error:Besleyicide (ADF) kağıt yok."},
        {"jam fault with status 200", with_status(testing::soap_fault_reply("wscn:ServerErrorMediaJam", ""), 200), 2,
         "error:Kağıt sıkıştı (2 sayfa alındı)."},
    };
    for (const Case& c : cases) EXPECT_EQ(describe(decode_retrieve_reply(as_reply(c.reply), c.pages)), c.expected) << c.name;
}

}  // namespace
}  // namespace kavrin::scanner

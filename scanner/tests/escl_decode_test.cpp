/*
 * Tests the eSCL decoders: capabilities documents and HTTP replies become scanner records, and
 * status replies become a state and feeder state. It also tests the decisions taken while
 * scanning: starting or rechecking a feeder, where a created job lives, how long to wait for a
 * page, what a page reply means, and whether a missing document is a jam. Helpers build the
 * replies, and each table row names itself on failure.
 */
#include "scanner/escl_decode.hpp"

#include <gtest/gtest.h>

#include "escl_documents.hpp"

namespace kavrin::scanner {
namespace {

using testing::kCapabilitiesFlatbed;
using testing::kCapabilitiesOtherPrefix;
using testing::kCapabilitiesWithFeeder;

// A reply with the given status, body bytes and headers, and no body error.
HttpResponse response(int status, std::string body = {}, std::vector<HttpHeader> headers = {}) {
    HttpResponse r;
    r.status = status;
    r.headers = std::move(headers);
    r.body.assign(body.begin(), body.end());
    return r;
}

// A reply whose body broke off after "part": the status arrived, then the transfer failed. The
// error text is what the body-failure rows expect.
HttpResponse broken_body(int status) {
    HttpResponse r = response(status, "part");
    r.body_error = Error("transfer closed with 96 bytes remaining to read");
    return r;
}

ScannerInfo device() {
    ScannerInfo info;
    info.id = "d";
    info.host = "10.0.0.5";
    info.port = 80;
    info.root = "eSCL";
    return info;
}

// The record of a document that could not be read.
ScannerInfo other_prefix_none() {
    ScannerInfo info;
    info.id = "10.0.0.5";
    info.name = "eSCL tarayıcı";
    info.host = "10.0.0.5";
    info.port = 80;
    info.root = "eSCL";
    return info;
}

// Expected records share host, port and root. A document without a UUID gets the host as id and a
// default name. An Adf element sets has_adf, and feeder capacity counts only inside it; -1 leaves
// it unset.
TEST(EsclDecode, CapabilitiesDocumentsBecomeRecords) {
    ScannerInfo feeder;
    feeder.id = "4509a320-00a0-008f-00b6-002507510eca";
    feeder.name = "Office Jet 9000";
    feeder.host = "10.0.0.5";
    feeder.port = 80;
    feeder.root = "eSCL";
    feeder.has_adf = true;
    feeder.duplex = true;
    feeder.feeder_capacity = 50;
    feeder.resolutions = {150, 300, 600};
    feeder.serial = "CN12345";
    ScannerInfo flatbed;
    flatbed.id = "10.0.0.5";
    flatbed.name = "eSCL tarayıcı";
    flatbed.host = "10.0.0.5";
    flatbed.port = 80;
    flatbed.root = "eSCL";
    flatbed.resolutions = {75, 600};
    ScannerInfo other_prefix = flatbed;
    other_prefix.id = "x";
    other_prefix.has_adf = true;
    other_prefix.resolutions = {300};
    ScannerInfo feeder_without_extras = flatbed;
    feeder_without_extras.has_adf = true;
    feeder_without_extras.resolutions = {};
    ScannerInfo bad_capacity = feeder_without_extras;
    ScannerInfo attributes = flatbed;
    attributes.id = "00000000-0000-1000-8000-60128be0c9aa";
    attributes.name = "TS5300 series & co";
    attributes.serial = "0A1B2C";
    attributes.resolutions = {75, 300, 600};
    ScannerInfo single = flatbed;
    single.id = "00000000-0000-1000-8000-00bbc1e7a2b1";
    single.name = "MF600 Series";
    single.has_adf = true;
    single.feeder_capacity = 50;
    single.resolutions = {300};
    ScannerInfo feeder_only = flatbed;
    feeder_only.id = "e3248000-80ce-11db-8000-30055c000001";
    feeder_only.name = "DS-900 Sheetfed";
    feeder_only.has_adf = true;
    feeder_only.feeder_capacity = 20;
    feeder_only.resolutions = {200, 300, 600};
    ScannerInfo other_port = flatbed;
    other_port.id = "4509a320-0032-00bd-00c2-0017c8bd0bd8";
    other_port.name = "TASKalfa 2553ci";
    other_port.has_adf = true;
    other_port.duplex = true;
    other_port.resolutions = {150, 600};
    // Wraps an inner fragment in an eSCL root element with the scan prefix bound.
    const auto caps = [](const std::string& inner) {
        return R"(<scan:ScannerCapabilities xmlns:scan="http://schemas.hp.com/imaging/escl/2011/05/03">)" + inner +
               "</scan:ScannerCapabilities>";
    };
    // Text that is not XML still yields a record, one with host as id, the default name and no
    // resolutions.
    const struct { std::string what; std::string document; ScannerInfo expected; } cases[] = {
        {"feeder", kCapabilitiesWithFeeder, feeder},
        {"flatbed", kCapabilitiesFlatbed, flatbed},
        {"other prefix", kCapabilitiesOtherPrefix, other_prefix},
        {"attributes, entities, CDATA", testing::kCapabilitiesAttributes, attributes},
        {"a single resolution", testing::kCapabilitiesSingleResolution, single},
        {"feeder only", testing::kCapabilitiesFeederOnly, feeder_only},
        {"feeder only in UTF-16", testing::capabilities_utf16(), feeder_only},
        {"default namespace", testing::kCapabilitiesOtherPort, other_port},
        {"bare feeder", caps("<scan:Adf></scan:Adf>"), feeder_without_extras},
        {"capacity not a number", caps("<scan:Adf><scan:FeederCapacity>-1</scan:FeederCapacity></scan:Adf>"), bad_capacity},
        {"capacity outside the feeder", caps("<scan:Adf></scan:Adf><scan:FeederCapacity>5</scan:FeederCapacity>"),
         feeder_without_extras},
        {"not XML", "<scan:Adf>", other_prefix_none()},
    };
    // The root is passed as "/eSCL/" and comes back as "eSCL" in every record.
    for (const auto& c : cases) EXPECT_EQ(decode_capabilities(c.document, "10.0.0.5", 80, "/eSCL/"), c.expected) << c.what;
}

// Error chains: a connection error sits under the URL, and a non-2xx status becomes "URL: HTTP n"
// even with a broken body. A 200 with a broken body gives only the transfer error. A 200 body that
// is not a capabilities document gives the URL and the not-eSCL message; this covers one merely
// naming ScannerCapabilities, a truncated one and an empty one.
TEST(EsclDecode, CapabilityRepliesAndTheirFailures) {
    const std::string url = "http://10.0.0.5:80/eSCL/ScannerCapabilities";
    const struct {
        std::string what;
        Result<HttpResponse> reply;
        std::vector<std::string> chain;  // empty: a record
    } cases[] = {
        {"ok", response(200, kCapabilitiesFlatbed), {}},
        {"no connection", Error("Failed to connect"), {url, "Failed to connect"}},
        {"404", response(404, kCapabilitiesFlatbed), {url + ": HTTP 404"}},
        {"500 with a broken body", broken_body(500), {url + ": HTTP 500"}},
        {"200 with a broken body", broken_body(200), {"transfer closed with 96 bytes remaining to read"}},
        {"UTF-16", response(200, testing::capabilities_utf16()), {}},
        {"not eSCL", response(200, "<html>printer</html>"), {url + ": eSCL yanıtı değil"}},
        {"naming ScannerCapabilities is not being one",
         response(200, "<html>ScannerCapabilities</html>"), {url + ": eSCL yanıtı değil"}},
        {"not well formed", response(200, "<ScannerCapabilities>"), {url + ": eSCL yanıtı değil"}},
        {"empty", response(200, ""), {url + ": eSCL yanıtı değil"}},
    };
    for (const auto& c : cases) {
        // Here the root is passed bare, unlike the "/eSCL/" above.
        auto record = capabilities_from_reply(url, c.reply, "10.0.0.5", 80, "eSCL");
        ASSERT_EQ(static_cast<bool>(record), c.chain.empty()) << c.what;
        // On failure the whole chain is compared, URL first.
        if (!record) { EXPECT_EQ(record.error().chain(), c.chain) << c.what; }
    }
}

// A ScannerStatus root with the scan and pwg prefixes bound.
std::string status_doc(const std::string& inner) {
    return R"(<scan:ScannerStatus xmlns:scan="http://schemas.hp.com/imaging/escl/2011/05/03" )"
           R"(xmlns:pwg="http://www.pwg.org/schemas/2010/12/sm">)" + inner + "</scan:ScannerStatus>";
}

// State text is trimmed, and a missing state reads "Unknown". The body is read whatever the status
// code, 404 and 503 included, and a body that is not XML gives Unknown with no feeder state. Only
// a broken body or a connection error gives no status.
TEST(EsclDecode, StatusDocumentsAndReplies) {
    const struct { std::string what; Result<HttpResponse> reply; std::optional<ScannerStatusInfo> status; } cases[] = {
        {"idle loaded",
         response(200, status_doc("<pwg:State> Idle </pwg:State><scan:AdfState>ScannerAdfLoaded</scan:AdfState>")),
         ScannerStatusInfo{"Idle", "ScannerAdfLoaded"}},
        {"no state", response(200, status_doc("<scan:AdfState>ScannerAdfEmpty</scan:AdfState>")),
         ScannerStatusInfo{"Unknown", "ScannerAdfEmpty"}},
        {"404 html", response(404, "<html><body>Not Found</body></html>"), ScannerStatusInfo{"Unknown", std::nullopt}},
        {"503 still read", response(503, status_doc("<pwg:State>Processing</pwg:State>")),
         ScannerStatusInfo{"Processing", std::nullopt}},
        {"busy: a job's state is not the device's", response(200, testing::kStatusBusyNoFeederState),
         ScannerStatusInfo{"Processing", std::nullopt}},
        {"UTF-16", response(200, testing::as_utf16(R"(<?xml version="1.0" encoding="UTF-16"?>)" +
                                                    status_doc("<pwg:State>Idle</pwg:State>"))),
         ScannerStatusInfo{"Idle", std::nullopt}},
        {"not XML", response(200, "State: Idle"), ScannerStatusInfo{"Unknown", std::nullopt}},
        {"broken body", broken_body(200), std::nullopt},
        {"no connection", Error("Failed to connect"), std::nullopt},
    };
    for (const auto& c : cases) {
        auto status = status_from_reply(c.reply);
        ASSERT_EQ(static_cast<bool>(status), c.status.has_value()) << c.what;
        if (status) { EXPECT_EQ(*status, *c.status) << c.what; }
    }
}

// Only a feeder state of exactly ScannerAdfLoaded, letter case and spaces included, starts the
// job, whatever the device state. Any other feeder state is an error, and the empty row's text
// differs when the feeder stands in for a platen. With no feeder state, Idle starts and Processing
// or Unknown rechecks; Processing at kMaxRechecks rechecks is the busy error.
TEST(EsclDecode, AFeederJobStartsOnPaperAndWaitsForABusyDevice) {
    const std::string loaded = "ScannerAdfLoaded";
    const struct {
        const char* what;
        ScannerStatusInfo status;
        std::uint32_t rechecks;
        bool feeder_for_platen;
        std::string expected;  // "start", "recheck" or the error
    } cases[] = {
        {"loaded", {"Idle", loaded}, 0, false, "start"},
        {"loaded while processing", {"Processing", loaded}, 0, false, "start"},
        {"empty", {"Idle", "ScannerAdfEmpty"}, 0, false, "Besleyicide (ADF) kağıt yok."},
        {"empty, no platen", {"Idle", "ScannerAdfEmpty"}, 0, true, "Besleyiciye (ADF) bir sayfa koyun."},
        {"letter case", {"Idle", "scanneradfloaded"}, 0, false, "Besleyicide (ADF) kağıt yok."},
        {"trailing space", {"Idle", "ScannerAdfLoaded "}, 0, false, "Besleyicide (ADF) kağıt yok."},
        {"empty text", {"Idle", ""}, 0, false, "Besleyicide (ADF) kağıt yok."},
        {"idle, no feeder state: the device decides", {"Idle", std::nullopt}, 0, false, "start"},
        {"busy, no feeder state", {"Processing", std::nullopt}, 0, false, "recheck"},
        {"unknown, no feeder state", {"Unknown", std::nullopt}, 4, true, "recheck"},
        {"still busy after the re-checks", {"Processing", std::nullopt}, kMaxRechecks, false,
         "Tarayıcı meşgul. Başka bir tarama sürüyor olabilir."},
    };
    for (const auto& c : cases) {
        auto step = decide_feeder_check(c.status, c.rechecks, c.feeder_for_platen);
        // Folds the step into one comparable word or the error text.
        const std::string got = !step ? step.error().message() : *step == FeederStep::Start ? "start" : "recheck";
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

TEST(EsclDecode, JobCreationRepliesGiveTheJobAddressOrTheError) {
    const struct { std::string what; Result<HttpResponse> reply; std::string job_or_error; bool ok; } cases[] = {
        {"created", response(201, "", {{"Location", "/eSCL/ScanJobs/7"}}), "http://10.0.0.5:80/eSCL/ScanJobs/7", true},
        {"created, broken body ignored",
         [] { auto r = broken_body(201); r.headers = {{"location", "/j"}}; return Result<HttpResponse>(r); }(),
         "http://10.0.0.5:80/j", true},
        {"busy", response(503), "Tarayıcı meşgul. Başka bir tarama sürüyor olabilir.", false},
        {"ok is not created", response(200, "", {{"Location", "/j"}}), "Tarama işi oluşturulamadı (HTTP 200).", false},
        {"conflict", response(409), "Tarama işi oluşturulamadı (HTTP 409).", false},
        {"no location", response(201), "iş adresi (Location) yok", false},
        {"location not text", response(201, "", {{"Location", "/j/\x01"}}), "iş adresi (Location) yok", false},
        {"location unreadable", response(201, "", {{"Location", "http://"}}), "iş adresi (Location) yok", false},
        {"no connection", Error("Connection refused"), "Connection refused", false},
    };
    for (const auto& c : cases) {
        auto job = job_from_reply(device(), c.reply);
        ASSERT_EQ(static_cast<bool>(job), c.ok) << c.what;
        EXPECT_EQ(job ? *job : job.error().message(), c.job_or_error) << c.what;
    }
}

// 500 ms before any page has come, then 800 ms from the first page on, whatever the count.
TEST(EsclDecode, PageRequestWaitsLongerOnceAPageHasArrived) {
    const struct { std::uint32_t pages; std::chrono::milliseconds wait; } cases[] = {
        {0, std::chrono::milliseconds(500)}, {1, std::chrono::milliseconds(800)}, {9, std::chrono::milliseconds(800)}};
    for (const auto& c : cases) EXPECT_EQ(page_request_wait(c.pages), c.wait);
}

// A 200 is a page whatever its type or length, unless its body broke, which gives that body's
// error. 503 is busy even with a broken body, and 404 and 409 mean no document. Any other code,
// 204 and 410 included, is an unexpected reply, and a connection error passes through.
TEST(EsclDecode, PageRepliesDecideTheNextStep) {
    using Kind = PageReply::Kind;
    const struct {
        std::string what;
        Result<HttpResponse> reply;
        std::optional<Kind> kind;
        std::string page_or_error;
    } cases[] = {
        {"page", response(200, "\xFF\xD8jpeg\xFF\xD9", {{"Content-Type", "image/jpeg"}}), Kind::Page, "\xFF\xD8jpeg\xFF\xD9"},
        {"page of any type", response(200, "%PDF", {{"Content-Type", "application/pdf"}}), Kind::Page, "%PDF"},
        {"empty page", response(200), Kind::Page, ""},
        {"busy", response(503), Kind::Busy, ""},
        {"busy with a broken body", broken_body(503), Kind::Busy, ""},
        {"not found", response(404), Kind::NoDocument, ""},
        {"conflict", response(409), Kind::NoDocument, ""},
        {"page cut short", broken_body(200), std::nullopt, "transfer closed with 96 bytes remaining to read"},
        {"gone", response(410), std::nullopt, "Tarayıcı beklenmeyen yanıt verdi (HTTP 410)."},
        {"server error", response(500), std::nullopt, "Tarayıcı beklenmeyen yanıt verdi (HTTP 500)."},
        {"no content", response(204), std::nullopt, "Tarayıcı beklenmeyen yanıt verdi (HTTP 204)."},
        {"no connection", Error("Operation timed out"), std::nullopt, "Operation timed out"},
    };
    for (const auto& c : cases) {
        auto step = decide_page_reply(c.reply);
        ASSERT_EQ(static_cast<bool>(step), c.kind.has_value()) << c.what;
        if (step) {
            EXPECT_EQ(step->kind, *c.kind) << c.what;
            // Busy and no-document rows expect an empty page.
            EXPECT_EQ(std::string(step->page.begin(), step->page.end()), c.page_or_error) << c.what;
        } else {
            EXPECT_EQ(step.error().message(), c.page_or_error) << c.what;
        }
    }
}

// A loaded feeder is rechecked while fewer than five rechecks were made, then the document ends;
// an empty or absent feeder state or a failed status read also ends it. A state with "Jam" in that
// letter case is a jam error counting the pages received, even after five rechecks, but
// "ScannerAdfjam" is not.
TEST(EsclDecode, NoDocumentRechecksALoadedFeederFiveTimesAndReportsAJam) {
    using Step = NoDocumentStep;
    // Each row's status is Idle with the given feeder state, unless the row gives a failed read.
    const auto status = [](std::optional<std::string> adf) { return Result<ScannerStatusInfo>(ScannerStatusInfo{"Idle", adf}); };
    const struct {
        std::string what;
        Result<ScannerStatusInfo> status;
        std::uint32_t rechecks;
        std::uint32_t pages;
        std::optional<Step> step;
        std::string error;
    } cases[] = {
        {"loaded, first", status("ScannerAdfLoaded"), 0, 0, Step::Recheck, ""},
        {"loaded, fifth", status("ScannerAdfLoaded"), 4, 3, Step::Recheck, ""},
        {"loaded, after five", status("ScannerAdfLoaded"), 5, 3, Step::End, ""},
        {"empty", status("ScannerAdfEmpty"), 0, 2, Step::End, ""},
        {"no feeder state", status(std::nullopt), 0, 2, Step::End, ""},
        {"jam", status("ScannerAdfJam"), 0, 2, std::nullopt, "Kağıt sıkıştı (2 sayfa alındı)."},
        {"jam after rechecks", status("ScannerAdfJam"), 5, 0, std::nullopt, "Kağıt sıkıştı (0 sayfa alındı)."},
        {"any jam word", status("AdfJammed"), 1, 4, std::nullopt, "Kağıt sıkıştı (4 sayfa alındı)."},
        {"lower-case jam", status("ScannerAdfjam"), 0, 1, Step::End, ""},
        {"status failed", Result<ScannerStatusInfo>(Error("timed out")), 0, 2, Step::End, ""},
    };
    for (const auto& c : cases) {
        auto step = decide_no_document(c.status, c.rechecks, c.pages);
        ASSERT_EQ(static_cast<bool>(step), c.step.has_value()) << c.what;
        if (step) { EXPECT_EQ(*step, *c.step) << c.what; }
        else { EXPECT_EQ(step.error().message(), c.error) << c.what; }
    }
}

}  // namespace
}  // namespace kavrin::scanner

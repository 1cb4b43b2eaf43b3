// The WIA client against the scripted device: the order of property writes,
// the page-size fallback, the mapping of transfer outcomes, the precedence of
// a stored page error and the cancel flag, the trace, and discovery records.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/image_codec.hpp"
#include "fake_wia.hpp"
#include "scanner/wia/wia_client.hpp"
#include "scanner/wia/wia_discovery.hpp"

namespace kavrin::scanner::wia {
namespace {

using testing::FakeWia;
using testing::FakeWiaDevice;
using testing::bmp_page;

// The first write each scan makes, the format property paired with its value, as the fake records
// it.
const std::string kBmpFormat = "4106=b96b3cab-0728-11d3-9d7b-0000f81ef32e";

// The root carries the device id the fake must match; the scanner id adds a 'wia:' prefix and the
// host is 'USB'.
ScannerInfo wia_scanner(std::string id = "fake:0") {
    ScannerInfo scanner;
    scanner.id = "wia:" + id;
    scanner.name = "Sahte Tarayıcı";
    scanner.host = "USB";
    scanner.root = id;
    scanner.backend = Backend::Wia;
    return scanner;
}

ScanOptions options(ScanSource source, std::uint32_t dpi, bool duplex, bool color) {
    return {source, dpi, duplex, color};
}

struct Scan {
    // Starts as a zero page count and is replaced by wia_scan's result.
    Result<std::uint32_t> outcome = std::uint32_t{0};
    std::vector<std::vector<std::uint8_t>> pages;
};

// Without a caller's flag, a local flag that is never set is passed.
Scan scan(FakeWia& wia, const ScanOptions& how, std::atomic<bool>* cancel = nullptr) {
    std::atomic<bool> own{false};
    Scan result;
    const PageSink sink = [&result](std::uint32_t number, std::vector<std::uint8_t> bytes) {
        // Pages must arrive numbered from 1 with no gaps.
        EXPECT_EQ(number, result.pages.size() + 1);
        result.pages.push_back(std::move(bytes));
        return ok_status();
    };
    result.outcome = wia_scan(wia_scanner(), how, cancel ? *cancel : own, sink, wia.connect());
    return result;
}

struct WriteCase {
    const char* name;
    ScanOptions options;
    std::set<PROPID> refused;
    std::vector<std::string> writes;
};

// The fake records every attempted write as 'property=value', refused ones included. Page size
// 3097 is tried with 0 in every row. Only when the device refuses it does the client write 6149 to
// 6152 as extents, which scale with the dpi: 2481 by 3506 at 300, 1654 by 2338 at 200, 4962 by
// 7013 at 600. A refused 6146 is still listed and does not stop the scan. The last write, 3088,
// differs with source and duplex.
TEST(WiaClient, WritesThePropertiesInOrderWithThePageSizeFallback) {
    const std::vector<WriteCase> cases = {
        {"feeder colour simplex", options(ScanSource::Feeder, 300, false, true), {},
         {kBmpFormat, "6146=1", "4103=3", "4104=24", "6147=300", "6148=300", "3097=0", "3096=0", "3088=32"}},
        {"feeder grey duplex", options(ScanSource::Feeder, 200, true, false), {},
         {kBmpFormat, "6146=2", "4103=2", "4104=8", "6147=200", "6148=200", "3097=0", "3096=0", "3088=4"}},
        {"platen, page size refused at 300", options(ScanSource::Platen, 300, false, true), {3097},
         {kBmpFormat, "6146=1", "4103=3", "4104=24", "6147=300", "6148=300", "3097=0", "6149=0", "6150=0", "6151=2481",
          "6152=3506", "3088=2"}},
        {"extents at 200", options(ScanSource::Platen, 200, false, true), {3097},
         {kBmpFormat, "6146=1", "4103=3", "4104=24", "6147=200", "6148=200", "3097=0", "6149=0", "6150=0", "6151=1654",
          "6152=2338", "3088=2"}},
        {"extents at 600, intent refused", options(ScanSource::Platen, 600, false, true), {3097, 6146},
         {kBmpFormat, "6146=1", "4103=3", "4104=24", "6147=600", "6148=600", "3097=0", "6149=0", "6150=0", "6151=4962",
          "6152=7013", "3088=2"}},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWia wia;
        FakeWiaDevice device;
        device.refused = c.refused;
        // One small page lets each scan reach a successful end.
        device.pages = {bmp_page(8, 8)};
        wia.devices = {device};
        const Scan done = scan(wia, c.options);
        ASSERT_TRUE(done.outcome) << done.outcome.error().full();
        EXPECT_EQ(wia.writes, c.writes);
    }
}

struct OutcomeCase {
    const char* name;
    std::uint32_t pages;
    HrStatus end;
    std::variant<std::uint32_t, std::string> expected;
};

// A paper-empty or timeout end after at least one page counts as success with that page count;
// with no pages it becomes an error. A jam reports how many pages arrived. A device error after
// pages still fails, though the pages stay delivered. A driver's own description, when given,
// replaces the standard text, and the HRESULT follows in hex.
TEST(WiaClient, MapsTheTransferOutcome) {
    const std::vector<OutcomeCase> cases = {
        {"feeder emptied after three pages", 3, {WIA_ERROR_PAPER_EMPTY}, 3u},
        {"empty feeder", 0, {WIA_ERROR_PAPER_EMPTY}, "Besleyicide (ADF) kağıt yok."},
        {"jam at the first sheet", 0, {WIA_ERROR_PAPER_JAM}, "Kağıt sıkıştı (0 sayfa alındı)."},
        {"jam after two pages", 2, {WIA_ERROR_PAPER_JAM}, "Kağıt sıkıştı (2 sayfa alındı)."},
        {"offline", 0, {WIA_ERROR_OFFLINE}, "Tarayıcı kapalı ya da bağlı değil."},
        {"busy after a page", 1, {WIA_ERROR_BUSY}, "Tarayıcı meşgul. Başka bir tarama sürüyor olabilir."},
        {"cover open", 0, {WIA_ERROR_COVER_OPEN}, "Tarayıcının kapağı açık."},
        {"timeout after a page", 1, {E_TIMEOUT}, 1u},
        {"timeout at once", 0, {E_TIMEOUT}, "Besleyicide (ADF) kağıt yok ya da tarayıcı yanıt vermedi."},
        {"success", 2, {S_OK}, 2u},
        {"no page, success", 0, {S_OK}, 0u},
        {"device error", 0, {WIA_ERROR_DEVICE_COMMUNICATION},
         "Tarama başlatılamadı: Aygıtla iletişim kurulamadı. (0x8021000a)"},
        {"driver's own description", 0, {E_FAIL, "sürücünün iletisi"},
         "Tarama başlatılamadı: sürücünün iletisi (0x80004005)"},
        // A device fault mid-stack is reported; the pages stay delivered.
        {"device error after two pages", 2, {WIA_ERROR_DEVICE_COMMUNICATION},
         "Tarama yarıda kesildi (2 sayfa alındı): Aygıtla iletişim kurulamadı. (0x8021000a)"},
    };
    for (const OutcomeCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWia wia;
        FakeWiaDevice device;
        device.pages.assign(c.pages, bmp_page(16, 12));
        device.end = c.end;
        wia.devices = {device};
        const Scan done = scan(wia, options(ScanSource::Feeder, 300, false, true));
        // Every page the device produced reaches the sink, whatever the outcome.
        EXPECT_EQ(done.pages.size(), c.pages);
        if (const auto* pages = std::get_if<std::uint32_t>(&c.expected)) {
            ASSERT_TRUE(done.outcome) << done.outcome.error().full();
            EXPECT_EQ(done.outcome.value(), *pages);
        } else {
            ASSERT_FALSE(done.outcome);
            EXPECT_EQ(done.outcome.error().message(), std::get<std::string>(c.expected));
        }
    }
}

// Pages stream in as BMP, and the sink receives JPEG; the first page keeps its 40 by 30 size.
TEST(WiaClient, DeliversEachPageAsJpegOfTheStreamedImage) {
    FakeWia wia;
    FakeWiaDevice device;
    device.pages = {bmp_page(40, 30), bmp_page(20, 10)};
    wia.devices = {device};
    const Scan done = scan(wia, options(ScanSource::Feeder, 300, false, true));
    ASSERT_TRUE(done.outcome);
    ASSERT_EQ(done.pages.size(), 2u);
    EXPECT_EQ(sniff_image_format(done.pages[0]), ImageFormat::Jpeg);
    auto first = decode_image(done.pages[0]);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->width, 40u);
    EXPECT_EQ(first->height, 30u);
}

// The second page can be two bytes that cannot be decoded. The cancel flag is raised from the
// fake's after_page hook: after page 1, or after the bad page 2 when both are set. A decode
// failure wins over cancel, and cancel wins over both a success and a failure end. In every row
// only the first page is delivered.
TEST(WiaClient, AStoredPageErrorComesBeforeCancelAndTheTransferOutcome) {
    struct Case {
        const char* name;
        bool bad_second_page;
        bool cancel_after_first;
        HrStatus end;
        std::string message;
        std::size_t pages;
    };
    const std::vector<Case> cases = {
        {"cancel, then success", false, true, {S_OK}, "Tarama iptal edildi.", 1},
        {"cancel, then a failure code", false, true, {WIA_ERROR_GENERAL_ERROR}, "Tarama iptal edildi.", 1},
        {"undecodable page, then a failure code", true, false, {WIA_ERROR_GENERAL_ERROR},
         "tarayıcıdan gelen görüntü çözülemedi", 1},
        {"undecodable page, then cancel", true, true, {S_OK}, "tarayıcıdan gelen görüntü çözülemedi", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> cancel{false};
        FakeWia wia;
        FakeWiaDevice device;
        device.pages = {bmp_page(8, 8), c.bad_second_page ? std::vector<std::uint8_t>{'P', '6'} : bmp_page(8, 8),
                        bmp_page(8, 8)};
        device.end = c.end;
        device.after_page = [&](std::uint32_t n) {
            if (c.cancel_after_first && n == (c.bad_second_page ? 2u : 1u)) cancel = true;
        };
        wia.devices = {device};
        const Scan done = scan(wia, options(ScanSource::Feeder, 300, false, true), &cancel);
        ASSERT_FALSE(done.outcome);
        EXPECT_EQ(done.outcome.error().message(), c.message);
        EXPECT_EQ(done.pages.size(), c.pages);
    }
}

// A resolution the device refuses ends the scan with the property number in the message. A dpi
// outside 1 to 9600, including 0 and the largest uint32, is refused before the device is opened or
// written to.
TEST(WiaClient, EndsOnARefusedResolutionAndAnAbsurdOneBeforeTouchingTheDevice) {
    {
        FakeWia wia;
        FakeWiaDevice device;
        device.refused = {WIA_IPS_XRES};
        wia.devices = {device};
        const Scan done = scan(wia, options(ScanSource::Feeder, 600, false, true));
        ASSERT_FALSE(done.outcome);
        EXPECT_EQ(done.outcome.error().message(), "600 DPI ayarlanamadı: tarayıcı ayarı 6147 yazılamadı");
    }
    for (std::uint32_t dpi : {0u, 9601u, 4294967295u}) {
        FakeWia wia;
        wia.devices = {FakeWiaDevice{}};
        const Scan done = scan(wia, options(ScanSource::Platen, dpi, false, true));
        ASSERT_FALSE(done.outcome);
        EXPECT_EQ(done.outcome.error().message(),
                  std::to_string(dpi) + " DPI ayarlanamadı: çözünürlük 1 ile 9600 arasında olmalı");
        EXPECT_FALSE(wia.opened);
        EXPECT_TRUE(wia.writes.empty());
    }
}

// Each case breaks one part of the fake through arrange and compares full() rather than message().
// The cases are a failing device manager, a device whose id no longer matches the scanner's root,
// a missing feeder or flatbed item, and a device without transfer.
TEST(WiaClient, ReportsWhatCannotBeOpenedOrFound) {
    struct Case {
        const char* name;
        std::function<void(FakeWia&)> arrange;
        ScanSource source;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"no device manager", [](FakeWia& w) { w.manager_failure = HrFailure{E_MOD_NOT_FOUND, "kitaplık yok"}; },
         ScanSource::Platen, "yerel tarayıcı katmanı (SANE) açılamadı: kitaplık yok"},
        {"unknown device", [](FakeWia& w) { w.devices[0].id = "başka"; }, ScanSource::Platen,
         "Tarayıcı açılamadı (Aygıt bulunamadı.). Cihaz açık ve kablosu bağlı olmalı; \"scanimage -L\" onu "
         "listelemeli."},
        {"no feeder", [](FakeWia& w) { w.devices[0].feeder = false; }, ScanSource::Feeder,
         "Bu tarayıcının sürücüsü besleyici (ADF) sunmuyor."},
        {"no flatbed", [](FakeWia& w) { w.devices[0].flatbed = false; }, ScanSource::Platen,
         "Tarayıcının cam yüzeyi bulunamadı."},
        {"no transfer", [](FakeWia& w) { w.devices[0].transfer = false; }, ScanSource::Platen,
         "tarayıcının SANE sürücüsü görüntü aktarımı sunmuyor: Uygulanmadı."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWia wia;
        wia.devices = {FakeWiaDevice{}};
        c.arrange(wia);
        const Scan done = scan(wia, options(c.source, 300, false, true));
        ASSERT_FALSE(done.outcome);
        EXPECT_EQ(done.outcome.error().full(), c.message);
    }
}

// The trace goes to stderr only while KAVRIN_WIA_DEBUG is set, even to an empty string, and the
// variable is unset again afterwards. It lists each property write with its result, including the
// refused page size and the extents that follow, then the transfer steps.
TEST(WiaClient, TracesEveryStepOnlyWhenAsked) {
    FakeWia wia;
    FakeWiaDevice device;
    device.pages = {bmp_page(8, 8)};
    device.refused = {WIA_IPS_PAGE_SIZE};
    wia.devices = {device};
    // The page's byte count appears in the expected callback line.
    const auto size = device.pages[0].size();

    ::unsetenv("KAVRIN_WIA_DEBUG");
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(scan(wia, options(ScanSource::Platen, 300, false, true)).outcome);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    ::setenv("KAVRIN_WIA_DEBUG", "", 1);
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(scan(wia, options(ScanSource::Platen, 300, false, true)).outcome);
    const std::string trace = ::testing::internal::GetCapturedStderr();
    ::unsetenv("KAVRIN_WIA_DEBUG");
    EXPECT_EQ(trace,
              "[wia] cihaz açıldı\n"
              "[wia] giriş öğesi bulundu\n"
              "[wia] özellik deposu alındı\n"
              "[wia] özellik 4106 = b96b3cab-0728-11d3-9d7b-0000f81ef32e: başarılı\n"
              "[wia] özellik 6146 = 1: başarılı\n"
              "[wia] özellik 4103 = 3: başarılı\n"
              "[wia] özellik 4104 = 24: başarılı\n"
              "[wia] özellik 6147 = 300: başarılı\n"
              "[wia] özellik 6148 = 300: başarılı\n"
              "[wia] özellik 3097 = 0: 0x80070057 (Parametre yanlış.)\n"
              "[wia] özellik 6149 = 0: başarılı\n"
              "[wia] özellik 6150 = 0: başarılı\n"
              "[wia] özellik 6151 = 2481: başarılı\n"
              "[wia] özellik 6152 = 3506: başarılı\n"
              "[wia] özellik 3088 = 2: başarılı\n"
              "[wia] özellikler yazıldı\n"
              "[wia] Download başlıyor\n"
              "[wia] yeni akış: Feeder\n"
              "[wia] geri çağrı: mesaj=2 %100 bayt=" +
                  std::to_string(size) +
                  " hr=0x00000000\n"
                  "[wia] Download bitti: başarılı\n");
}

// Three of the four devices are listed, and the camera type is left out. A device that fails to
// open is still listed, with host 'Windows' and a feeder but no duplex. A device with no
// capability bits gets has_adf from its feeder item.
TEST(WiaDiscovery, ListsScannersWithTheirFeederAndHost) {
    FakeWia wia;
    FakeWiaDevice usb;
    usb.id = "usb:1";
    usb.name = "USB Tarayıcı";
    usb.port_name = "epson2:libusb:001:004";
    usb.capabilities = FEED | DUP;
    FakeWiaDevice camera;
    camera.id = "cam:1";
    camera.dev_type = static_cast<std::int32_t>(StiDeviceTypeDigitalCamera << 16 | 1);
    FakeWiaDevice unopened;
    unopened.id = "gone:1";
    unopened.name = "Kapalı";
    unopened.open_failure = HrFailure{WIA_ERROR_OFFLINE, {}};
    FakeWiaDevice feeder_item_only;
    feeder_item_only.id = "local:1";
    feeder_item_only.capabilities = 0;
    feeder_item_only.pnp_id = "sheetfed scanner";
    wia.devices = {usb, camera, unopened, feeder_item_only};

    const std::vector<ScannerInfo> found = wia_devices(wia.connect());
    ASSERT_EQ(found.size(), 3u);
    // The FEED and DUP bits give has_adf and duplex; the resolutions come out as 200 and 300.
    EXPECT_EQ(found[0], (ScannerInfo{.id = "wia:usb:1", .name = "USB Tarayıcı", .host = "USB", .port = 0,
                                     .root = "usb:1", .has_adf = true, .duplex = true, .feeder_capacity = std::nullopt,
                                     .resolutions = {200, 300}, .serial = std::nullopt, .backend = Backend::Wia}));
    EXPECT_EQ(found[1].name, "Kapalı");
    EXPECT_EQ(found[1].host, "Windows");
    EXPECT_TRUE(found[1].has_adf);
    EXPECT_FALSE(found[1].duplex);
    EXPECT_EQ(found[2].id, "wia:local:1");
    EXPECT_TRUE(found[2].has_adf);  // its feeder item, though no capability bit says so
    EXPECT_FALSE(found[2].duplex);

    // An enumeration that fails lists nothing and gives its failure.
    wia.listing_failure = HrFailure{E_TIMEOUT, "tarayıcı yardımcısı 15 saniyede yanıt vermedi"};
    const WiaListing silent = wia_listing(wia.connect());
    EXPECT_TRUE(silent.devices.empty());
    EXPECT_EQ(silent.failure, wia.listing_failure);

    // With the manager failing, wia_devices lists nothing and wia_listing reports no failure, even
    // though listing_failure is still set.
    wia.manager_failure = HrFailure{E_MOD_NOT_FOUND, {}};
    EXPECT_TRUE(wia_devices(wia.connect()).empty());
    EXPECT_FALSE(wia_listing(wia.connect()).failure);
}

}  // namespace
}  // namespace kavrin::scanner::wia

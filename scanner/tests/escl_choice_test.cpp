/*
 * Tests the eSCL choices: the resolution a source's offer yields, the job settings sent for asked
 * options against a decoded capabilities document, the note telling what differs, and a record's
 * own resolution. Each test is a table whose rows name themselves on failure.
 */
#include "scanner/escl_choice.hpp"

#include <gtest/gtest.h>

#include <string>

#include "escl_documents.hpp"
#include "scanner/escl_decode.hpp"

namespace kavrin::scanner {
namespace {

// An offer of listed resolutions and, if given, ranges, read as the rows show: lowest, highest,
// step.
SourceOffer offering(std::vector<std::uint32_t> resolutions, std::vector<ResolutionRange> ranges = {}) {
    SourceOffer offer;
    offer.resolutions = std::move(resolutions);
    offer.ranges = std::move(ranges);
    return offer;
}

// The rows show these rules. The nearest value wins, and a tie goes up: 100 or 300 for 200 gives
// 300. Values below a floor between 101 and 150 are passed over unless nothing else is offered. A
// range offers its lowest plus whole steps: 100 to 1200 by 300 gives 100, 400 and so on, so 200
// gets 400. Step 0 acts as 1.
TEST(EsclChoice, TheNearestOfferedResolutionTheHigherOnATieAndReadable) {
    const struct {
        const char* what;
        std::uint32_t asked;
        SourceOffer offer;
        std::optional<std::uint32_t> chosen;
    } cases[] = {
        {"offered as asked", 300, offering({200, 300, 600}), 300},
        {"only 300 for 200", 200, offering({300}), 300},
        {"100 and 300 for 200: the tie goes up", 200, offering({100, 300}), 300},
        {"nearer below", 300, offering({75, 250, 600}), 250},
        {"nearer above", 200, offering({150, 240}), 240},
        {"below the readable floor is passed over", 150, offering({75, 100, 300}), 300},
        {"only unreadable ones: the highest", 200, offering({75, 100}), 100},
        {"150 is readable", 200, offering({75, 150, 400}), 150},
        {"nothing listed", 200, offering({}), std::nullopt},
        {"a range holds the asked one", 200, offering({}, {{75, 1200, 1}}), 200},
        {"a range with steps", 200, offering({}, {{100, 1200, 300}}), 100 + 300},
        {"a range below the floor, stepping over it", 200, offering({}, {{100, 1000, 100}}), 200},
        {"a range above the asked one", 200, offering({}, {{400, 1200, 200}}), 400},
        {"a range with step 0 counts as step 1", 300, offering({}, {{100, 600, 0}}), 300},
        {"a range and discrete values", 250, offering({240}, {{300, 600, 300}}), 240},
    };
    for (const auto& c : cases) EXPECT_EQ(choose_resolution(c.asked, c.offer), c.chosen) << c.what;
}

// Options for one scan: source, dpi, colour or grey, and duplex only when asked.
ScanOptions asked(ScanSource source, std::uint32_t dpi, bool colour, bool duplex = false) {
    ScanOptions options;
    options.source = source;
    options.dpi = dpi;
    options.color = colour;
    options.duplex = duplex;
    return options;
}

// A document that does not parse fails the test here but still yields an empty offer, so the
// remaining rows run.
EsclOffer offer_of(const std::string& document) {
    auto parsed = parse_xml_document(document);
    EXPECT_TRUE(parsed);
    return parsed ? decode_offer(*parsed) : EsclOffer{};
}

// "source dpi mode format duplex [feeder for platen]" or the error.
std::string outcome(const Result<EsclJobSettings>& settings) {
    if (!settings) return settings.error().message();
    return std::string(scan_source_name(settings->source)) + " " + std::to_string(settings->dpi) + " " +
           settings->color_mode + " " + settings->format + (settings->duplex ? " duplex" : "") +
           (settings->feeder_for_platen ? " for-platen" : "");
}

// Fall-backs the rows show: the feeder asked of a flatbed gives the platen, and the platen asked
// of a feeder-only device gives the feeder marked for-platen. Duplex is dropped where not offered.
// Grey falls to RGB48 when neither Grayscale8 nor RGB24 is listed, and a device listing nothing
// gets the options as asked.
TEST(EsclChoice, TheDeviceIsAskedOnlyForWhatItOffers) {
    using testing::kCapabilitiesAttributes;
    using testing::kCapabilitiesFeederOnly;
    using testing::kCapabilitiesOtherPort;
    using testing::kCapabilitiesSingleResolution;
    using testing::kCapabilitiesWithFeeder;
    // Offers PDF and PNG but no JPEG; the error names both, so DocumentFormatExt entries count as
    // offered formats.
    const std::string no_jpeg = R"(<ScannerCapabilities><Platen><PlatenInputCaps>
        <ColorMode>RGB24</ColorMode><DocumentFormat>application/pdf</DocumentFormat><DocumentFormatExt>image/png</DocumentFormatExt>
        <XResolution>300</XResolution></PlatenInputCaps></Platen></ScannerCapabilities>)";
    const std::string black_and_white = R"(<ScannerCapabilities><Platen><PlatenInputCaps>
        <ColorMode>BlackAndWhite1</ColorMode><ColorMode>RGB48</ColorMode><XResolution>300</XResolution>
        </PlatenInputCaps></Platen></ScannerCapabilities>)";
    // No source at all: the choice passes the asked values through rather than failing.
    const std::string listing_nothing = "<ScannerCapabilities/>";
    const struct {
        const char* what;
        std::string document;
        ScanOptions options;
        std::string expected;
    } cases[] = {
        {"single resolution, feeder", kCapabilitiesSingleResolution, asked(ScanSource::Feeder, 200, false),
         "Feeder 300 Grayscale8 image/jpeg"},
        {"single resolution, platen, colour", kCapabilitiesSingleResolution, asked(ScanSource::Platen, 200, true),
         "Platen 300 RGB24 image/jpeg"},
        {"single resolution has no duplex", kCapabilitiesSingleResolution, asked(ScanSource::Feeder, 300, true, true),
         "Feeder 300 RGB24 image/jpeg"},
        {"attributes: colour only", kCapabilitiesAttributes, asked(ScanSource::Platen, 200, false),
         "Platen 300 RGB24 image/jpeg"},
        {"attributes: the feeder asked of a flatbed", kCapabilitiesAttributes, asked(ScanSource::Feeder, 300, true),
         "Platen 300 RGB24 image/jpeg"},
        {"feeder only: the platen asked for", kCapabilitiesFeederOnly, asked(ScanSource::Platen, 300, true),
         "Feeder 300 RGB24 image/jpeg for-platen"},
        {"feeder only: 200 offered", kCapabilitiesFeederOnly, asked(ScanSource::Feeder, 200, false),
         "Feeder 200 Grayscale8 image/jpeg"},
        {"other port: grey only, duplex", kCapabilitiesOtherPort, asked(ScanSource::Feeder, 300, true, true),
         "Feeder 150 Grayscale8 image/jpeg duplex"},
        {"the feeder's own resolutions", kCapabilitiesWithFeeder, asked(ScanSource::Feeder, 200, false),
         "Feeder 150 Grayscale8 image/jpeg"},
        {"the platen's own resolutions: 100 is too few", kCapabilitiesWithFeeder, asked(ScanSource::Platen, 200, false),
         "Platen 1200 Grayscale8 image/jpeg"},
        {"no JPEG", no_jpeg, asked(ScanSource::Platen, 300, true),
         "Tarayıcı JPEG görüntü vermiyor (sunduğu biçimler: application/pdf, image/png)."},
        {"neither grey nor RGB24", black_and_white, asked(ScanSource::Platen, 300, false),
         "Platen 300 RGB48 image/jpeg"},
        {"a device that lists nothing is asked as chosen", listing_nothing, asked(ScanSource::Feeder, 200, true, true),
         "Feeder 200 RGB24 image/jpeg duplex"},
    };
    // Each row decodes its document afresh and reduces the choice to one comparable line.
    for (const auto& c : cases) EXPECT_EQ(outcome(choose_job_settings(c.options, offer_of(c.document))), c.expected) << c.what;
}

TEST(EsclChoice, TheNoteSaysWhatDiffersFromTheChoice) {
    // Aggregate order of EsclJobSettings: source, duplex, dpi, colour mode, format, feeder for
    // platen. The format is image/jpeg in every row.
    const auto sent = [](ScanSource source, std::uint32_t dpi, std::string mode, bool duplex = false, bool for_platen = false) {
        return EsclJobSettings{source, duplex, dpi, std::move(mode), "image/jpeg", for_platen};
    };
    const struct {
        const char* what;
        ScanOptions options;
        EsclJobSettings sent;
        // The note lists differences in the order source, resolution, colour. It says nothing when
        // all match or when the feeder only stands in for a missing platen. In "everything", the
        // lost duplex goes unmentioned beside the change to the platen.
        std::optional<std::string> note;
    } cases[] = {
        {"as chosen", asked(ScanSource::Feeder, 300, true, true), sent(ScanSource::Feeder, 300, "RGB24", true), std::nullopt},
        {"resolution", asked(ScanSource::Feeder, 200, false), sent(ScanSource::Feeder, 300, "Grayscale8"),
         "Tarayıcının sunduğu ayarlarla tarandı: 200 dpi yerine 300 dpi."},
        {"everything", asked(ScanSource::Feeder, 200, false, true), sent(ScanSource::Platen, 300, "RGB24"),
         "Tarayıcının sunduğu ayarlarla tarandı: besleyici (ADF) yerine cam yüzeyi, 200 dpi yerine 300 dpi, gri yerine "
         "renkli."},
        {"simplex", asked(ScanSource::Feeder, 300, true, true), sent(ScanSource::Feeder, 300, "RGB24"),
         "Tarayıcının sunduğu ayarlarla tarandı: çift yüz yerine tek yüz."},
        {"the feeder standing in for a missing platen is no news", asked(ScanSource::Platen, 300, true),
         sent(ScanSource::Feeder, 300, "RGB24", false, true), std::nullopt},
        {"black and white", asked(ScanSource::Platen, 300, false), sent(ScanSource::Platen, 300, "BlackAndWhite1"),
         "Tarayıcının sunduğu ayarlarla tarandı: gri yerine siyah-beyaz."},
    };
    for (const auto& c : cases) EXPECT_EQ(settings_note(c.options, c.sent), c.note) << c.what;
}

// With nothing offered, the asked 200 comes back unchanged; {100, 300} is a tie that goes up to
// 300.
TEST(EsclChoice, ARecordAloneGivesItsNearestResolution) {
    EXPECT_EQ(choose_record_resolution(200, {300}), 300u);
    EXPECT_EQ(choose_record_resolution(200, {100, 300}), 300u);
    EXPECT_EQ(choose_record_resolution(200, {}), 200u);
}

}  // namespace
}  // namespace kavrin::scanner

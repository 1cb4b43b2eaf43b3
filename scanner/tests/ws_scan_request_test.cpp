/*
 * Tests the builders of WS-Scan SOAP bodies: scan_ticket's CreateScanJobRequest for each source,
 * duplex, colour and rotation choice; rotated_maximum's decision from a scanner configuration; and
 * the RetrieveImage and CancelJob requests that name a job. The exact string comparisons pin
 * element order and the fixed ticket values. The table tests wrap each body in an envelope and
 * query it by XPath, so only the values under test matter. The escaping case checks that job
 * fields taken from a device cannot add elements of their own.
 */
#include "scanner/ws_scan_request.hpp"

#include <gtest/gtest.h>

#include "fake_ws_scan_device.hpp"
#include "scanner/soap.hpp"

namespace kavrin::scanner {
namespace {

using testing::xpath_count;
using testing::xpath_text;

// Gives the XPath helpers a whole SOAP document to query from soap:Envelope down; no assertion
// checks the address or action passed here.
std::string in_envelope(const std::string& body) { return soap_envelope("http://h:80/s", "a", body); }

TEST(ScanTicket, PlatenInGreyIsExact) {
    // The fields are source, dpi, duplex and colour in that order: the third bool asks for both
    // sides, and the fourth chooses RGB24, while false gives Grayscale8.
    const ScanOptions options{ScanSource::Platen, 300, true, false};
    // With rotated false the input size and the scan region are both 8266 wide by 11690 high, and
    // the region starts at offset 0,0. The fixed jfif format, quality 90 and ImagesToTransfer 0
    // are pinned by this exact text.
    EXPECT_EQ(scan_ticket(options, false),
              "<sca:CreateScanJobRequest><sca:ScanTicket><sca:JobDescription><sca:JobName>Kavrin</sca:JobName>"
              "<sca:JobOriginatingUserName>Kavrin</sca:JobOriginatingUserName></sca:JobDescription>"
              "<sca:DocumentParameters><sca:Format>jfif</sca:Format>"
              "<sca:CompressionQualityFactor>90</sca:CompressionQualityFactor>"
              "<sca:ImagesToTransfer>0</sca:ImagesToTransfer><sca:InputSource>Platen</sca:InputSource>"
              "<sca:InputSize><sca:InputMediaSize><sca:Width>8266</sca:Width><sca:Height>11690</sca:Height>"
              "</sca:InputMediaSize></sca:InputSize><sca:MediaSides><sca:MediaFront><sca:ScanRegion>"
              "<sca:ScanRegionXOffset>0</sca:ScanRegionXOffset><sca:ScanRegionYOffset>0</sca:ScanRegionYOffset>"
              "<sca:ScanRegionWidth>8266</sca:ScanRegionWidth><sca:ScanRegionHeight>11690</sca:ScanRegionHeight>"
              "</sca:ScanRegion><sca:ColorProcessing>Grayscale8</sca:ColorProcessing><sca:Resolution>"
              "<sca:Width>300</sca:Width><sca:Height>300</sca:Height></sca:Resolution></sca:MediaFront>"
              "</sca:MediaSides></sca:DocumentParameters></sca:ScanTicket></sca:CreateScanJobRequest>");
}

TEST(ScanTicket, SourceSidesColourAndOrientation) {
    // sides is the expected number of MediaSides children: 1 for MediaFront only, 2 for MediaFront
    // and MediaBack.
    struct Case {
        const char* name;
        ScanOptions options;
        bool rotated;
        const char* input_source;
        int sides;
        const char* width;
        const char* height;
        const char* color;
    };
    // Duplex only turns the feeder into ADFDuplex, and the platen stays single-sided even when
    // duplex is set. Rotation swaps width and height in both the input size and the region, for
    // example giving 11690 wide by 8266 high.
    const std::vector<Case> cases = {
        {"feeder simplex", {ScanSource::Feeder, 200, false, true}, false, "ADF", 1, "8266", "11690", "RGB24"},
        {"feeder duplex", {ScanSource::Feeder, 600, true, false}, false, "ADFDuplex", 2, "8266", "11690", "Grayscale8"},
        {"platen ignores duplex", {ScanSource::Platen, 300, true, true}, false, "Platen", 1, "8266", "11690", "RGB24"},
        {"rotated maximum swaps the sizes", {ScanSource::Platen, 300, false, false}, true, "Platen", 1, "11690", "8266",
         "Grayscale8"},
        {"rotated duplex", {ScanSource::Feeder, 150, true, true}, true, "ADFDuplex", 2, "11690", "8266", "RGB24"},
    };
    // The path ends in a slash so that element names can be appended directly.
    const std::string p = "/soap:Envelope/soap:Body/sca:CreateScanJobRequest/sca:ScanTicket/sca:DocumentParameters/";
    for (const Case& c : cases) {
        const std::string envelope = in_envelope(scan_ticket(c.options, c.rotated));
        // The same dpi is expected on both resolution axes of every side.
        const std::string dpi = std::to_string(c.options.dpi);
        EXPECT_EQ(xpath_text(envelope, p + "sca:InputSource"), std::optional<std::string>(c.input_source)) << c.name;
        EXPECT_EQ(xpath_text(envelope, p + "sca:InputSize/sca:InputMediaSize/sca:Width"),
                  std::optional<std::string>(c.width)) << c.name;
        EXPECT_EQ(xpath_text(envelope, p + "sca:InputSize/sca:InputMediaSize/sca:Height"),
                  std::optional<std::string>(c.height)) << c.name;
        // These three counts together fix the shape: exactly one MediaFront, and a MediaBack only
        // when duplex, so simplex tickets carry no back side at all.
        EXPECT_EQ(xpath_count(envelope, p + "sca:MediaSides/*"), c.sides) << c.name;
        EXPECT_EQ(xpath_count(envelope, p + "sca:MediaSides/sca:MediaFront"), 1) << c.name;
        EXPECT_EQ(xpath_count(envelope, p + "sca:MediaSides/sca:MediaBack"), c.sides - 1) << c.name;
        for (const char* side : {"MediaFront", "MediaBack"}) {
            // A simplex ticket has no back side to query, and xpath_text would yield an empty
            // optional for it, so that side is skipped.
            if (std::string(side) == "MediaBack" && c.sides == 1) continue;
            const std::string m = p + "sca:MediaSides/sca:" + side + "/";
            // Both sides must repeat the same region, colour and resolution, so a back side cannot
            // drift from the front.
            EXPECT_EQ(xpath_text(envelope, m + "sca:ScanRegion/sca:ScanRegionWidth"), std::optional<std::string>(c.width));
            EXPECT_EQ(xpath_text(envelope, m + "sca:ScanRegion/sca:ScanRegionHeight"),
                      std::optional<std::string>(c.height));
            EXPECT_EQ(xpath_text(envelope, m + "sca:ColorProcessing"), std::optional<std::string>(c.color));
            EXPECT_EQ(xpath_text(envelope, m + "sca:Resolution/sca:Width"), std::optional<std::string>(dpi));
            EXPECT_EQ(xpath_text(envelope, m + "sca:Resolution/sca:Height"), std::optional<std::string>(dpi));
        }
    }
}

// From these cases, rotated_maximum is true only when the chosen maximum size is at least 11690
// wide and below 11690 high, so 11690 by 8500 turns the ticket while 11689 by 8500 and 12000 by
// 11690 do not.
TEST(RotatedMaximum, WideAndLowMaximumTurnsTheTicket) {
    // Builds one wscn size element with Width and Height children, written as raw text so that
    // unparsable values can be fed in.
    const auto size = [](std::string_view element, std::string_view w, std::string_view h) {
        return "<wscn:" + std::string(element) + "><wscn:Width>" + std::string(w) + "</wscn:Width><wscn:Height>" +
               std::string(h) + "</wscn:Height></wscn:" + std::string(element) + ">";
    };
    struct Case {
        const char* name;
        std::string configuration;
        ScanSource source;
        bool rotated;
    };
    // A platen without its own maximum uses the feeder's, and a feeder prefers its own but falls
    // back to the platen's. "+11690" is still read as 11690. An unparsable width, a missing height
    // or no size at all gives false rather than an error.
    const std::vector<Case> cases = {
        {"platen 11690 by 8500", size("PlatenMaximumSize", "11690", "8500"), ScanSource::Platen, true},
        {"platen 8500 by 11700", size("PlatenMaximumSize", "8500", "11700"), ScanSource::Platen, false},
        {"height of exactly A4 is not low", size("PlatenMaximumSize", "12000", "11690"), ScanSource::Platen, false},
        {"width just below A4 height", size("PlatenMaximumSize", "11689", "8500"), ScanSource::Platen, false},
        {"platen falls back to the feeder's size", size("ADFMaximumSize", "+11690", "8500"), ScanSource::Platen, true},
        {"feeder prefers its own size",
         size("PlatenMaximumSize", "11690", "8500") + size("ADFMaximumSize", "8500", "14000"), ScanSource::Feeder, false},
        {"feeder falls back to the platen's size", size("PlatenMaximumSize", "11690", "8500"), ScanSource::Feeder, true},
        {"unparsable width", size("PlatenMaximumSize", "wide", "8500"), ScanSource::Platen, false},
        {"missing height", "<wscn:PlatenMaximumSize><wscn:Width>12000</wscn:Width></wscn:PlatenMaximumSize>",
         ScanSource::Platen, false},
        {"no maximum size", "<wscn:ScannerConfiguration/>", ScanSource::Platen, false},
    };
    // The configuration text is passed as it is, without an envelope around it.
    for (const Case& c : cases) EXPECT_EQ(rotated_maximum(c.configuration, c.source), c.rotated) << c.name;
}

TEST(JobRequests, NameTheJobAndThePage) {
    // WsdJob holds the job id and then the job token, both echoed into every request about that
    // job.
    const WsdJob job{"42", "tok-1"};
    // The page number is appended to a fixed document name prefix, so page 3 ends in "-3".
    EXPECT_EQ(retrieve_image_request(job, 3),
              "<sca:RetrieveImageRequest><sca:JobId>42</sca:JobId><sca:JobToken>tok-1</sca:JobToken>"
              "<sca:DocumentDescription><sca:DocumentName>sayfa-3</sca:DocumentName></sca:DocumentDescription>"
              "</sca:RetrieveImageRequest>");
    EXPECT_EQ(cancel_job_request(job),
              "<sca:CancelJobRequest><sca:JobId>42</sca:JobId><sca:JobToken>tok-1</sca:JobToken></sca:CancelJobRequest>");
    // Values from the device are escaped, so they stay values.
    const WsdJob odd{"1</sca:JobId><sca:X>", "a&b"};
    // The odd values pass through XPath and must come back exactly as given. No sca:X element may
    // appear, which shows that the markup inside the id was escaped rather than inserted.
    const std::string envelope = in_envelope(retrieve_image_request(odd, 1));
    EXPECT_EQ(xpath_text(envelope, "//sca:RetrieveImageRequest/sca:JobId"), std::optional<std::string>(odd.id));
    EXPECT_EQ(xpath_text(envelope, "//sca:RetrieveImageRequest/sca:JobToken"), std::optional<std::string>(odd.token));
    EXPECT_EQ(xpath_count(envelope, "//sca:X"), 0);
}

}  // namespace
}  // namespace kavrin::scanner

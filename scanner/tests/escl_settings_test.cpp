/*
 * Checks the eSCL ScanSettings request that escl_scan_settings builds from ScanOptions in two
 * ways: as an exact string, and through check_scan_settings, a parser from the fake device header.
 * The exact-string test fixes the single-line layout and the element order. The parsed test checks
 * the namespaced elements, the XML declaration, and that nothing sits between elements. A change
 * to either the layout or the content therefore breaks one of the two tests.
 */
#include <gtest/gtest.h>

#include "fake_escl_device.hpp"
#include "scanner/escl.hpp"

namespace kavrin::scanner {
namespace {

using testing::check_scan_settings;

TEST(EsclScanSettings, TheDocumentIsOneLineInTheGivenOrder) {
    // Every case shares this prefix up to Width. Only Height, InputSource, Duplex, ColorMode and
    // the resolutions differ, so those live in each case's tail.
    const std::string head =
        R"(<?xml version="1.0" encoding="UTF-8"?><scan:ScanSettings xmlns:scan="http://schemas.hp.com/imaging/escl/2011/05/03" )"
        R"(xmlns:pwg="http://www.pwg.org/schemas/2010/12/sm"><pwg:Version>2.62</pwg:Version><scan:Intent>Document</scan:Intent>)"
        R"(<pwg:ScanRegions><pwg:ScanRegion><pwg:ContentRegionUnits>escl:ThreeHundredthsOfInches</pwg:ContentRegionUnits>)"
        R"(<pwg:XOffset>0</pwg:XOffset><pwg:YOffset>0</pwg:YOffset><pwg:Width>2480</pwg:Width>)";
    // By the output, the ScanOptions fields are source, resolution, duplex and colour: true gives
    // Duplex true and RGB24, while false gives Duplex false and Grayscale8. The Platen case asks
    // for duplex yet has no Duplex element, and its Height is 3507 against the feeder's 3508.
    const struct { ScanOptions options; std::string tail; } cases[] = {
        {{ScanSource::Feeder, 300, true, true},
         R"(<pwg:Height>3508</pwg:Height></pwg:ScanRegion></pwg:ScanRegions><pwg:InputSource>Feeder</pwg:InputSource>)"
         R"(<scan:Duplex>true</scan:Duplex><scan:ColorMode>RGB24</scan:ColorMode><scan:XResolution>300</scan:XResolution>)"
         R"(<scan:YResolution>300</scan:YResolution><pwg:DocumentFormat>image/jpeg</pwg:DocumentFormat></scan:ScanSettings>)"},
        {{ScanSource::Feeder, 200, false, false},
         R"(<pwg:Height>3508</pwg:Height></pwg:ScanRegion></pwg:ScanRegions><pwg:InputSource>Feeder</pwg:InputSource>)"
         R"(<scan:Duplex>false</scan:Duplex><scan:ColorMode>Grayscale8</scan:ColorMode><scan:XResolution>200</scan:XResolution>)"
         R"(<scan:YResolution>200</scan:YResolution><pwg:DocumentFormat>image/jpeg</pwg:DocumentFormat></scan:ScanSettings>)"},
        {{ScanSource::Platen, 600, true, true},
         R"(<pwg:Height>3507</pwg:Height></pwg:ScanRegion></pwg:ScanRegions><pwg:InputSource>Platen</pwg:InputSource>)"
         R"(<scan:ColorMode>RGB24</scan:ColorMode><scan:XResolution>600</scan:XResolution>)"
         R"(<scan:YResolution>600</scan:YResolution><pwg:DocumentFormat>image/jpeg</pwg:DocumentFormat></scan:ScanSettings>)"},
    };
    for (const auto& c : cases) EXPECT_EQ(escl_scan_settings(c.options), head + c.tail);
}

TEST(EsclScanSettings, AnXmlParserReadsTheElementsInTheirNamespaces) {
    // Elements appear as prefix:name in document order, with =text added for leaf elements. The
    // second case passes the largest 32-bit unsigned resolution, which must be written out in full
    // in both resolution elements. It also uses a platen without duplex, so Duplex is absent
    // rather than false.
    const struct { ScanOptions options; std::vector<std::string> elements; } cases[] = {
        {{ScanSource::Feeder, 300, false, true},
         {"scan:ScanSettings", "pwg:Version=2.62", "scan:Intent=Document", "pwg:ScanRegions", "pwg:ScanRegion",
          "pwg:ContentRegionUnits=escl:ThreeHundredthsOfInches", "pwg:XOffset=0", "pwg:YOffset=0", "pwg:Width=2480",
          "pwg:Height=3508", "pwg:InputSource=Feeder", "scan:Duplex=false", "scan:ColorMode=RGB24",
          "scan:XResolution=300", "scan:YResolution=300", "pwg:DocumentFormat=image/jpeg"}},
        {{ScanSource::Platen, 4294967295u, false, false},
         {"scan:ScanSettings", "pwg:Version=2.62", "scan:Intent=Document", "pwg:ScanRegions", "pwg:ScanRegion",
          "pwg:ContentRegionUnits=escl:ThreeHundredthsOfInches", "pwg:XOffset=0", "pwg:YOffset=0", "pwg:Width=2480",
          "pwg:Height=3507", "pwg:InputSource=Platen", "scan:ColorMode=Grayscale8", "scan:XResolution=4294967295",
          "scan:YResolution=4294967295", "pwg:DocumentFormat=image/jpeg"}},
    };
    for (const auto& c : cases) {
        const auto seen = check_scan_settings(escl_scan_settings(c.options));
        // An empty fault means the parser accepted the document.
        EXPECT_EQ(seen.fault, "");
        EXPECT_EQ(seen.xml_version, "1.0");
        EXPECT_EQ(seen.xml_encoding, "UTF-8");
        // ScanSettings may hold no text outside its leaf elements, which the one-line layout keeps
        // true.
        EXPECT_FALSE(seen.text_between_elements);
        EXPECT_EQ(seen.elements, c.elements);
    }
}

}  // namespace
}  // namespace kavrin::scanner

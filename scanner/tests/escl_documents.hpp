/*
 * Holds recorded eSCL capability and status documents as string constants, plus two helpers that
 * turn a document into UTF-16 bytes, for the decoder and device tests to serve from the fake
 * device or read directly. The capability documents differ in prefix binding (scan:, e:, or eSCL
 * as the default namespace), nesting depth, white space, attributes, entities and CDATA, and in
 * signed, padded, non-numeric and repeated resolution entries, so one reader has to cope with each
 * shape. The device test expects the feeder document to yield resolutions 150, 300 and 600, and
 * the attribute document 75, 300 and 600. The status document reports Processing with no feeder
 * state, which the scan tests treat as a busy device.
 */
#pragma once
// Recorded eSCL documents for the decoder and device tests, shaped as scanners
// send them (namespace prefixes, indentation, nested capabilities).

#include <string>

namespace kavrin::scanner::testing {

// A feeder scanner with duplex: platen 100..1200 dpi, feeder 150, +300, 600, abc, 300.
inline const std::string kCapabilitiesWithFeeder = R"(<?xml version="1.0" encoding="UTF-8"?>
<scan:ScannerCapabilities xmlns:scan="http://schemas.hp.com/imaging/escl/2011/05/03" xmlns:pwg="http://www.pwg.org/schemas/2010/12/sm">
  <pwg:Version>2.63</pwg:Version>
  <pwg:MakeAndModel> Office Jet 9000 </pwg:MakeAndModel>
  <pwg:SerialNumber>CN12345</pwg:SerialNumber>
  <scan:UUID>4509a320-00a0-008f-00b6-002507510eca</scan:UUID>
  <scan:Platen>
    <scan:PlatenInputCaps>
      <scan:SettingProfiles><scan:SettingProfile><scan:SupportedResolutions><scan:DiscreteResolutions>
        <scan:DiscreteResolution><scan:XResolution>100</scan:XResolution><scan:YResolution>100</scan:YResolution></scan:DiscreteResolution>
        <scan:DiscreteResolution><scan:XResolution>1200</scan:XResolution><scan:YResolution>1200</scan:YResolution></scan:DiscreteResolution>
      </scan:DiscreteResolutions></scan:SupportedResolutions></scan:SettingProfile></scan:SettingProfiles>
    </scan:PlatenInputCaps>
  </scan:Platen>
  <scan:Adf>
    <scan:AdfSimplexInputCaps>
      <scan:DiscreteResolution><scan:XResolution>300</scan:XResolution></scan:DiscreteResolution>
      <scan:DiscreteResolution><scan:XResolution>+150</scan:XResolution></scan:DiscreteResolution>
      <scan:DiscreteResolution><scan:XResolution>abc</scan:XResolution></scan:DiscreteResolution>
      <scan:DiscreteResolution><scan:XResolution> 300 </scan:XResolution></scan:DiscreteResolution>
      <scan:DiscreteResolution><scan:XResolution>600</scan:XResolution></scan:DiscreteResolution>
    </scan:AdfSimplexInputCaps>
    <scan:AdfDuplexInputCaps></scan:AdfDuplexInputCaps>
    <scan:FeederCapacity>50</scan:FeederCapacity>
  </scan:Adf>
</scan:ScannerCapabilities>
)";

// A flatbed without feeder, model, serial or UUID.
inline const std::string kCapabilitiesFlatbed = R"(<?xml version="1.0" encoding="UTF-8"?>
<scan:ScannerCapabilities xmlns:scan="http://schemas.hp.com/imaging/escl/2011/05/03" xmlns:pwg="http://www.pwg.org/schemas/2010/12/sm">
  <scan:Platen><scan:PlatenInputCaps>
    <scan:XResolution>600</scan:XResolution><scan:XResolution>75</scan:XResolution><scan:XResolution>600</scan:XResolution>
  </scan:PlatenInputCaps></scan:Platen>
</scan:ScannerCapabilities>
)";

// The same scanner writing another namespace prefix: read all the same.
inline const std::string kCapabilitiesOtherPrefix = R"(<?xml version="1.0"?>
<e:ScannerCapabilities xmlns:e="http://schemas.hp.com/imaging/escl/2011/05/03">
  <e:UUID>x</e:UUID><e:Adf><e:XResolution>300</e:XResolution></e:Adf>
</e:ScannerCapabilities>
)";

// One resolution for everything, in full setting profiles with colour modes
// and formats (as multifunction devices of one large maker send it): platen
// and feeder, 300 dpi only.
inline const std::string kCapabilitiesSingleResolution = R"(<?xml version="1.0" encoding="UTF-8"?>
<scan:ScannerCapabilities xmlns:pwg="http://www.pwg.org/schemas/2010/12/sm" xmlns:scan="http://schemas.hp.com/imaging/escl/2011/05/03">
<pwg:Version>2.63</pwg:Version>
<pwg:MakeAndModel>MF600 Series</pwg:MakeAndModel>
<scan:UUID>00000000-0000-1000-8000-00bbc1e7a2b1</scan:UUID>
<scan:Platen><scan:PlatenInputCaps>
<scan:MinWidth>16</scan:MinWidth><scan:MaxWidth>2550</scan:MaxWidth>
<scan:SettingProfiles><scan:SettingProfile>
<scan:ColorModes><scan:ColorMode>RGB24</scan:ColorMode><scan:ColorMode>Grayscale8</scan:ColorMode></scan:ColorModes>
<scan:DocumentFormats><pwg:DocumentFormat>application/pdf</pwg:DocumentFormat><pwg:DocumentFormat>image/jpeg</pwg:DocumentFormat><scan:DocumentFormatExt>image/jpeg</scan:DocumentFormatExt></scan:DocumentFormats>
<scan:SupportedResolutions><scan:DiscreteResolutions><scan:DiscreteResolution><scan:XResolution>300</scan:XResolution><scan:YResolution>300</scan:YResolution></scan:DiscreteResolution></scan:DiscreteResolutions></scan:SupportedResolutions>
</scan:SettingProfile></scan:SettingProfiles>
</scan:PlatenInputCaps></scan:Platen>
<scan:Adf><scan:AdfSimplexInputCaps>
<scan:SettingProfiles><scan:SettingProfile>
<scan:ColorModes><scan:ColorMode>RGB24</scan:ColorMode><scan:ColorMode>Grayscale8</scan:ColorMode></scan:ColorModes>
<scan:DocumentFormats><pwg:DocumentFormat>image/jpeg</pwg:DocumentFormat></scan:DocumentFormats>
<scan:SupportedResolutions><scan:DiscreteResolutions><scan:DiscreteResolution><scan:XResolution>300</scan:XResolution><scan:YResolution>300</scan:YResolution></scan:DiscreteResolution></scan:DiscreteResolutions></scan:SupportedResolutions>
</scan:SettingProfile></scan:SettingProfiles>
</scan:AdfSimplexInputCaps><scan:FeederCapacity>50</scan:FeederCapacity></scan:Adf>
</scan:ScannerCapabilities>
)";

// Entries with attributes, white space and line breaks inside them, an
// entity in the model name and the serial in CDATA (as small inkjet devices
// write them): platen only, 75 to 600 dpi, colour only.
inline const std::string kCapabilitiesAttributes = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<scan:ScannerCapabilities xmlns:scan="http://schemas.hp.com/imaging/escl/2011/05/03" xmlns:pwg="http://www.pwg.org/schemas/2010/12/sm" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
  <pwg:Version>2.63</pwg:Version>
  <pwg:MakeAndModel>TS5300 series &amp; co</pwg:MakeAndModel>
  <pwg:SerialNumber><![CDATA[ 0A1B2C ]]></pwg:SerialNumber>
  <scan:UUID>
    00000000-0000-1000-8000-60128be0c9aa
  </scan:UUID>
  <scan:Platen>
    <scan:PlatenInputCaps>
      <scan:SettingProfiles>
        <scan:SettingProfile name="p1">
          <scan:ColorModes>
            <scan:ColorMode scan:default="true">RGB24</scan:ColorMode>
          </scan:ColorModes>
          <scan:DocumentFormats>
            <pwg:DocumentFormat scan:default="true">image/jpeg</pwg:DocumentFormat>
          </scan:DocumentFormats>
          <scan:SupportedResolutions>
            <scan:DiscreteResolutions>
              <scan:DiscreteResolution>
                <scan:XResolution>75</scan:XResolution>
                <scan:YResolution>75</scan:YResolution>
              </scan:DiscreteResolution>
              <scan:DiscreteResolution>
                <scan:XResolution scan:default="true">300</scan:XResolution>
                <scan:YResolution scan:default="true">300</scan:YResolution>
              </scan:DiscreteResolution>
              <scan:DiscreteResolution>
                <scan:XResolution >&#54;00</scan:XResolution >
                <scan:YResolution >600</scan:YResolution >
              </scan:DiscreteResolution>
            </scan:DiscreteResolutions>
          </scan:SupportedResolutions>
        </scan:SettingProfile>
      </scan:SettingProfiles>
    </scan:PlatenInputCaps>
  </scan:Platen>
</scan:ScannerCapabilities>
)";

// A feeder-only device (a sheet-fed scanner): no platen, 200 to 600 dpi,
// grey and colour.
inline const std::string kCapabilitiesFeederOnly = R"(<?xml version="1.0" encoding="UTF-8"?>
<scan:ScannerCapabilities xmlns:scan="http://schemas.hp.com/imaging/escl/2011/05/03" xmlns:pwg="http://www.pwg.org/schemas/2010/12/sm">
  <pwg:Version>2.6</pwg:Version>
  <pwg:MakeAndModel>DS-900 Sheetfed</pwg:MakeAndModel>
  <scan:UUID>e3248000-80ce-11db-8000-30055c000001</scan:UUID>
  <scan:Adf>
    <scan:AdfSimplexInputCaps><scan:SettingProfiles><scan:SettingProfile>
      <scan:ColorModes><scan:ColorMode>Grayscale8</scan:ColorMode><scan:ColorMode>RGB24</scan:ColorMode></scan:ColorModes>
      <scan:DocumentFormats><pwg:DocumentFormat>image/jpeg</pwg:DocumentFormat></scan:DocumentFormats>
      <scan:SupportedResolutions><scan:DiscreteResolutions>
        <scan:DiscreteResolution><scan:XResolution>200</scan:XResolution><scan:YResolution>200</scan:YResolution></scan:DiscreteResolution>
        <scan:DiscreteResolution><scan:XResolution>300</scan:XResolution><scan:YResolution>300</scan:YResolution></scan:DiscreteResolution>
        <scan:DiscreteResolution><scan:XResolution>600</scan:XResolution><scan:YResolution>600</scan:YResolution></scan:DiscreteResolution>
      </scan:DiscreteResolutions></scan:SupportedResolutions>
    </scan:SettingProfile></scan:SettingProfiles></scan:AdfSimplexInputCaps>
    <scan:FeederCapacity>20</scan:FeederCapacity>
  </scan:Adf>
</scan:ScannerCapabilities>
)";

// A device on another port that binds the eSCL namespace as the default one
// and the PWG namespace to another prefix: platen and duplex feeder, grey
// only, 150 and 600 dpi.
inline const std::string kCapabilitiesOtherPort = R"(<?xml version="1.0" encoding="utf-8"?>
<ScannerCapabilities xmlns="http://schemas.hp.com/imaging/escl/2011/05/03" xmlns:p="http://www.pwg.org/schemas/2010/12/sm">
 <p:Version>2.62</p:Version>
 <p:MakeAndModel>TASKalfa 2553ci</p:MakeAndModel>
 <UUID>4509a320-0032-00bd-00c2-0017c8bd0bd8</UUID>
 <Platen><PlatenInputCaps><SettingProfiles><SettingProfile>
  <ColorModes><ColorMode>Grayscale8</ColorMode></ColorModes>
  <DocumentFormats><p:DocumentFormat>image/jpeg</p:DocumentFormat></DocumentFormats>
  <SupportedResolutions><DiscreteResolutions>
   <DiscreteResolution><XResolution>150</XResolution><YResolution>150</YResolution></DiscreteResolution>
   <DiscreteResolution><XResolution>600</XResolution><YResolution>600</YResolution></DiscreteResolution>
  </DiscreteResolutions></SupportedResolutions>
 </SettingProfile></SettingProfiles></PlatenInputCaps></Platen>
 <Adf>
  <AdfSimplexInputCaps><SettingProfiles><SettingProfile>
   <ColorModes><ColorMode>Grayscale8</ColorMode></ColorModes>
   <DocumentFormats><p:DocumentFormat>image/jpeg</p:DocumentFormat></DocumentFormats>
   <SupportedResolutions><DiscreteResolutions>
    <DiscreteResolution><XResolution>150</XResolution><YResolution>150</YResolution></DiscreteResolution>
    <DiscreteResolution><XResolution>600</XResolution><YResolution>600</YResolution></DiscreteResolution>
   </DiscreteResolutions></SupportedResolutions>
  </SettingProfile></SettingProfiles></AdfSimplexInputCaps>
  <AdfDuplexInputCaps/>
 </Adf>
</ScannerCapabilities>
)";

// A document as UTF-16 (little-endian, with its byte order mark), declared so.
inline std::string as_utf16(const std::string& ascii_document) {
    // The two bytes FF FE are the little-endian byte order mark. They come before the XML
    // declaration so that a reader can tell the encoding from the first bytes, before it reads the
    // declaration itself.
    std::string out = "\xFF\xFE";
    // Each input byte becomes one 16-bit code unit, low byte first, with a zero high byte. That is
    // correct UTF-16LE only while every byte is below 0x80, which holds for these ASCII documents.
    // Example: "<?" becomes 3C 00 3F 00, so an input of n bytes gives 2n + 2 bytes.
    for (char c : ascii_document) {
        out += c;
        // Appending the char '\0' stores a real zero byte, since std::string tracks its own
        // length. The result therefore holds many zeros and must be passed on by its size, never
        // as a C string.
        out += '\0';
    }
    return out;
}

// The feeder-only device's capabilities in UTF-16, declared as such.
inline std::string capabilities_utf16() {
    // A copy is edited so that the shared constant keeps its UTF-8 declaration for the tests that
    // read it directly.
    std::string document = kCapabilitiesFeederOnly;
    // This is the exact text of the fixture's declaration, quotes included, so any change of
    // spacing or quoting in kCapabilitiesFeederOnly would stop it from matching.
    const std::string declared = R"(encoding="UTF-8")";
    // If the text were not found, find would return npos and replace would throw
    // std::out_of_range, so this helper needs the declaration to stay in the fixture. The new
    // declaration makes the document's stated encoding agree with the bytes produced below.
    document.replace(document.find(declared), declared.size(), R"(encoding="UTF-16")");
    // Widening after the replacement means the declaration itself is also written in UTF-16, as a
    // device sending UTF-16 would write it.
    return as_utf16(document);
}

// The status of a device busy with another job: it tells no feeder state.
inline const std::string kStatusBusyNoFeederState = R"(<?xml version="1.0" encoding="UTF-8"?>
<scan:ScannerStatus xmlns:scan="http://schemas.hp.com/imaging/escl/2011/05/03" xmlns:pwg="http://www.pwg.org/schemas/2010/12/sm">
  <pwg:Version>2.63</pwg:Version>
  <pwg:State>Processing</pwg:State>
  <scan:Jobs><scan:JobInfo><pwg:JobUri>/eSCL/ScanJobs/9</pwg:JobUri><pwg:JobState>Processing</pwg:JobState></scan:JobInfo></scan:Jobs>
</scan:ScannerStatus>
)";

}  // namespace kavrin::scanner::testing

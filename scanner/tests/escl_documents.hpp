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

// The same scanner writing another namespace prefix: nothing is found.
inline const std::string kCapabilitiesOtherPrefix = R"(<?xml version="1.0"?>
<e:ScannerCapabilities xmlns:e="http://schemas.hp.com/imaging/escl/2011/05/03">
  <e:UUID>x</e:UUID><e:Adf><e:XResolution>300</e:XResolution></e:Adf>
</e:ScannerCapabilities>
)";

}  // namespace kavrin::scanner::testing

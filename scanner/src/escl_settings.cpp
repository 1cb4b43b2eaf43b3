// The ScanSettings document of a job: one line without white space between
// the elements. The region is always A4 in three-hundredths of an inch; the
// platen gets one unit less of height, which some flatbeds need to accept A4.

#include <cstdint>
#include <string>

#include "common/xml_escape.hpp"
#include "scanner/escl.hpp"

namespace kavrin::scanner {

namespace {

// A4 in three-hundredths of an inch (210 mm × 297 mm).
constexpr std::uint32_t kA4Width = 2480;
constexpr std::uint32_t kA4Height = 3508;

void element(std::string& out, std::string_view name, std::string_view text) {
    out += '<';
    out += name;
    out += '>';
    out += text;
    out += "</";
    out += name;
    out += '>';
}

}  // namespace

std::string escl_scan_settings(const ScanOptions& options) { return escl_scan_settings(settings_as_asked(options)); }

std::string escl_scan_settings(const EsclJobSettings& settings) {
    const bool feeder = settings.source == ScanSource::Feeder;
    const std::string dpi = std::to_string(settings.dpi);
    std::string out = R"(<?xml version="1.0" encoding="UTF-8"?>)";
    out += R"(<scan:ScanSettings xmlns:scan="http://schemas.hp.com/imaging/escl/2011/05/03")"
           R"( xmlns:pwg="http://www.pwg.org/schemas/2010/12/sm">)";
    element(out, "pwg:Version", "2.62");
    element(out, "scan:Intent", "Document");
    out += "<pwg:ScanRegions><pwg:ScanRegion>";
    element(out, "pwg:ContentRegionUnits", "escl:ThreeHundredthsOfInches");
    element(out, "pwg:XOffset", "0");
    element(out, "pwg:YOffset", "0");
    element(out, "pwg:Width", std::to_string(kA4Width));
    element(out, "pwg:Height", std::to_string(feeder ? kA4Height : kA4Height - 1));
    out += "</pwg:ScanRegion></pwg:ScanRegions>";
    element(out, "pwg:InputSource", scan_source_name(settings.source));
    if (feeder) element(out, "scan:Duplex", settings.duplex ? "true" : "false");
    element(out, "scan:ColorMode", xml_escape(settings.color_mode));
    element(out, "scan:XResolution", dpi);
    element(out, "scan:YResolution", dpi);
    element(out, "pwg:DocumentFormat", xml_escape(settings.format));
    out += "</scan:ScanSettings>";
    return out;
}

}  // namespace kavrin::scanner

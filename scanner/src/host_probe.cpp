#include "scanner/host_probe.hpp"

#include <vector>

#include "scanner/escl.hpp"
#include "scanner/ws_scan_device.hpp"
#include "scanner/wsd_probe.hpp"

namespace kavrin::scanner {

Error probe_errors(const Error& escl, const Error& wsd) {
    return Error("eSCL: " + escl.message() + "; WSD: " + wsd.message());
}

Result<ScannerInfo> probe_host(std::string_view host) {
    auto escl = escl_capabilities(host, kEsclUsualPort, kEsclUsualRoot);
    if (escl) return escl;

    std::vector<WsdEndpoint> candidates;
    for (const ProbeHit& hit : ws_discovery_probe({std::string(host)}, kAddScannerProbeWindow)) {
        if (hit.ip == host) candidates.push_back({hit.xaddr, hit.epr});
    }
    for (WsdEndpoint& endpoint : probe_wsd_endpoints(host)) candidates.push_back(std::move(endpoint));
    auto wsd = wsd_info_from_candidates(host, candidates);
    if (wsd) return wsd;
    return probe_errors(escl.error(), wsd.error());
}

std::string add_scanner_failure(std::string_view typed_host, const Error& error) {
    return std::string(typed_host) + " adresinde tarayıcı bulunamadı (" + error.message() +
           "). Cihaz eSCL (AirScan) ya da WSD Tarama konuşmalı (Kyocera'da Command Center RX → Ağ Ayarları → "
           "Protokol → WSD Tarama açık olmalı). İkisi de yoksa üreticinin Linux (SANE) tarayıcı sürücüsünü kurup "
           "cihazı tanıtın (\"scanimage -L\" listesinde görünmeli); sonra \"Yeniden ara\" ile listede görünür.";
}

}  // namespace kavrin::scanner

/*
 * Finds a scanner at an address the user typed, trying eSCL first and WSD second, and builds the
 * messages shown when neither answers. probe_escl asks every eSCL place derived from the address
 * at the same time. It takes the first success in the order of the places, not in the order the
 * answers arrive. probe_host then falls back to WSD, using discovery-probe hits for the typed host
 * plus the endpoints from probe_wsd_endpoints. When both fail, the errors of the two protocols are
 * joined in one message.
 */
#include "scanner/host_probe.hpp"

#include <future>
#include <optional>
#include <vector>

#include "scanner/escl.hpp"
#include "scanner/typed_address.hpp"
#include "scanner/ws_scan_device.hpp"
#include "scanner/wsd_probe.hpp"

namespace kavrin::scanner {

Error probe_errors(const Error& escl, const Error& wsd) {
    return Error("eSCL: " + escl.message() + "; WSD: " + wsd.message());
}

Error escl_place_error(const Error& error, std::uint16_t port, bool typed_https) {
    // The plain-http hint is added only when the user typed https or the place's port is the HTTPS
    // port.
    if (!typed_https && port != kHttpsPort) return Error(error.message());
    return Error(error.message() + " (Kavrin tarayıcıya düz http ile bağlanır; cihaz yalnız https konuşuyorsa "
                                   "panelinden eSCL için http'yi açın)");
}

// Every place at once: a host that does not answer costs one timeout, not one per port.
Result<ScannerInfo> probe_escl(const TypedAddress& address) {
    const std::vector<EsclPlace> places = escl_places(address);
    std::vector<std::future<Result<ScannerInfo>>> answers;
    for (const EsclPlace& place : places)
        answers.push_back(std::async(std::launch::async, [place] {
            return escl_capabilities(place.host, place.port, place.root);
        }));
    std::optional<Result<ScannerInfo>> found;
    std::string reasons;
    for (std::size_t i = 0; i < answers.size(); ++i) {
        // get blocks until that place has answered; once an earlier place has succeeded, later
        // answers are ignored, e.g. answers fail, ok, ok yield the second place.
        auto answer = answers[i].get();
        if (found) continue;  // waited for all the same: no request outlives the probe
        if (answer) {
            found = std::move(answer);
            continue;
        }
        if (!reasons.empty()) reasons += ", ";
        reasons += escl_place_error(answer.error(), places[i].port, address.https).message();
    }
    if (found) return std::move(*found);
    // Every place failed here; reasons lists them in place order, separated by commas.
    return Error(reasons);
}

Result<ScannerInfo> probe_host(std::string_view typed) {
    auto address = read_typed_address(typed);
    if (!address) return address.error();
    const std::string& host = address->host;
    auto escl = probe_escl(*address);
    if (escl) return escl;

    std::vector<WsdEndpoint> candidates;
    for (const ProbeHit& hit : ws_discovery_probe({host}, kAddScannerProbeWindow)) {
        // Only hits whose IP equals the typed host are kept, so other devices answering the
        // discovery probe are dropped.
        if (hit.ip == host) candidates.push_back({hit.xaddr, hit.epr});
    }
    for (WsdEndpoint& endpoint : probe_wsd_endpoints(host)) candidates.push_back(std::move(endpoint));
    auto wsd = wsd_info_from_candidates(host, candidates);
    if (wsd) return wsd;
    // escl is an error here, since its success returned above.
    return probe_errors(escl.error(), wsd.error());
}

std::string add_scanner_failure(std::string_view typed_host, const Error& error) {
    return std::string(typed_host) + " adresinde tarayıcı bulunamadı (" + error.message() +
           "). Cihaz eSCL (AirScan) ya da WSD Tarama konuşmalı (Kyocera'da Command Center RX → Ağ Ayarları → "
           "Protokol → WSD Tarama açık olmalı). İkisi de yoksa üreticinin Linux (SANE) tarayıcı sürücüsünü kurup "
           "cihazı tanıtın (\"scanimage -L\" listesinde görünmeli); sonra \"Yeniden ara\" ile listede görünür.";
}

}  // namespace kavrin::scanner

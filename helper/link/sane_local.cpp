/*
 * Keeps SANE to local scanners. Fixed lists of network-only backends and of device-name marks
 * decide what counts as network. SANE_CONFIG_DIR is split the way SANE searches it, and dll.conf
 * text is parsed into backend names and rewritten without the network ones. A new SANE_CONFIG_DIR
 * value then puts a private directory in front of the original path.
 */
#include "helper/sane_local.hpp"

#include <array>

namespace kavrin::scanner::wia {

namespace {

// Meta-backends that reach scanners only over the network.
constexpr std::array<std::string_view, 4> kNetworkBackends = {
    "net",            // another computer's saned
    "escl",           // eSCL (AirScan) devices, found by mDNS
    "airscan",        // eSCL and WS-Scan devices, found by mDNS and WS-Discovery
    "dell1600n_net",  // a network-only multifunction device
};

// How local backends name devices that they reach over the network.
constexpr std::array<std::string_view, 2> kNetworkDeviceMarks = {
    ":net:",      // epson2, epsonds, magicolor, kodakaio: "epson2:net:192.0.2.5"
    "hpaio:/net", // HPLIP: "hpaio:/net/…?ip=…"
};

// SANE's built-in search path after SANE_CONFIG_DIR.
constexpr std::array<std::string_view, 2> kSaneDefaultPaths = {".", "/etc/sane.d"};

// Strips spaces, tabs, CR and LF from both ends; a text made only of these gives an empty view.
std::string_view trim(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n";
    const auto first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(kSpace);
    // last - first + 1 is the length from first to last, both included.
    return text.substr(first, last - first + 1);
}

}  // namespace

bool is_network_backend(std::string_view backend) {
    for (std::string_view name : kNetworkBackends)
        if (backend == name) return true;
    return false;
}

bool is_network_device(std::string_view device_name) {
    // With no colon, npos makes substr take the whole name, so a bare "net" also counts as
    // network.
    const auto colon = device_name.find(':');
    if (is_network_backend(device_name.substr(0, colon))) return true;
    // The marks are searched anywhere in the name, so "epson2:net:host" matches ":net:" even
    // though epson2 is a local backend.
    for (std::string_view mark : kNetworkDeviceMarks)
        if (device_name.find(mark) != std::string_view::npos) return true;
    return false;
}

std::vector<std::string> sane_config_paths(const char* sane_config_dir) {
    std::vector<std::string> paths;
    std::string_view rest = sane_config_dir ? std::string_view(sane_config_dir) : std::string_view();
    // The defaults follow when the variable is unset, empty or ends with ':'. For example,
    // "/a::/b:" gives /a, /b, then . and /etc/sane.d, while "/a" gives only /a.
    const bool defaults = sane_config_dir == nullptr || rest.empty() || rest.back() == ':';
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const std::string_view entry = rest.substr(0, colon);
        if (!entry.empty()) paths.emplace_back(entry);
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    if (defaults)
        for (std::string_view path : kSaneDefaultPaths) paths.emplace_back(path);
    return paths;
}

std::vector<std::string> dll_conf_backends(std::string_view text) {
    std::vector<std::string> backends;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Everything from the first '#' on is a comment, so "net # remote" yields "net"; a line
        // holding only a comment or spaces yields nothing.
        line = trim(line.substr(0, line.find('#')));
        if (!line.empty()) backends.emplace_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return backends;
}

std::string local_dll_conf(const std::vector<std::string>& backends) {
    std::string text = "# Local backends only; written by kavrin before sane_init.\n";
    // Input order is kept, and each kept backend ends with a newline.
    for (const std::string& backend : backends)
        if (!is_network_backend(backend)) text += backend + "\n";
    return text;
}

std::string narrowed_config_dir(std::string_view private_dir, const char* sane_config_dir) {
    // The private directory comes first. When the variable was unset, the value ends with ':',
    // which under sane_config_paths' rule brings back SANE's built-in places: "/p:" searches /p,
    // then . and /etc/sane.d.
    std::string value(private_dir);
    value += ':';
    if (sane_config_dir) value += sane_config_dir;
    return value;
}

}  // namespace kavrin::scanner::wia

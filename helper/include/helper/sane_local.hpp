#pragma once
// Which SANE backends and devices count as local. SANE's meta-backends for
// network scanners (net, escl, airscan and the network-only backends) reach
// devices over the network, which the eSCL and WS-Scan clients already serve;
// the local layer leaves them out, both from the backends SANE loads and from
// the devices it lists.

#include <string>
#include <string_view>
#include <vector>

namespace kavrin::scanner::wia {

// Backends that reach scanners only over the network.
bool is_network_backend(std::string_view backend);

// A device name of SANE ("backend:rest") that names a network device: one of
// a network backend, or one that a local backend reaches over the network.
bool is_network_device(std::string_view device_name);

// The search path of SANE's configuration files: the entries of
// SANE_CONFIG_DIR (empty entries dropped); when it is unset or ends with ':',
// SANE's built-in places follow ("." and /etc/sane.d).
std::vector<std::string> sane_config_paths(const char* sane_config_dir);

// The backend names of one dll.conf or dll.d file, in order: comments and
// blank lines dropped, each name trimmed.
std::vector<std::string> dll_conf_backends(std::string_view text);

// The dll.conf text that loads `backends` without the network ones.
std::string local_dll_conf(const std::vector<std::string>& backends);

// SANE_CONFIG_DIR that puts `private_dir` (holding the narrowed dll.conf and an
// empty dll.d) in front of the original search path.
std::string narrowed_config_dir(std::string_view private_dir, const char* sane_config_dir);

}  // namespace kavrin::scanner::wia

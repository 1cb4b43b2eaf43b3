#include "sane_api.hpp"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>
#include <vector>

#include "helper/sane_local.hpp"

namespace kavrin::helper {

namespace {

namespace fs = std::filesystem;
using namespace scanner::wia;  // the local-backend rules and the HRESULTs

// A dll.conf or dll.d file longer than this is not SANE's: read no further.
constexpr std::size_t kMaxDllConfBytes = 1 << 20;

std::string dl_error() {
    const char* text = ::dlerror();
    return text ? text : "bilinmeyen hata";
}

HrFailure missing_library(std::string_view library, const std::string& cause) {
    return {E_MOD_NOT_FOUND, "Yerel tarayıcılar için SANE kitaplığı (" + std::string(library) +
                                 ") yüklenemedi: " + cause + ". 'libsane1' paketi kurulu olmalı."};
}

template <class Function>
bool resolve(void* library, const char* name, Function& target) {
    target = reinterpret_cast<Function>(::dlsym(library, name));
    return target != nullptr;
}

std::optional<std::string> read_small_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text(kMaxDllConfBytes, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

// The backends SANE would load from the search path: the first dll.conf found
// and the files of the first dll.d folder found, as SANE's dll backend reads them.
std::vector<std::string> configured_backends(const std::vector<std::string>& paths) {
    std::vector<std::string> backends;
    for (const std::string& path : paths) {
        if (auto text = read_small_file(fs::path(path) / "dll.conf")) {
            backends = dll_conf_backends(*text);
            break;
        }
    }
    std::error_code error;
    for (const std::string& path : paths) {
        const fs::path folder = fs::path(path) / "dll.d";
        if (!fs::is_directory(folder, error)) continue;
        for (const auto& entry : fs::directory_iterator(folder, error)) {
            if (!entry.is_regular_file(error)) continue;
            if (auto text = read_small_file(entry.path())) {
                auto more = dll_conf_backends(*text);
                backends.insert(backends.end(), more.begin(), more.end());
            }
        }
        break;
    }
    return backends;
}

// Writes the narrowed dll.conf and an empty dll.d into a private folder and
// points SANE_CONFIG_DIR at it ahead of the original path; the folder is only
// read by sane_init, so the caller removes it afterwards. The helper sets its
// environment before any other thread reads it.
HrResult<fs::path> narrow_to_local_backends() {
    const char* original = std::getenv("SANE_CONFIG_DIR");
    const std::string original_value = original ? original : "";
    const char* original_copy = original ? original_value.c_str() : nullptr;
    const std::vector<std::string> backends = configured_backends(sane_config_paths(original_copy));

    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kavrin-sane-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        return HrFailure{E_FAIL, "yerel tarayıcı ayarları için geçici klasör açılamadı"};
    const fs::path folder = pattern;
    std::error_code error;
    fs::create_directory(folder / "dll.d", error);
    std::ofstream out(folder / "dll.conf", std::ios::binary);
    out << local_dll_conf(backends);
    out.close();
    if (error || !out) {
        fs::remove_all(folder, error);
        return HrFailure{E_FAIL, "yerel tarayıcı ayarları yazılamadı"};
    }
    ::setenv("SANE_CONFIG_DIR", narrowed_config_dir(folder.string(), original_copy).c_str(), 1);
    return folder;
}

HrResult<const SaneApi*> initialise() {
    static SaneApi api;
    auto loaded = load_sane(kSaneLibrary);
    if (!loaded) return loaded.failure();
    api = std::move(loaded).value();
    auto folder = narrow_to_local_backends();
    if (!folder) return folder.failure();
    SANE_Int version = 0;
    const SANE_Status status = api.init(&version, nullptr);
    std::error_code error;
    fs::remove_all(folder.value(), error);
    if (status != SANE_STATUS_GOOD)
        return HrFailure{E_FAIL, std::string("SANE başlatılamadı: ") + api.strstatus(status)};
    return &api;
}

}  // namespace

HrResult<SaneApi> load_sane(std::string_view library) {
    const std::string name(library);
    void* handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return missing_library(library, dl_error());
    SaneApi api;
    const bool complete = resolve(handle, "sane_init", api.init) && resolve(handle, "sane_exit", api.exit) &&
                          resolve(handle, "sane_get_devices", api.get_devices) &&
                          resolve(handle, "sane_open", api.open) && resolve(handle, "sane_close", api.close) &&
                          resolve(handle, "sane_get_option_descriptor", api.get_option_descriptor) &&
                          resolve(handle, "sane_control_option", api.control_option) &&
                          resolve(handle, "sane_get_parameters", api.get_parameters) &&
                          resolve(handle, "sane_start", api.start) && resolve(handle, "sane_read", api.read) &&
                          resolve(handle, "sane_cancel", api.cancel) &&
                          resolve(handle, "sane_strstatus", api.strstatus);
    if (!complete) {
        const std::string cause = dl_error();
        ::dlclose(handle);
        return missing_library(library, cause);
    }
    return api;  // the library stays loaded for the life of the process
}

HrResult<const SaneApi*> sane_api() {
    static const HrResult<const SaneApi*> once = initialise();
    return once;
}


}  // namespace kavrin::helper

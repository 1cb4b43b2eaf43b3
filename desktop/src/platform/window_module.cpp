#include "platform/window_module.hpp"

#include <dlfcn.h>
#include <sys/resource.h>

#include <mutex>
#include <optional>

namespace kavrin::platform {
namespace {

Result<const WindowFrontEnd*> load(const std::filesystem::path& module) {
    // Every symbol bound now, so that a module that does not fit the program
    // is refused here and not in the middle of the window's work.
    void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return Error(::dlerror());
    auto entry = reinterpret_cast<WindowFrontEndEntry>(::dlsym(handle, kWindowFrontEndEntry));
    if (entry == nullptr) {
        Error missing(::dlerror());
        ::dlclose(handle);
        return missing;
    }
    // Never unloaded: GTK and WebKit cannot be torn down within a process.
    return entry();
}

}  // namespace

std::optional<std::uint64_t> address_space_limit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
    return std::uint64_t{limit.rlim_cur};
}

std::filesystem::path window_module_path() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return (error ? std::filesystem::path() : self.parent_path()) / kWindowModuleName;
}

Result<const WindowFrontEnd*> window_front_end() {
    static std::once_flag loaded;
    static std::optional<Result<const WindowFrontEnd*>> front_end;
    std::call_once(loaded, [] { front_end.emplace(load(window_module_path())); });
    return *front_end;
}

}  // namespace kavrin::platform

#include "shell/app_context.hpp"

#include <pthread.h>


namespace kavrin::shell {
namespace {

constexpr std::string_view kProductName = "kavrin";
constexpr std::string_view kIdentifier = "com.tellan.kavrin";
constexpr std::string_view kVersion = "0.9.5";
// The window's first inner size, in logical pixels: on a laptop screen of
// 1366 x 768 the desktop's panel and the window's title bar take about 80
// pixels, so the whole window fits on it.
constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 680;

// Everything from the page's own origin (the asset route included); images
// also from data addresses (the printable blank forms); inline style
// attributes; and no framing of the page by anyone.
constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; frame-ancestors 'none'";

void* run_job(void* job) {
    (*static_cast<const std::function<void()>*>(job))();
    return nullptr;
}

}  // namespace

std::string_view program_version() { return kVersion; }

Result<AppContext> build_context(const ContextInputs& inputs) {
    AppContext context;
    context.config.product_name = std::string(kProductName);
    context.config.identifier = std::string(kIdentifier);
    context.config.version = std::string(kVersion);
    if (inputs.data_dir) {
        std::error_code ec;
        context.config.data_dir = std::filesystem::absolute(*inputs.data_dir, ec);
        if (ec) return Error("the data folder " + inputs.data_dir->string() + " cannot be resolved: " + ec.message());
    } else {
        if (!inputs.default_data_dir) return Error("no data folder was given");
        Result<std::filesystem::path> data_dir = inputs.default_data_dir(kIdentifier);
        if (!data_dir) return std::move(data_dir).error();
        context.config.data_dir = std::move(data_dir).value();
    }
    context.window = WindowConfig{"main", "index.html", "Kavrin — Tellan", kWindowWidth, kWindowHeight, 1024, 640};
    context.page_files = inputs.page_files;
    context.content_security_policy = std::string(kContentSecurityPolicy);
    context.asset_scope = {context.config.data_dir};
    return context;
}

int run_on_own_stack(std::size_t stack_bytes, const std::function<void()>& job) {
    pthread_attr_t attributes;
    if (int failed = pthread_attr_init(&attributes); failed != 0) return failed;
    int failed = pthread_attr_setstacksize(&attributes, stack_bytes);
    pthread_t thread{};
    if (failed == 0)
        failed = pthread_create(&thread, &attributes, run_job, const_cast<std::function<void()>*>(&job));
    pthread_attr_destroy(&attributes);
    if (failed != 0) return failed;
    return pthread_join(thread, nullptr);
}

}  // namespace kavrin::shell

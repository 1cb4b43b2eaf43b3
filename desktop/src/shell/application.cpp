/*
 * Builds and runs the shell application. Application::build draws a random boot token, fills the
 * asset scope from the context and binds the server, preferring the port remembered in the data
 * folder. ShellApplication passes the builder's invoke handler and services to a CallRouter. It
 * shares the Hub and asset scope with the ShellHandle that the program's setup hook receives. The
 * setup and every page request run on one MainExecutor, with setup queued first. stop() acts once,
 * whether called directly or from the destructor: it runs the shutdown hook, then stops the
 * server, then the executor.
 */
#include "shell/application.hpp"

#include <array>
#include <atomic>

#include "shell/hub.hpp"
#include "shell/invoke_key.hpp"
#include "shell/ipc_message.hpp"
#include "shell/launch.hpp"
#include "shell/main_executor.hpp"
#include "shell/port_memory.hpp"
#include "shell/request_rules.hpp"
#include "shell/server.hpp"

namespace kavrin::shell {
namespace {

// Random bytes of the boot address's one-time part.
constexpr std::size_t kBootTokenBytes = 16;

Result<std::string> draw_boot_token() {
    std::array<std::uint8_t, kBootTokenBytes> bytes{};
    // When no random bytes can be drawn, the error is returned and no token is made.
    if (Status drawn = random_bytes(bytes); !drawn) return drawn.error();
    // Hex, so that the token needs no escaping in an address.
    constexpr std::string_view kHex = "0123456789abcdef";
    std::string token;
    for (std::uint8_t byte : bytes) {
        // Each byte becomes two characters, high half first, so 0x3c gives "3c" and the 16 bytes
        // give 32 characters.
        token += kHex[byte >> 4];
        token += kHex[byte & 0xf];
    }
    return token;
}

class ShellHandle : public AppHandle {
public:
    ShellHandle(AppConfig config, std::shared_ptr<Hub> hub, std::shared_ptr<AssetScope> assets,
                std::function<void()> restart)
        : config_(std::move(config)), hub_(std::move(hub)), assets_(std::move(assets)), restart_(std::move(restart)) {}

    const AppConfig& config() const override { return config_; }

    void emit(std::string_view event, std::string payload_json) override {
        // An event whose name fails the check is dropped without anything being broadcast.
        if (event_name_valid(event)) hub_->broadcast(event_message(event, payload_json));
    }

    void allow_asset_folder(const std::filesystem::path& folder) override { assets_->add(folder); }

    void restart() override {
        // With no restart hook given, a restart request does nothing.
        if (restart_) restart_();
    }

private:
    const AppConfig config_;
    std::shared_ptr<Hub> hub_;
    std::shared_ptr<AssetScope> assets_;
    std::function<void()> restart_;
};

class ShellApplication : public Application {
public:
    ShellApplication(Builder builder, AppContext context, std::string boot_token, std::shared_ptr<Hub> hub,
                     std::shared_ptr<AssetScope> assets, std::shared_ptr<Server> server)
        : context_(std::move(context)),
          key_(std::move(builder.key)),
          boot_token_(std::move(boot_token)),
          setup_(std::move(builder.setup)),
          shutdown_(std::move(builder.shutdown)),
          hub_(std::move(hub)),
          server_(std::move(server)),
          handle_(std::make_shared<ShellHandle>(context_.config, hub_, std::move(assets), std::move(builder.restart))),
          router_(std::make_shared<CallRouter>(std::move(builder.invoke), handle_)) {
        // The services are in place before any request can reach the router, since requests are
        // only routed after start() has run the setup.
        for (auto& [name, service] : builder.services) router_->add_service(name, service);
    }

    ~ShellApplication() override { stop(); }

    const AppContext& context() const override { return context_; }
    std::uint16_t port() const override { return server_->port(); }
    const std::string& key() const override { return key_; }
    std::string address() const override { return own_origin(port()) + "/"; }
    std::string boot_address() const override { return own_origin(port()) + "/boot/" + boot_token_; }
    std::shared_ptr<AppHandle> handle() const override { return handle_; }

    void start(std::function<void(const Status&)> done) override {
        // Posted first, so that every call accepted from now on runs after it.
        executor_.post([this, done = std::move(done)] {
            Status status = run_setup();
            if (status) {
                (void)remember_port(context_.config.data_dir, port());  // without it the next launch picks another port
                ready_ = true;
                // The hub serves only once setup has succeeded and ready_ is set.
                hub_->start_serving();
            }
            // done runs on the executor thread and is called with a failed status too.
            done(status);
        });
        server_->start([this](PageRequest request) {
            // Each request is queued behind the setup task, so it is routed only after setup has
            // finished.
            executor_.post([this, request = std::move(request)]() mutable {
                // After a failed setup nothing is served; the program is ending.
                if (ready_) router_->route(std::move(request));
            });
        });
    }

    void stop() override {
        // The exchange lets only the first call do the work, so the destructor's call after an
        // explicit stop() returns at once.
        if (stopped_.exchange(true)) return;
        // Cleared first, so requests still queued on the executor are dropped rather than routed
        // during shutdown.
        ready_ = false;
        if (shutdown_) {
            try {
                shutdown_();
            } catch (...) {
                // The program's threads are its own; the shell still stops in order.
            }
        }
        // The shutdown hook runs while the server and executor are still up; only then does the
        // server stop accepting and the executor stop.
        server_->stop();
        executor_.stop();
    }

private:
    // The one catch-all of the setup: the program's hook has none of its own.
    Status run_setup() {
        // Without a setup hook, start reports success.
        if (!setup_) return ok_status();
        try {
            return setup_(handle_);
        } catch (...) {
            // A thread or memory refused under a tight limit is said in Turkish.
            return Error(exception_reason(std::current_exception()));
        }
    }

    const AppContext context_;
    const std::string key_;
    const std::string boot_token_;
    SetupHook setup_;
    ShutdownHook shutdown_;
    std::shared_ptr<Hub> hub_;
    std::shared_ptr<Server> server_;
    std::shared_ptr<AppHandle> handle_;
    std::shared_ptr<CallRouter> router_;
    // Atomic because stop() writes it from the caller's thread while queued tasks read it on the
    // executor thread.
    std::atomic<bool> ready_{false};
    std::atomic<bool> stopped_{false};
    MainExecutor executor_;
};

}  // namespace

Result<Builder> make_builder() {
    Result<std::string> key = draw_invoke_key();
    // A failed key draw keeps its cause, prefixed with what was being attempted.
    if (!key) return std::move(key).error().context("cannot draw the invoke key");
    Builder builder;
    builder.key = std::move(key).value();
    return builder;
}

Result<std::unique_ptr<Application>> Application::build(Builder builder, AppContext context) {
    Result<std::string> boot_token = draw_boot_token();
    if (!boot_token) return std::move(boot_token).error();
    auto hub = std::make_shared<Hub>();
    auto assets = std::make_shared<AssetScope>();
    for (const auto& folder : context.asset_scope) assets->add(folder);

    // With no remembered port, 0 is passed as the preferred port.
    const std::uint16_t preferred = read_remembered_port(context.config.data_dir).value_or(0);
    ServerSettings settings{builder.key, boot_token.value(), context.content_security_policy, context.page_files};
    Result<std::shared_ptr<Server>> server = Server::bind(preferred, std::move(settings), hub, assets);
    if (!server) return std::move(server).error();
    return std::unique_ptr<Application>(std::make_unique<ShellApplication>(
        std::move(builder), std::move(context), std::move(boot_token).value(), hub, assets, std::move(server).value()));
}

// The text shown when the setup hook fails is this prefix followed by the error's message.
std::string setup_failure_text(const Error& error) { return "Failed to setup app: " + error.message(); }

}  // namespace kavrin::shell

#pragma once
// The loopback server that the page talks to: the page files, the asset
// route, the page socket for calls and events ("/ipc"), single calls as
// "POST /ipc/<command>", and the one-time boot address that hands the invoke
// key to a page in a browser (in the fragment of its redirect, never a
// cookie). It listens on 127.0.0.1 only.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "shell/call_router.hpp"
#include "shell/hub.hpp"
#include "shell/page_files.hpp"

namespace kavrin::shell {

// Threads for network input and output; the work of a call runs elsewhere.
constexpr int kNetworkThreads = 2;

// The request header that carries the invoke key of a POST call.
constexpr std::string_view kKeyHeader = "Kavrin-Key";
// The fragment member through which the boot address gives the key to a
// browser page. A fragment never travels to any server, and the page moves
// the key into its own origin's storage; a cookie would reach every port of
// 127.0.0.1, since browsers do not keep cookies apart by port.
constexpr std::string_view kKeyFragment = "kavrin-key";

// The folders whose image files the asset route may serve; grows at run time.
class AssetScope {
public:
    void add(std::filesystem::path folder);
    std::vector<std::filesystem::path> folders() const;

private:
    mutable std::mutex lock_;
    std::vector<std::filesystem::path> folders_;
};

struct ServerSettings {
    std::string key;         // the invoke key of this launch
    std::string boot_token;  // the one-time part of the boot address
    std::string content_security_policy;
    PageFiles page_files;
};

class Server {
public:
    using CallSink = std::function<void(PageRequest)>;
    virtual ~Server() = default;

    // Binds 127.0.0.1:`preferred`, or a free port when that one is taken (or 0).
    static Result<std::shared_ptr<Server>> bind(std::uint16_t preferred, ServerSettings settings,
                                                std::shared_ptr<Hub> hub, std::shared_ptr<AssetScope> assets);

    virtual std::uint16_t port() const = 0;
    // Starts serving; every accepted call goes to `sink`, in arrival order.
    virtual void start(CallSink sink) = 0;
    // Closes the hub, the listener and every connection; joins the network threads.
    virtual void stop() = 0;
};

}  // namespace kavrin::shell

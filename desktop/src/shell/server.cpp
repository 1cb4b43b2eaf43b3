#include "shell/server.hpp"

#include <optional>
#include <thread>

#include "shell/server_internal.hpp"

namespace kavrin::shell {

void AssetScope::add(std::filesystem::path folder) {
    std::lock_guard guard(lock_);
    folders_.push_back(std::move(folder));
}

std::vector<std::filesystem::path> AssetScope::folders() const {
    std::lock_guard guard(lock_);
    return folders_;
}

namespace server_detail {
namespace {

Result<tcp::acceptor> listen_on(net::io_context& io, std::uint16_t port) {
    beast::error_code ec;
    tcp::acceptor acceptor(net::make_strand(io));
    const tcp::endpoint endpoint(net::ip::address_v4::loopback(), port);
    acceptor.open(endpoint.protocol(), ec);
    if (!ec) acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec) return Error(ec.message());
    return acceptor;
}

class LoopbackServer : public Server, public std::enable_shared_from_this<LoopbackServer> {
public:
    LoopbackServer(std::unique_ptr<net::io_context> io, tcp::acceptor acceptor, std::shared_ptr<ServerState> state)
        : io_(std::move(io)), acceptor_(std::in_place, std::move(acceptor)), state_(std::move(state)) {}

    ~LoopbackServer() override { stop(); }

    std::uint16_t port() const override { return state_->port; }

    void start(CallSink sink) override {
        state_->sink = std::move(sink);
        accept();
        for (int i = 0; i < kNetworkThreads; ++i) threads_.emplace_back([io = io_.get()] { io->run(); });
    }

    void stop() override {
        if (stopped_.exchange(true)) return;
        state_->hub->close();
        io_->stop();
        for (std::thread& thread : threads_) thread.join();
        threads_.clear();
        // With no thread left in the loop: the listener goes, then the loop,
        // and with it every connection still open.
        acceptor_.reset();
        io_.reset();
    }

private:
    void accept() {
        acceptor_->async_accept(net::make_strand(*io_), [this](beast::error_code ec, tcp::socket socket) {
            if (ec == net::error::operation_aborted) return;
            if (!ec) start_http_session(std::move(socket), state_);
            accept();
        });
    }

    std::unique_ptr<net::io_context> io_;
    std::optional<tcp::acceptor> acceptor_;
    std::shared_ptr<ServerState> state_;
    std::vector<std::thread> threads_;
    std::atomic<bool> stopped_{false};
};

}  // namespace
}  // namespace server_detail

Result<std::shared_ptr<Server>> Server::bind(std::uint16_t preferred, ServerSettings settings, std::shared_ptr<Hub> hub,
                                             std::shared_ptr<AssetScope> assets) {
    using namespace server_detail;
    auto io = std::make_unique<net::io_context>(kNetworkThreads);
    Result<tcp::acceptor> acceptor = listen_on(*io, preferred);
    if (!acceptor && preferred != 0) acceptor = listen_on(*io, 0);
    if (!acceptor) return std::move(acceptor).error().context("cannot listen on 127.0.0.1");

    auto state = std::make_shared<ServerState>();
    state->settings = std::move(settings);
    state->port = acceptor->local_endpoint().port();
    state->hub = std::move(hub);
    state->assets = std::move(assets);
    return std::shared_ptr<Server>(
        std::make_shared<LoopbackServer>(std::move(io), std::move(acceptor).value(), std::move(state)));
}

}  // namespace kavrin::shell

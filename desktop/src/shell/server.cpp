#include "shell/server.hpp"

#include <cstdio>
#include <optional>
#include <thread>

#include "common/guarded.hpp"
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

std::optional<std::string> network_failure_line(std::string_view where, const beast::error_code& ec) {
    // A socket whose page went away while a read was pending reports "not
    // connected": the same ordinary end as a close the peer announced.
    const bool ordinary = !ec || ec == net::error::operation_aborted || ec == net::error::eof ||
                          ec == net::error::not_connected || ec == http::error::end_of_stream ||
                          ec == websocket::error::closed || ec == beast::error::timeout;
    if (ordinary) return std::nullopt;
    return "kavrin: network: " + std::string(where) + ": " + ec.message();
}

void report_network_failure(std::string_view where, const beast::error_code& ec) {
    if (const std::optional<std::string> line = network_failure_line(where, ec))
        std::fprintf(stderr, "%s\n", line->c_str());
}

WaitingConnections::Ticket WaitingConnections::enter(std::function<void()> close) {
    Ticket ticket = 0;
    bool over = false;
    {
        std::lock_guard guard(lock_);
        ticket = next_++;
        entries_.push_back(Entry{ticket, std::move(close)});
        over = entries_.size() > kMaxWaiting;
    }
    if (over) push_out_oldest();
    return ticket;
}

bool WaitingConnections::push_out_oldest() {
    std::function<void()> close;
    {
        std::lock_guard guard(lock_);
        if (entries_.empty()) return false;
        close = std::move(entries_.front().close);
        entries_.pop_front();
    }
    close();  // outside the lock: it posts to another connection
    return true;
}

void WaitingConnections::leave(Ticket ticket) {
    std::lock_guard guard(lock_);
    entries_.remove_if([ticket](const Entry& entry) { return entry.ticket == ticket; });
}

namespace {

// How long the listener rests when the process has no descriptor left.
constexpr auto kAcceptBackOff = std::chrono::milliseconds(10);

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
        for (int i = 0; i < kNetworkThreads; ++i)
            threads_.emplace_back([io = io_.get()] {
                // A handler that threw (out of memory, say) loses its own
                // connection only; the loop goes on serving the others.
                while (!run_guarded("network", [io] { io->run(); })) {
                }
            });
    }

    void stop() override {
        if (stopped_.exchange(true)) return;
        state_->hub->close();
        io_->stop();
        for (std::thread& thread : threads_) thread.join();
        threads_.clear();
        // With no thread left in the loop: the listener goes, then the loop,
        // and with it every connection still open.
        retry_.reset();
        acceptor_.reset();
        io_.reset();
    }

private:
    void accept() {
        acceptor_->async_accept(net::make_strand(*io_), [this](beast::error_code ec, tcp::socket socket) {
            if (ec == net::error::operation_aborted) return;
            // Once per run of failures: out of descriptors, the listener
            // retries every few milliseconds until one is free.
            if (ec && !accept_failing_) report_network_failure("accept", ec);
            accept_failing_ = static_cast<bool>(ec);
            if (!ec) start_http_session(std::move(socket), state_);
            if (out_of_descriptors(ec)) return accept_later();
            accept();
        });
    }

    // Out of descriptors, accepting again at once fails again at once: the
    // loop would spin. An idle connection makes room, and the listener rests
    // a moment while it closes; the pending connection waits in the backlog.
    static bool out_of_descriptors(const beast::error_code& ec) {
        return ec == net::error::no_descriptors || ec == boost::system::errc::too_many_files_open_in_system ||
               ec == net::error::no_buffer_space || ec == net::error::no_memory;
    }

    void accept_later() {
        state_->waiting.push_out_oldest();
        retry_->expires_after(kAcceptBackOff);
        retry_->async_wait([this](beast::error_code ec) {
            if (!ec) accept();
        });
    }

    std::unique_ptr<net::io_context> io_;
    std::optional<tcp::acceptor> acceptor_;
    std::optional<net::steady_timer> retry_{std::in_place, acceptor_->get_executor()};
    std::shared_ptr<ServerState> state_;
    std::vector<std::thread> threads_;
    std::atomic<bool> stopped_{false};
    bool accept_failing_ = false;  // the last accept failed; only the listener's handlers touch it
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

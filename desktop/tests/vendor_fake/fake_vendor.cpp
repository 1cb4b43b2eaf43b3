// The fake runs its own io_context on a few threads, one coroutine per
// connection, so that one connection held by a delay or a silent reply never
// stalls another. Handlers run on those threads; the route table and the log
// are behind one mutex.

#include "fake_vendor.hpp"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "common/base64.hpp"
#include "common/json.hpp"
#include "common/json_write.hpp"

namespace kavrin::vendor_fake {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

namespace {

// Threads of each fake: enough that a held connection leaves others served.
constexpr int kServerThreads = 4;
// A request body larger than this is refused (bytes); test requests are small.
constexpr std::uint64_t kRequestBodyLimit = 16u << 20;
// How long a silent reply keeps its connection open at most.
constexpr auto kSilentHold = std::chrono::hours(1);

// Compares header names without regard to ASCII case. Lengths are checked first, so std::equal
// never reads past the end of b.
bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Completion handler for co_spawn that drops the exception of a finished coroutine. A connection
// that ends in an error, such as a reset, a bad request or a failed handshake, ends only itself
// and never escapes io_context::run on a server thread.
void ignore_failure(std::exception_ptr) {}

// Routes and requests_to match on the target without its query, so "/health?x=1" counts as
// "/health".
std::string path_of(std::string_view target) { return std::string(target.substr(0, target.find('?'))); }

// Runs an io_context on its own threads until destroyed.
class Loop {
public:
    asio::io_context context;

    // All threads run the same context, so any free thread can pick up the next piece of
    // connection work.
    void start() {
        for (int i = 0; i < kServerThreads; ++i) threads_.emplace_back([this] { context.run(); });
    }
    // Stops serving and joins the threads; the owner calls it before its
    // sockets go, since those must not be destroyed under a running thread.
    void stop() {
        // Dropping the guard and stopping the context makes each run() return even with coroutines
        // still suspended, and the joins then wait for the threads. A second call finds no threads
        // and only resets and stops again.
        guard_.reset();
        context.stop();
        for (auto& thread : threads_) thread.join();
        threads_.clear();
    }
    ~Loop() { stop(); }

private:
    // Keeps run() from returning while the context has no work at hand.
    asio::executor_work_guard<asio::io_context::executor_type> guard_ = asio::make_work_guard(context);
    std::vector<std::thread> threads_;
};

}  // namespace

// Returns the first header of that name in arrival order, or nullptr when there is none.
const std::string* VendorRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (same_name(key, name)) return &value;
    return nullptr;
}

namespace {

VendorReply typed_reply(int status, std::string type, std::string body) {
    VendorReply reply;
    reply.status = status;
    reply.headers = {{"Content-Type", std::move(type)}};
    reply.body = std::move(body);
    return reply;
}

}  // namespace

VendorReply VendorReply::json(int status, std::string body) {
    return typed_reply(status, "application/json", std::move(body));
}

VendorReply VendorReply::text(int status, std::string body) {
    return typed_reply(status, "text/plain; charset=utf-8", std::move(body));
}

// A redirect carries only its Location header and no body.
VendorReply VendorReply::redirect(int status, std::string location) {
    VendorReply reply;
    reply.status = status;
    reply.headers = {{"Location", std::move(location)}};
    return reply;
}

// The route table, accounts, log, tokens, form requests and connection count are all read and
// written under the one mutex. The loop is declared before the acceptor, so the acceptor can be
// built on the loop's context.
struct FakeVendor::Impl {
    std::optional<ssl::context> tls;
    mutable std::mutex mutex;
    mutable std::condition_variable arrived;
    std::map<std::pair<std::string, std::string>, VendorHandler> routes;
    std::map<std::string, std::string> accounts;
    std::vector<VendorRequest> log;
    std::vector<std::string> tokens;
    // Form requests received, as (device id, JSON item), in order.
    std::vector<std::pair<std::string, std::string>> form_requests;
    // Counts accepted TCP connections, whether or not a request follows.
    std::size_t connections = 0;
    std::uint16_t port = 0;
    Loop loop;
    tcp::acceptor acceptor{loop.context};

    // Joins the server threads first, so no coroutine is running when the acceptor and the other
    // members are destroyed.
    ~Impl() { loop.stop(); }

    // The request is logged and its handler copied under the lock; the handler then runs outside
    // the lock, so a slow handler holds up only its own connection and may itself call on(). A
    // route replaced meanwhile does not affect a copy already taken. Waiters are woken only after
    // the log has grown.
    VendorReply answer(const VendorRequest& request) {
        VendorHandler handler;
        {
            std::lock_guard lock(mutex);
            log.push_back(request);
            auto found = routes.find({request.method, path_of(request.target)});
            if (found != routes.end()) handler = found->second;
        }
        arrived.notify_all();
        if (handler) return handler(request);
        return default_answer(request);
    }

    // Without a route, the fake itself answers a health check, sign-in, sign-out and form
    // requests; everything else gets a JSON 404.
    VendorReply default_answer(const VendorRequest& request) {
        const std::string path = path_of(request.target);
        if (request.method == "GET" && path == "/health") return VendorReply::text(200, "ok");
        if (request.method == "POST" && path == "/v1/auth/login") return sign_in(request);
        if (request.method == "POST" && path == "/v1/auth/logout") return VendorReply::json(200, "{}");
        if (path == "/v1/form-requests" && (request.method == "GET" || request.method == "POST"))
            return form_request_answer(request);
        return VendorReply::json(404, R"({"detail":"Not Found"})");
    }

    // --- Form requests: kept per installation (X-Device-Id with its token). ---
    VendorReply form_request_answer(const VendorRequest& request) {
        // Both device headers must be present and non-empty, or the answer is 401; only their
        // presence is checked.
        const std::string* device = request.header("X-Device-Id");
        const std::string* token = request.header("X-Device-Token");
        if (device == nullptr || token == nullptr || device->empty() || token->empty())
            return VendorReply::json(401, R"({"detail":"Cihaz kimliği eksik."})");
        std::lock_guard lock(mutex);
        // A listing holds only the asking device's items, in the order they were made.
        if (request.method == "GET") {
            std::string list = "[";
            for (const auto& [owner, item] : form_requests) {
                if (owner != *device) continue;
                if (list.size() > 1) list += ",";
                list += item;
            }
            return VendorReply::json(200, list + "]");
        }
        auto body = json::parse(request.body);
        const json::Value* name = body ? body->find("name") : nullptr;
        const json::Value* publisher = body ? body->find("publisher") : nullptr;
        const json::Value* image = body ? body->find("image_b64") : nullptr;
        if (name == nullptr || publisher == nullptr || image == nullptr || image->text.empty())
            return VendorReply::json(422, R"({"detail":"Eksik alan."})");
        std::string item;
        {
            json::ObjectWriter object(item);
            // Ids count the items of all devices: the first request gets 1 and the second gets 2,
            // whichever device sent it. The image must be non-empty but is not kept in the item.
            object.key("id") += std::to_string(form_requests.size() + 1);
            json::write_string(object.key("name"), name->text);
            json::write_string(object.key("publisher"), publisher->text);
            json::write_string(object.key("status"), "new");
            json::write_string(object.key("admin_note"), "");
        }
        form_requests.emplace_back(*device, item);
        return VendorReply::json(201, item);
    }
    // --- End of form requests. ---

    VendorReply sign_in(const VendorRequest& request) {
        // Missing fields give 422, and an unknown email or a wrong password gives 401. Each
        // sign-in adds a refresh token numbered by the count so far: the first sign-in for a@b
        // gets "rt-1-a@b" and access token "at-1".
        auto body = json::parse(request.body);
        const json::Value* email = body ? body->find("email") : nullptr;
        const json::Value* password = body ? body->find("password") : nullptr;
        if (email == nullptr || password == nullptr) return VendorReply::json(422, R"({"detail":[{"msg":"field required"}]})");
        std::lock_guard lock(mutex);
        auto account = accounts.find(email->text);
        if (account == accounts.end() || account->second != password->text)
            return VendorReply::json(401, std::string(R"({"detail":")") + std::string(kWrongPasswordDetail) + "\"}");
        tokens.push_back("rt-" + std::to_string(tokens.size() + 1) + "-" + email->text);
        return VendorReply::json(200, R"({"access_token":"at-)" + std::to_string(tokens.size()) +
                                          R"(","refresh_token":")" + tokens.back() + R"(","token_type":"bearer"})");
    }

    // Serves requests on one connection in turn until a response is not kept alive. A body over 16
    // MiB or a read error throws out of the loop and ends the connection.
    template <class Stream>
    asio::awaitable<void> exchange(Stream& stream) {
        beast::flat_buffer buffer;
        for (;;) {
            http::request_parser<http::string_body> parser;
            parser.body_limit(kRequestBodyLimit);
            co_await http::async_read(stream, buffer, parser, asio::use_awaitable);
            http::request<http::string_body> message = parser.release();
            VendorRequest request;
            request.method = std::string(message.method_string());
            request.target = std::string(message.target());
            for (const auto& field : message) request.headers.emplace_back(field.name_string(), field.value());
            request.body = message.body();
            VendorReply reply = answer(request);
            asio::steady_timer timer(co_await asio::this_coro::executor);
            // A silent reply waits an hour, and a delayed one waits its delay, before anything is
            // written; the reply is still sent afterwards.
            if (reply.silent || reply.delay.count() > 0) {
                timer.expires_after(reply.silent ? std::chrono::duration_cast<std::chrono::milliseconds>(kSilentHold)
                                                 : reply.delay);
                co_await timer.async_wait(asio::use_awaitable);
            }
            // The response takes the request's HTTP version and keep-alive. prepare_payload sets
            // Content-Length to the full body even when only part of it will be sent.
            http::response<http::string_body> response{static_cast<http::status>(reply.status), message.version()};
            for (const auto& [name, value] : reply.headers) response.insert(name, value);
            response.body() = std::move(reply.body);
            response.keep_alive(message.keep_alive());
            response.prepare_payload();
            // With stall_after, the client is promised a Content-Length it never receives in full.
            // For a body of about 66 KiB and stall_after 1024, only 1024 bytes go out and the
            // connection stays quiet for up to an hour. The min keeps a stall_after larger than
            // the body within range.
            if (reply.stall_after) {
                // The head and a part of the body, then the connection stays quiet.
                http::response_serializer<http::string_body> head(response);
                co_await http::async_write_header(stream, head, asio::use_awaitable);
                const std::size_t part = std::min(*reply.stall_after, response.body().size());
                co_await asio::async_write(stream, asio::buffer(response.body().data(), part), asio::use_awaitable);
                timer.expires_after(std::chrono::duration_cast<std::chrono::milliseconds>(kSilentHold));
                co_await timer.async_wait(asio::use_awaitable);
                co_return;
            }
            co_await http::async_write(stream, response, asio::use_awaitable);
            if (!response.keep_alive()) co_return;
        }
    }

    // A fake without a TLS context speaks plain HTTP. Otherwise the server handshake comes first,
    // and a failed handshake throws before any request is read or logged.
    asio::awaitable<void> serve(tcp::socket socket) {
        if (!tls) {
            beast::tcp_stream stream(std::move(socket));
            co_await exchange(stream);
            co_return;
        }
        beast::ssl_stream<beast::tcp_stream> stream(std::move(socket), *tls);
        co_await stream.async_handshake(ssl::stream_base::server, asio::use_awaitable);
        co_await exchange(stream);
    }

    asio::awaitable<void> accept() {
        for (;;) {
            tcp::socket socket = co_await acceptor.async_accept(asio::use_awaitable);
            {
                std::lock_guard lock(mutex);
                // The connection is counted at accept, before any handshake or request, so a count
                // of zero means no client ever connected.
                ++connections;
            }
            asio::co_spawn(loop.context, serve(std::move(socket)), ignore_failure);
        }
    }

    // Port 0 lets the system pick a free port, which is read back. reuse_address lets a fixed port
    // be bound again soon after a previous fake. The accept loop is queued before the threads
    // start.
    void listen(std::uint16_t wanted) {
        const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), wanted);
        acceptor.open(endpoint.protocol());
        acceptor.set_option(asio::socket_base::reuse_address(true));
        acceptor.bind(endpoint);
        acceptor.listen();
        port = acceptor.local_endpoint().port();
        asio::co_spawn(loop.context, accept(), ignore_failure);
        loop.start();
    }
};

FakeVendor::FakeVendor(const TestCa& ca, std::uint16_t port) : FakeVendor(&ca, port) {}

// With a CA, the fake serves TLS with a certificate made from that CA by
// loopback_server_certificate. A null CA, as plain() passes, leaves TLS off.
FakeVendor::FakeVendor(const TestCa* ca, std::uint16_t port) : impl_(std::make_unique<Impl>()) {
    if (ca != nullptr) {
        const PemPair server = loopback_server_certificate(*ca);
        impl_->tls.emplace(ssl::context::tls_server);
        impl_->tls->use_certificate_chain(asio::buffer(server.certificate));
        impl_->tls->use_private_key(asio::buffer(server.private_key), ssl::context::pem);
    }
    impl_->listen(port);
}

std::unique_ptr<FakeVendor> FakeVendor::plain(std::uint16_t port) {
    return std::unique_ptr<FakeVendor>(new FakeVendor(nullptr, port));
}

FakeVendor::~FakeVendor() = default;

std::uint16_t FakeVendor::port() const { return impl_->port; }

// The scheme follows whether TLS is on. base uses the IP address and base_by_name uses the name
// localhost, both on the same port.
std::string FakeVendor::base() const {
    return std::string(impl_->tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(impl_->port);
}

std::string FakeVendor::base_by_name() const {
    return std::string(impl_->tls ? "https" : "http") + "://localhost:" + std::to_string(impl_->port);
}

void FakeVendor::add_account(std::string email, std::string password) {
    std::lock_guard lock(impl_->mutex);
    // Adding an account with an email that already exists replaces its password.
    impl_->accounts[std::move(email)] = std::move(password);
}

void FakeVendor::on(std::string method, std::string path, VendorHandler handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->routes[{std::move(method), std::move(path)}] = std::move(handler);
}

std::vector<VendorRequest> FakeVendor::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->log;
}

// Filters a copy of the log, so the result stays fixed while requests keep arriving.
std::vector<VendorRequest> FakeVendor::requests_to(std::string_view path) const {
    std::vector<VendorRequest> found;
    for (auto& request : requests())
        if (path_of(request.target) == path) found.push_back(std::move(request));
    return found;
}

std::size_t FakeVendor::connections() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->connections;
}

std::vector<std::string> FakeVendor::issued_tokens() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->tokens;
}

bool FakeVendor::wait_for_requests(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(impl_->mutex);
    // Counts every request, whatever its path. The predicate is checked before waiting, so a count
    // already reached returns true at once, and false means the limit ran out.
    return impl_->arrived.wait_for(lock, limit, [&] { return impl_->log.size() >= count; });
}

// A CONNECT proxy on its own loop. It records every request head it sees, checks Basic credentials
// when it has some, and tunnels only to loopback.
struct FakeConnectProxy::Impl {
    std::optional<std::string> credentials;
    mutable std::mutex mutex;
    std::vector<Seen> seen;
    std::uint16_t port = 0;
    Loop loop;
    tcp::acceptor acceptor{loop.context};

    ~Impl() { loop.stop(); }

    // Copies bytes in chunks of up to 16 KiB until the reading side ends or fails, then shuts down
    // sending on the other socket. Its peer sees the end of the stream while the other direction
    // carries on.
    static asio::awaitable<void> relay(tcp::socket& from, tcp::socket& to) {
        std::array<char, 16384> chunk{};
        try {
            for (;;) {
                const std::size_t got = co_await from.async_read_some(asio::buffer(chunk), asio::use_awaitable);
                co_await asio::async_write(to, asio::buffer(chunk.data(), got), asio::use_awaitable);
            }
        } catch (...) {
        }
        boost::system::error_code ignored;
        to.shutdown(tcp::socket::shutdown_send, ignored);
    }

    static asio::awaitable<void> refuse(tcp::socket& client, std::string_view status_line, std::string_view extra) {
        // Builds a raw status line with optional extra header lines, an empty body and Connection:
        // close.
        const std::string text = std::string(status_line) + "\r\n" + std::string(extra) + "Content-Length: 0\r\nConnection: close\r\n\r\n";
        co_await asio::async_write(client, asio::buffer(text), asio::use_awaitable);
    }

    asio::awaitable<void> serve(tcp::socket client) {
        beast::flat_buffer buffer;
        http::request_parser<http::empty_body> parser;
        // Only the head is read, so bytes the client sent after it may already sit in the buffer.
        co_await http::async_read_header(client, buffer, parser, asio::use_awaitable);
        const auto& message = parser.get();
        Seen entry{std::string(message.target()), std::nullopt};
        if (auto field = message.find(http::field::proxy_authorization); field != message.end())
            entry.authorization = std::string(field->value());
        {
            std::lock_guard lock(mutex);
            // Every request is recorded before it is judged, refused ones included.
            seen.push_back(entry);
        }
        if (message.method() != http::verb::connect) co_return co_await refuse(client, "HTTP/1.1 405 Method Not Allowed", "");
        // With credentials set, the Proxy-Authorization value must equal "Basic " followed by
        // their base64 form, or the answer is 407.
        if (credentials && entry.authorization != "Basic " + encode_base64(*credentials))
            co_return co_await refuse(client, "HTTP/1.1 407 Proxy Authentication Required",
                                      "Proxy-Authenticate: Basic realm=\"kavrin-test\"\r\n");
        const auto colon = entry.target.rfind(':');
        const std::string host = entry.target.substr(0, colon);
        // The host is whatever comes before the last colon. A target without a colon, or for any
        // other host, gets 403.
        if (colon == std::string::npos || (host != "127.0.0.1" && host != "localhost"))
            co_return co_await refuse(client, "HTTP/1.1 403 Forbidden", "");
        tcp::socket upstream(client.get_executor());
        const tcp::endpoint target(asio::ip::make_address("127.0.0.1"),
                                   static_cast<std::uint16_t>(std::stoi(entry.target.substr(colon + 1))));
        boost::system::error_code failed;
        co_await upstream.async_connect(target, asio::redirect_error(asio::use_awaitable, failed));
        if (failed) co_return co_await refuse(client, "HTTP/1.1 502 Bad Gateway", "");
        const std::string established = "HTTP/1.1 200 Connection established\r\n\r\n";
        co_await asio::async_write(client, asio::buffer(established), asio::use_awaitable);
        // Bytes read past the CONNECT head, such as an early TLS hello, are sent upstream first so
        // none are lost.
        if (buffer.size() > 0) co_await asio::async_write(upstream, buffer.data(), asio::use_awaitable);
        asio::co_spawn(client.get_executor(), relay(upstream, client), ignore_failure);
        co_await relay(client, upstream);
        // Keep both sockets alive until the other direction has finished too.
        asio::steady_timer linger(client.get_executor(), std::chrono::seconds(30));
        boost::system::error_code ignored;
        co_await linger.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
    }

    asio::awaitable<void> accept() {
        for (;;) {
            tcp::socket socket = co_await acceptor.async_accept(asio::use_awaitable);
            asio::co_spawn(loop.context, serve(std::move(socket)), ignore_failure);
        }
    }
};

// Listens on a port chosen by the system, without reuse_address, and starts its threads once the
// accept loop is queued.
FakeConnectProxy::FakeConnectProxy(std::optional<std::string> credentials) : impl_(std::make_unique<Impl>()) {
    impl_->credentials = std::move(credentials);
    const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
    impl_->acceptor.open(endpoint.protocol());
    impl_->acceptor.bind(endpoint);
    impl_->acceptor.listen();
    impl_->port = impl_->acceptor.local_endpoint().port();
    asio::co_spawn(impl_->loop.context, impl_->accept(), ignore_failure);
    impl_->loop.start();
}

FakeConnectProxy::~FakeConnectProxy() = default;

std::uint16_t FakeConnectProxy::port() const { return impl_->port; }

std::string FakeConnectProxy::address(bool with_credentials) const {
    std::string userinfo;
    // The credentials go into the URL as they stand, followed by @.
    if (with_credentials && impl_->credentials) userinfo = *impl_->credentials + "@";
    return "http://" + userinfo + "127.0.0.1:" + std::to_string(impl_->port);
}

// Returns a copy of the requests seen so far, in arrival order.
std::vector<FakeConnectProxy::Seen> FakeConnectProxy::tunnels() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->seen;
}

}  // namespace kavrin::vendor_fake

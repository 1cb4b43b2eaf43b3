// One HTTP connection: reads requests one after the other and answers each.
// A POST call waits for its reply without reading further (one call at a
// time per connection, as HTTP/1.1 without pipelining has it); a request for
// the page socket hands the connection over to the socket.

#include <chrono>

#include "common/json_write.hpp"
#include "shell/ipc_message.hpp"
#include "shell/server_internal.hpp"

namespace kavrin::shell::server_detail {
namespace {

// An idle connection is closed after this long without a request.
constexpr auto kIdleTimeout = std::chrono::minutes(2);

constexpr std::string_view kSocketPath = "/ipc";
constexpr std::string_view kCallPrefix = "/ipc/";

class HttpSession : public Sink, public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(tcp::socket socket, std::shared_ptr<ServerState> state)
        : stream_(std::move(socket)), state_(std::move(state)) {}

    void run() {
        net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->read(); });
    }

    // The reply of a POST call, from the hub.
    void deliver(Message message) override {
        net::post(stream_.get_executor(), [self = shared_from_this(), message = std::move(message)] {
            Response response{http::status::ok, self->call_version_};
            response.set(http::field::content_type, "application/json");
            response.set(http::field::cache_control, "no-store");
            response.keep_alive(self->call_keep_alive_);
            response.body() = *message;
            response.prepare_payload();
            self->send(std::move(response));
        });
    }

private:
    void read() {
        parser_.emplace();
        parser_->body_limit(kMaxCallBytes);
        stream_.expires_after(kIdleTimeout);
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_read(ec); });
    }

    void on_read(beast::error_code ec) {
        if (ec == http::error::body_limit) {
            Request request = parser_->release();
            request.keep_alive(false);
            send(text_response(request, http::status::payload_too_large, "too large"));
            return;
        }
        if (ec) return close();
        Request request = parser_->release();

        if (!host_allowed(header_of(request, http::field::host), state_->port))
            return send(text_response(request, http::status::misdirected_request, "wrong host"));

        const Target target = split_target(std::string_view(request.target().data(), request.target().size()));
        if (websocket::is_upgrade(request)) {
            if (target.path != kSocketPath) return send(text_response(request, http::status::not_found, "not found"));
            const Gate gate = check_call(credentials_of(request, query_param(target.query, "key")),
                                         state_->settings.key, state_->port);
            if (gate != Gate::allowed) return send(text_response(request, http::status::forbidden, "forbidden"));
            stream_.expires_never();
            start_page_socket(std::move(stream_), std::move(request), state_);
            return;
        }
        if (request.method() == http::verb::post && target.path.substr(0, kCallPrefix.size()) == kCallPrefix)
            return call(std::move(request), target.path.substr(kCallPrefix.size()));
        if (request.method() == http::verb::get) return send(respond_get(request, *state_));
        send(text_response(request, http::status::method_not_allowed, "method not allowed"));
    }

    void call(Request request, std::string_view encoded_command) {
        const auto key_header = request.find(kKeyHeader);
        std::optional<std::string> key;
        if (key_header != request.end()) key = std::string(key_header->value());
        const Gate gate = check_call(credentials_of(request, std::move(key)), state_->settings.key, state_->port);
        if (gate != Gate::allowed) return send(text_response(request, http::status::forbidden, "forbidden"));

        const std::optional<std::string> command = percent_decode(encoded_command);
        if (!command || command->empty()) return send(text_response(request, http::status::not_found, "not found"));
        Result<json::Value> args = parse_post_args(request.body());
        if (!args) return send(text_response(request, http::status::bad_request, "the body is not JSON"));

        call_version_ = request.version();
        call_keep_alive_ = request.keep_alive();
        stream_.expires_never();  // a command may take long; the idle limit starts again after its reply
        const std::shared_ptr<Hub> hub = state_->hub;
        const Hub::SinkId sink = hub->attach_waiting_call(shared_from_this());
        Responder responder([hub, sink](bool ok, std::string body) {
            std::string reply;
            {
                json::ObjectWriter object(reply);
                if (ok)
                    object.key("ok") += body.empty() ? std::string("null") : body;
                else
                    json::write_string(object.key("err"), body);
            }
            hub->send_to(sink, std::move(reply));
        });
        state_->sink(Call{*command, std::move(args).value(), std::move(responder)});
    }

    void send(Response response) {
        add_security_headers(response, *state_);
        stream_.expires_after(kIdleTimeout);  // a reader that stops reading does not hold the connection forever
        auto shared = std::make_shared<Response>(std::move(response));
        http::async_write(stream_, *shared, [self = shared_from_this(), shared](beast::error_code ec, std::size_t) {
            if (ec || !shared->keep_alive()) return self->close();
            self->read();
        });
    }

    void close() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    }

    static std::string_view header_of(const Request& request, http::field field) {
        const auto found = request.find(field);
        if (found == request.end()) return {};
        return {found->value().data(), found->value().size()};
    }

    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::shared_ptr<ServerState> state_;
    unsigned call_version_ = 11;
    bool call_keep_alive_ = true;
};

}  // namespace

void start_http_session(tcp::socket socket, std::shared_ptr<ServerState> state) {
    std::make_shared<HttpSession>(std::move(socket), std::move(state))->run();
}

}  // namespace kavrin::shell::server_detail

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
    // The head first: who sends it and what it asks are checked before a
    // single byte of a body is read, so a caller without the key costs a
    // few kilobytes at most.
    void read() {
        head_parser_.emplace();
        head_parser_->header_limit(kMaxHeadBytes);
        // The body's bound depends on what the head asks; it is set, and a
        // declared length checked against it, once the head is judged.
        head_parser_->body_limit(boost::none);
        stream_.expires_after(kIdleTimeout);
        awaiting_head_ = true;
        waiting_ = state_->waiting.enter([weak = weak_from_this()] {
            if (auto self = weak.lock())
                net::post(self->stream_.get_executor(), [self] {
                    if (self->awaiting_head_) self->stream_.socket().close();
                });
        });
        head_bytes_ = 0;
        read_head_part();
    }

    // The parser bounds each piece of the head it holds at once, not their
    // sum: many short lines would pass one by one. The head is read piece by
    // piece and the pieces are added up here.
    void read_head_part() {
        http::async_read_some(stream_, buffer_, *head_parser_,
                              [self = shared_from_this()](beast::error_code ec, std::size_t consumed) {
                                  self->head_bytes_ += consumed;
                                  if (!ec && self->head_bytes_ > kMaxHeadBytes) ec = http::error::header_limit;
                                  if (!ec && !self->head_parser_->is_header_done()) return self->read_head_part();
                                  self->on_head(ec);
                              });
    }

    void on_head(beast::error_code ec) {
        awaiting_head_ = false;
        state_->waiting.leave(waiting_);
        if (ec == http::error::header_limit) return refuse(http::status::request_header_fields_too_large, "header too large");
        if (ec) {
            report_network_failure("request head", ec);
            return close();
        }
        const auto& head = head_parser_->get();
        const HeadDecision decision = decide_head(head_of(head), state_->settings.key, state_->port);
        if (decision.refusal)
            return refuse(static_cast<http::status>(decision.refusal->status), decision.refusal->text, head.version());
        body_parser_.emplace(std::move(*head_parser_));
        head_parser_.reset();
        body_parser_->body_limit(decision.body_limit);
        const boost::optional<std::uint64_t> declared = body_parser_->content_length();
        if (declared && *declared > decision.body_limit) return refuse(http::status::payload_too_large, "too large");
        http::async_read(stream_, buffer_, *body_parser_,
                         [self = shared_from_this()](beast::error_code read_ec, std::size_t) { self->on_read(read_ec); });
    }

    void on_read(beast::error_code ec) {
        if (ec == http::error::body_limit) return refuse(http::status::payload_too_large, "too large");
        if (ec) {
            report_network_failure("request body", ec);
            return close();
        }
        Request request = body_parser_->release();
        body_parser_.reset();

        const Target target = split_target(std::string_view(request.target().data(), request.target().size()));
        if (websocket::is_upgrade(request)) {
            stream_.expires_never();
            start_page_socket(std::move(stream_), std::move(request), state_);
            return;
        }
        if (request.method() == http::verb::post && target.path.substr(0, kCallPrefix.size()) == kCallPrefix)
            return call(std::move(request), target.path.substr(kCallPrefix.size()));
        if (request.method() == http::verb::get) return send(respond_get(request, *state_));
        send(text_response(request, http::status::method_not_allowed, "method not allowed"));
    }

    // A refusal ends the connection: whatever body follows stays unread.
    void refuse(http::status status, std::string_view text, unsigned version = 11) {
        Request request;
        request.version(version);
        request.keep_alive(false);
        send(text_response(request, status, text));
    }

    void call(Request request, std::string_view encoded_command) {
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
        state_->sink(PageRequest{*command, std::move(args).value(), std::move(responder)});
    }

    void send(Response response) {
        add_security_headers(response, *state_);
        stream_.expires_after(kIdleTimeout);  // a reader that stops reading does not hold the connection forever
        auto shared = std::make_shared<Response>(std::move(response));
        http::async_write(stream_, *shared, [self = shared_from_this(), shared](beast::error_code ec, std::size_t) {
            report_network_failure("reply", ec);
            if (ec || !shared->keep_alive()) return self->close();
            self->read();
        });
    }

    void close() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    }

    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::empty_body>> head_parser_;
    std::optional<http::request_parser<http::string_body>> body_parser_;
    std::size_t head_bytes_ = 0;
    WaitingConnections::Ticket waiting_ = 0;
    bool awaiting_head_ = false;
    std::shared_ptr<ServerState> state_;
    unsigned call_version_ = 11;
    bool call_keep_alive_ = true;
};

}  // namespace

void start_http_session(tcp::socket socket, std::shared_ptr<ServerState> state) {
    std::make_shared<HttpSession>(std::move(socket), std::move(state))->run();
}

}  // namespace kavrin::shell::server_detail

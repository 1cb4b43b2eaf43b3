// The page socket: one WebSocket per page. It reads the page's calls one
// after the other and hands them on in that order; replies and events are
// queued and written one at a time, as a WebSocket stream requires. What
// waits in the queue is bounded: a page that stops reading loses its socket,
// not the program its memory. A call over the bound is read through and
// dropped piece by piece, and refused by its id: the page keeps its socket.

#include <algorithm>
#include <cstdio>
#include <deque>

#include "common/json_write.hpp"
#include "shell/ipc_message.hpp"
#include "shell/server_internal.hpp"

namespace kavrin::shell::server_detail {

namespace {

// A message is read in pieces of at most this much, so that one over the
// bound is never held whole.
constexpr std::size_t kReadPieceBytes = std::size_t{1} << 20;
// Enough of a message's head for its id, however long the id.
constexpr std::size_t kOversizedHeadBytes = 4096;

class PageSocket : public Sink, public std::enable_shared_from_this<PageSocket> {
public:
    PageSocket(beast::tcp_stream stream, std::shared_ptr<ServerState> state)
        : socket_(std::move(stream)), state_(std::move(state)) {}

    void run(Request upgrade) {
        socket_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
        // The bound is this socket's own (take_piece): Beast's would close it.
        socket_.read_message_max(0);
        socket_.text(true);
        // A reply goes out as one frame: cut into the default 4-KB frames, a
        // job's page list of megabytes made the browser take thousands of
        // frames one by one.
        socket_.auto_fragment(false);
        // Attached before the handshake's answer goes out: a page that has its
        // answer before setup returns must also have the events held until
        // then. What comes meanwhile waits in the outbox for the handshake.
        sink_id_ = state_->hub->attach_page(weak_from_this());
        socket_.async_accept(upgrade, [self = shared_from_this()](beast::error_code ec) { self->on_accept(ec); });
    }

    void deliver(Message message) override {
        net::post(socket_.get_executor(), [self = shared_from_this(), message = std::move(message)] {
            self->queue(message);
        });
    }

private:
    void queue(const Message& message) {
        if (dropped_) return;
        outbox_.push_back(message);
        queued_bytes_ += message->size();
        // What waits behind the message at the head counts, never the head
        // itself: a 10,000-page job's list alone passes the bound, and the
        // page reads it while events and replies gather behind it.
        if (queued_bytes_ - outbox_.front()->size() > kMaxQueuedBytes) return drop_unread_page();
        if (accepted_ && outbox_.size() == 1) write_next();
    }

    void drop_unread_page() {
        std::fprintf(stderr, "kavrin: network: page socket: %zu bytes wait for a page that does not read; closed\n",
                     queued_bytes_);
        dropped_ = true;
        state_->hub->detach(sink_id_);
        outbox_.clear();
        queued_bytes_ = 0;
        // No closing handshake: its frame would wait behind what the page does
        // not read. The pending read and write end with operation_aborted.
        beast::error_code ignored;
        beast::get_lowest_layer(socket_).socket().close(ignored);
    }

    void on_accept(beast::error_code ec) {
        if (ec) {
            report_network_failure("page socket handshake", ec);
            state_->hub->detach(sink_id_);
            outbox_.clear();
            queued_bytes_ = 0;
            return;
        }
        accepted_ = true;
        if (!outbox_.empty()) write_next();
        read();
    }

    void read() {
        socket_.async_read_some(inbox_, kReadPieceBytes,
                                [self = shared_from_this()](beast::error_code ec, std::size_t bytes) { self->on_read(ec, bytes); });
    }

    void on_read(beast::error_code ec, std::size_t bytes) {
        if (ec) {
            report_network_failure("page socket read", ec);
            state_->hub->detach(sink_id_);
            return;
        }
        message_bytes_ += bytes;
        take_piece();
        if (socket_.is_message_done()) {
            if (oversized_) {
                refuse_oversized();
            } else {
                const std::string message = beast::buffers_to_string(inbox_.data());
                inbox_.consume(inbox_.size());
                take_call(message);
            }
            message_bytes_ = 0;
            oversized_ = false;
            oversized_head_.clear();
        }
        read();
    }

    // Past the bound only the message's head is kept, for its id; the rest
    // is dropped as it comes.
    void take_piece() {
        if (!oversized_ && inbox_.size() <= kMaxCallBytes) return;
        if (!oversized_) {
            oversized_ = true;
            const auto head = inbox_.data();
            oversized_head_.assign(static_cast<const char*>(head.data()), std::min(head.size(), kOversizedHeadBytes));
        }
        inbox_.consume(inbox_.size());
    }

    void refuse_oversized() {
        std::fprintf(stderr, "kavrin: network: page socket: a call of %zu bytes refused\n", message_bytes_);
        const std::optional<std::string> id = leading_call_id(oversized_head_);
        if (!id) return;  // nothing to answer to
        state_->hub->send_to(sink_id_, reply_err(*id, call_too_large_text(message_bytes_, kMaxCallBytes)));
    }

    void take_call(const std::string& message) {
        CallParse parse = parse_call(message);
        if (!parse.id) return;  // nothing to answer to
        if (!parse.call) {
            state_->hub->send_to(sink_id_, reply_err(*parse.id, parse.call.error().message()));
            return;
        }
        IncomingCall call = std::move(parse.call).value();
        // A reply goes to the page in ASCII alone: the browser then holds it
        // as a string of one byte a character, which it decodes and parses
        // about twice as fast as one with a single letter beyond ASCII (a
        // job's page list of megabytes holds many).
        Responder responder([hub = state_->hub, sink = sink_id_, id = call.id](bool ok, std::string body) {
            hub->send_to(sink, ok ? reply_ok_in_ascii(id, body) : reply_err(id, body));
        });
        state_->sink(PageRequest{std::move(call.command), std::move(call.args), std::move(responder)});
    }

    void write_next() {
        socket_.async_write(net::buffer(*outbox_.front()), [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (self->dropped_) return;
            if (ec) {
                report_network_failure("page socket write", ec);
                self->outbox_.clear();
                self->queued_bytes_ = 0;
                return;
            }
            self->queued_bytes_ -= self->outbox_.front()->size();
            self->outbox_.pop_front();
            if (!self->outbox_.empty()) self->write_next();
        });
    }

    websocket::stream<beast::tcp_stream> socket_;
    beast::flat_buffer inbox_;
    std::deque<Message> outbox_;
    std::size_t queued_bytes_ = 0;  // of every message in the outbox
    bool dropped_ = false;          // closed for not reading: nothing more is queued
    std::shared_ptr<ServerState> state_;
    Hub::SinkId sink_id_ = 0;
    bool accepted_ = false;  // the handshake is done; only then may the outbox be written
    std::size_t message_bytes_ = 0;  // of the message being read, so far
    bool oversized_ = false;         // it passed the bound: dropped as it comes
    std::string oversized_head_;     // its first bytes, where its id stands
};

}  // namespace

void start_page_socket(beast::tcp_stream stream, Request upgrade, std::shared_ptr<ServerState> state) {
    std::make_shared<PageSocket>(std::move(stream), std::move(state))->run(std::move(upgrade));
}

}  // namespace kavrin::shell::server_detail

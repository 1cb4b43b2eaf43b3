// A request that creates a job is never sent twice by the transport. The
// server here keeps connections open after a reply (as devices do) and, like a
// device that made the job and then dropped the connection, takes a POST that
// arrives on a connection it already used and closes it without an answer:
// a client that resent the POST on a new connection would create a second job.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "scanner/http_client.hpp"
#include "scanner/soap_post.hpp"

namespace kavrin::scanner {
namespace {

// Longest wait of the server for the next request on a connection (seconds).
constexpr int kServerReceiveSeconds = 5;
constexpr std::chrono::milliseconds kClientTimeout{5000};

class KeepAliveServer {
public:
    KeepAliveServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in where{};
        where.sin_family = AF_INET;
        ::inet_pton(AF_INET, "127.0.0.1", &where.sin_addr);
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 ||
            ::listen(listener_, 8) != 0)
            throw std::runtime_error("listen");
        socklen_t size = sizeof where;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&where), &size);
        port_ = ntohs(where.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~KeepAliveServer() {
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        {
            std::lock_guard lock(mutex_);
            for (const int connection : connections_) ::shutdown(connection, SHUT_RDWR);
        }
        for (std::thread& worker : workers_) worker.join();
        for (const int connection : connections_) ::close(connection);
        ::close(listener_);
    }
    KeepAliveServer(const KeepAliveServer&) = delete;
    KeepAliveServer& operator=(const KeepAliveServer&) = delete;

    std::string url(const char* path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    int posts() const { return posts_.load(); }

private:
    // Each connection on a thread of its own, so that an idle kept-alive
    // connection does not hold up a new one.
    void serve() {
        for (;;) {
            const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) return;
            timeval timeout{kServerReceiveSeconds, 0};
            ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
            std::lock_guard lock(mutex_);
            connections_.push_back(connection);
            workers_.emplace_back([this, connection] {
                serve_connection(connection);
                ::shutdown(connection, SHUT_RDWR);
            });
        }
    }

    // Requests here carry no body beyond what fits with their head.
    void serve_connection(int connection) {
        int served = 0;
        std::string data;
        char buffer[4096];
        for (;;) {
            std::size_t end;
            while ((end = data.find("\r\n\r\n")) == std::string::npos) {
                const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
                if (got <= 0) return;
                data.append(buffer, static_cast<std::size_t>(got));
            }
            const bool post = data.starts_with("POST ");
            data.clear();
            if (post) {
                ++posts_;
                if (served > 0) return;  // the job is made; the answer is lost with the connection
            }
            const std::string reply = "HTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok";
            if (::send(connection, reply.data(), reply.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(reply.size()))
                return;
            ++served;
        }
    }

    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<int> posts_{0};
    std::mutex mutex_;
    std::vector<int> connections_;
    std::vector<std::thread> workers_;
    std::thread thread_;
};

TEST(SendOnce, AJobCreatingPostAfterAnotherRequestIsSentExactlyOnce) {
    const struct {
        const char* name;
        bool (*create)(HttpAgent& agent, const std::string& url);
    } cases[] = {
        {"eSCL job", [](HttpAgent& agent, const std::string& url) {
             return agent.post_once(url, {{"Content-Type", "text/xml"}}, "<x/>", BodyKind::Text).ok();
         }},
        {"WS-Scan job", [](HttpAgent& agent, const std::string& url) {
             return soap_post_once(agent, url, "<s/>").ok();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeepAliveServer server;
        HttpAgent agent(kClientTimeout);
        ASSERT_TRUE(agent.get(server.url("/status"), BodyKind::Text));
        EXPECT_TRUE(c.create(agent, server.url("/jobs")));
        EXPECT_EQ(server.posts(), 1);
    }
}

}  // namespace
}  // namespace kavrin::scanner

// The HTTP/1.1 front on Boost.Beast: accepts connections, reads requests within the size limits and
// timeouts, hands each to the handler as a Request and writes its Response back, keeping the
// connection alive when the client asks. Depends on Boost.Beast/Asio and http/Message.h.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "http/Message.h"

namespace swishmo {
namespace server {

struct HttpSettings {
    long long maxBody = 1LL << 20;
    long long maxHeader = 8 << 10;
    int readTimeoutMs = 10000;
    int writeTimeoutMs = 10000;
    int idleTimeoutMs = 30000;
    int maxConnections = 4096;  // open connections; more are closed as they arrive
    std::string trustProxy;  // only this peer's X-Forwarded-For is believed
};

class HttpServer {
public:
    using Handler = std::function<void(Request, std::function<void(Response)>)>;

    HttpServer(boost::asio::io_context& io, HttpSettings settings, Handler handler);
    ~HttpServer();
    /// Binds and starts accepting. False with a message in error.
    bool Listen(const std::string& address, int port, std::string& error);
    int Port() const { return port_; }
    /// Stops accepting; answers from now on close their connections.
    void StopAccepting();
    /// Requests handed to the handler whose answers are not written yet.
    int Pending() const { return pending_; }

    // For the connections.
    const HttpSettings& Settings() const { return settings_; }
    const Handler& RequestHandler() const { return handler_; }
    bool Draining() const { return draining_; }
    void RequestStarted() { ++pending_; }
    void RequestEnded() { --pending_; }
    void ConnectionOpened() { ++connections_; }
    void ConnectionClosed() { --connections_; }

private:
    void Accept();

    boost::asio::io_context& io_;
    HttpSettings settings_;
    Handler handler_;
    std::unique_ptr<boost::asio::ip::tcp::acceptor> acceptor_;
    std::unique_ptr<boost::asio::steady_timer> acceptPause_;
    int port_ = 0;
    std::atomic<bool> draining_{false};
    std::atomic<int> pending_{0};
    std::atomic<int> connections_{0};
};

/// The client's address: the peer, or the last address of X-Forwarded-For when the peer is the
/// trusted proxy and that address reads as one.
std::string ClientAddress(const std::string& peer, const std::string& forwardedFor, const std::string& trustProxy);

}  // namespace server
}  // namespace swishmo

// The HTTP front (http/HttpServer.h).

#include "http/HttpServer.h"

#include <chrono>
#include <optional>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "Log.h"

namespace swishmo {
namespace server {

namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

constexpr size_t kMaxDrainBytes = 8u << 20;

long long WallMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Changes ASCII letters only, whatever the locale, so "Cache-Control" becomes "cache-control" and
// matches the lower-case keys that Request::Header looks up.
std::string LowerName(beast::string_view name) {
    std::string s(name.data(), name.size());
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Both strings are pasted in without JSON escaping, so callers must pass text without quotes,
// backslashes or control characters.
std::string ErrorBody(const std::string& code, const std::string& message) {
    return "{\"error\":\"" + code + "\",\"message\":\"" + message + "\"}";
}

// One client connection, which answers its requests one after another: Read, OnHeader, ReadBody,
// OnRead, the handler, Write, then Read again or Linger. The shared_ptr captured by each pending
// callback keeps it alive, and it goes when the last of them is dropped. Its socket was accepted
// onto a strand, so these steps do not overlap although several threads may run the io_context.
class Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket socket, HttpServer& server) : stream_(std::move(socket)), server_(server) {
        // Counted here, inside the accept handler, so that the next comparison with maxConnections
        // already includes this connection.
        server_.ConnectionOpened();
        beast::error_code ec;
        tcp::endpoint remote = stream_.socket().remote_endpoint(ec);
        if (!ec) peer_ = remote.address().to_string();
    }

    ~Session() { server_.ConnectionClosed(); }

    void Start() { net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->Read(); }); }

private:
    void Read() {
        // A Beast parser takes one message, so each request gets a fresh one. buffer_ stays, since
        // it may already hold the start of the next request.
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(server_.Settings().maxHeader));
        parser_->body_limit(static_cast<std::uint64_t>(server_.Settings().maxBody));
        // The wait for the first request uses the read timeout, later waits the idle one: 10 s and
        // then 30 s by default.
        int timeout = first_ ? server_.Settings().readTimeoutMs : server_.Settings().idleTimeoutMs;
        first_ = false;
        stream_.expires_after(std::chrono::milliseconds(timeout));
        http::async_read_header(stream_, buffer_, *parser_,
                                [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnHeader(ec); });
    }

    void OnHeader(beast::error_code ec) {
        if (ec) return OnReadError(ec);
        // The body gets the read timeout of its own, so an idle wait does not eat into it.
        stream_.expires_after(std::chrono::milliseconds(server_.Settings().readTimeoutMs));
        if (beast::iequals(parser_->get()[http::field::expect], "100-continue")) {
            // Clients that ask (curl does for larger bodies) wait for this before they send the body.
            auto go = std::make_shared<http::response<http::empty_body>>(http::status::continue_, 11);
            // go is captured so that the response outlives the asynchronous write. The body is
            // read only after this interim answer is out.
            http::async_write(stream_, *go, [self = shared_from_this(), go](beast::error_code ec, std::size_t) {
                if (ec) return self->Close();
                self->ReadBody();
            });
            return;
        }
        ReadBody();
    }

    void ReadBody() {
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnRead(ec); });
    }

    void OnReadError(beast::error_code ec) {
        // The client has left, gone silent or been cut off, so no answer is written.
        if (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == net::error::operation_aborted ||
            ec == net::error::connection_reset || ec == net::error::eof) {
            Close();
            return;
        }
        if (ec == http::error::body_limit)
            return WriteAndClose(413, ErrorBody("too_large", "The request is larger than any real round."));
        if (ec == http::error::header_limit)
            return WriteAndClose(431, ErrorBody("headers_too_large", "The request's headers are too large."));
        WriteAndClose(400, ErrorBody("malformed", "The request could not be read."));
    }

    void OnRead(beast::error_code ec) {
        if (ec) return OnReadError(ec);
        // The handler may take longer than the read timeout, so the deadline is lifted here; Write
        // sets the next one.
        stream_.expires_never();
        http::request<http::string_body> message = parser_->release();
        keepAlive_ = message.keep_alive();
        Request request;
        request.method = std::string(message.method_string());
        request.target = std::string(message.target());
        for (const auto& field : message) {
            std::string name = LowerName(field.name_string());
            std::string value(field.value().data(), field.value().size());
            // Repeated headers are joined in order of arrival: "a" and then "b" gives "a, b".
            // ClientAddress relies on this order, as it takes the part after the last comma.
            auto found = request.headers.find(name);
            if (found == request.headers.end())
                request.headers.emplace(name, value);
            else
                found->second += ", " + value;
        }
        request.body = std::move(message.body());
        request.peer = ClientAddress(peer_, request.Header("x-forwarded-for"), server_.Settings().trustProxy);
        request.arrivedMs = WallMs();
        // Raised before the handler runs, because the handler may answer at once. The completion
        // of Write lowers it again, so Pending covers the time until the answer is written.
        server_.RequestStarted();
        auto self = shared_from_this();
        server_.RequestHandler()(std::move(request), [self](Response response) {
            auto shared = std::make_shared<Response>(std::move(response));
            // The answer may come from a worker thread; posting to the stream's executor brings
            // Write back onto this connection's strand.
            net::post(self->stream_.get_executor(), [self, shared] { self->Write(std::move(*shared), true); });
        });
    }

    // counted is true for answers from the handler and false for read errors answered by the
    // session itself. Those never raised Pending and so must not lower it.
    void Write(Response r, bool counted) {
        auto message = std::make_shared<http::response<http::string_body>>();
        message->version(11);
        message->result(static_cast<unsigned>(r.status));
        message->set(http::field::server, "swishmo-server");
        message->set(http::field::content_type, r.contentType);
        bool cacheSet = false;
        for (const auto& h : r.headers) {
            message->insert(h.first, h.second);
            if (LowerName(h.first) == "cache-control") cacheSet = true;
        }
        if (!cacheSet) message->set(http::field::cache_control, "no-store");
        // Coming after the loop, set replaces a copy the handler may have added, as Site::Serve
        // does, so the header goes out once.
        message->set("X-Content-Type-Options", "nosniff");
        bool keep = keepAlive_ && !server_.Draining() && r.status != 413 && r.status != 431 && counted;
        message->keep_alive(keep);
        // A HEAD answer states the length of the body it leaves out. prepare_payload would state 0
        // here, since the message's own body is empty.
        if (r.headOnly) {
            message->content_length(r.body.size());
        } else {
            message->body() = std::move(r.body);
            message->prepare_payload();
        }
        stream_.expires_after(std::chrono::milliseconds(server_.Settings().writeTimeoutMs));
        http::async_write(stream_, *message, [self = shared_from_this(), message, keep, counted](beast::error_code ec, std::size_t) {
            if (counted) self->server_.RequestEnded();
            if (ec || !keep) return self->Linger();
            self->Read();
        });
    }

    void WriteAndClose(int status, const std::string& body) {
        Response r;
        r.status = status;
        r.body = body;
        Write(std::move(r), false);
    }

    // Ends the connection after its last answer: stop sending, then read and drop what the client
    // still sends for a short while, so that the answer is not lost to a reset.
    void Linger() {
        beast::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
        if (ec) return Close();
        // Set once for the whole drain and not again for each read, so a slow sender cannot
        // stretch it. With the default read timeout of 10000 ms this gives 2000 ms.
        stream_.expires_after(std::chrono::milliseconds(std::min(server_.Settings().readTimeoutMs, 2000)));
        Drain();
    }

    void Drain() {
        drainBuffer_.resize(16384);
        stream_.async_read_some(net::buffer(drainBuffer_), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
            self->drained_ += n;
            if (ec || self->drained_ > kMaxDrainBytes) return self->Close();
            self->Drain();
        });
    }

    void Close() {
        beast::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
        stream_.socket().close(ec);
    }

    beast::tcp_stream stream_;
    HttpServer& server_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::string peer_;
    bool first_ = true;
    bool keepAlive_ = false;
    std::vector<char> drainBuffer_;
    size_t drained_ = 0;
};

}  // namespace

std::string ClientAddress(const std::string& peer, const std::string& forwardedFor, const std::string& trustProxy) {
    // The test for an empty trustProxy is needed: a peer whose address could not be read is empty
    // too and would otherwise match it.
    if (trustProxy.empty() || peer != trustProxy || forwardedFor.empty()) return peer;
    // "a, b" yields " b" and, once trimmed, "b", the entry added last and so by the nearest proxy.
    // Text that does not parse as an IP address falls back to the peer.
    std::string last = forwardedFor.substr(forwardedFor.rfind(',') == std::string::npos ? 0 : forwardedFor.rfind(',') + 1);
    last.erase(0, last.find_first_not_of(" \t"));
    last.erase(last.find_last_not_of(" \t") + 1);
    boost::system::error_code ec;
    net::ip::address address = net::ip::make_address(last, ec);
    return ec ? peer : address.to_string();
}

HttpServer::HttpServer(net::io_context& io, HttpSettings settings, Handler handler)
    : io_(io), settings_(std::move(settings)), handler_(std::move(handler)) {}

HttpServer::~HttpServer() = default;

bool HttpServer::Listen(const std::string& address, int port, std::string& error) {
    beast::error_code ec;
    net::ip::address ip = net::ip::make_address(address, ec);
    if (ec) {
        error = "not an address: " + address;
        return false;
    }
    tcp::endpoint endpoint(ip, static_cast<unsigned short>(port));
    acceptor_ = std::make_unique<tcp::acceptor>(net::make_strand(io_));
    acceptor_->open(endpoint.protocol(), ec);
    // Each step runs only if those before it worked, so ec keeps the first failure for the
    // message.
    if (!ec) acceptor_->set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) acceptor_->bind(endpoint, ec);
    if (!ec) acceptor_->listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        error = "cannot listen on " + address + ":" + std::to_string(port) + ": " + ec.message();
        return false;
    }
    // Read back from the socket, because port 0 lets the system choose one.
    port_ = acceptor_->local_endpoint().port();
    // The timer shares the acceptor's strand, so its callback cannot run beside an accept handler
    // or the close in StopAccepting.
    acceptPause_ = std::make_unique<net::steady_timer>(acceptor_->get_executor());
    Accept();
    return true;
}

void HttpServer::Accept() {
    acceptor_->async_accept(net::make_strand(io_), [this](beast::error_code ec, tcp::socket socket) {
        if (ec == net::error::operation_aborted || !acceptor_->is_open()) return;
        if (!ec) {
            if (connections_ < settings_.maxConnections) {
                std::make_shared<Session>(std::move(socket), *this)->Start();
            } else {
                // Over the cap: closed at once, before anything is read or held for it.
                beast::error_code ignored;
                socket.close(ignored);
            }
            Accept();
            return;
        }
        // Out of descriptors or the like: wait a moment rather than spin on the error.
        LogLine("accept failed: " + ec.message());
        acceptPause_->expires_after(std::chrono::milliseconds(100));
        acceptPause_->async_wait([this](beast::error_code) {
            if (acceptor_->is_open()) Accept();
        });
    });
}

void HttpServer::StopAccepting() {
    // Set before the acceptor closes, so answers written from now on already end their
    // connections. The close itself is dispatched to the acceptor's strand, because the caller may
    // be on another thread.
    draining_ = true;
    if (!acceptor_) return;
    net::dispatch(acceptor_->get_executor(), [this] {
        beast::error_code ec;
        acceptor_->close(ec);
    });
}

}  // namespace server
}  // namespace swishmo

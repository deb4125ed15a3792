#include "tools/preview/bench/http_server.h"

#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "tools/preview/bench/local_origin.h"

namespace gauge_preview {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// After an answer that ends the connection, what the client still sends is read and dropped for a
// while: closing a socket with unread bytes resets the connection, and the client could lose the
// answer it has not read yet.
constexpr std::chrono::seconds kLingerTime{1};
constexpr std::size_t kMostLingerBytes = 256 * 1024;

// The bench's page loads its own files only, and no other site's page may frame it.
constexpr const char* kContentSecurityPolicy = "default-src 'self'; img-src 'self' blob:; frame-ancestors 'none'";

// The answer to a request the parser refused, or nothing where the connection just ended (the
// client closed it, or sent nothing for the idle time-out).
std::optional<HttpAnswer> Refusal(const beast::error_code& error, std::size_t largest_body) {
    if (error == http::error::end_of_stream || error == http::error::partial_message) return std::nullopt;
    if (error == http::error::body_limit) return TextAnswer(413, "the body is over " + std::to_string(largest_body) + " bytes");
    if (error == http::error::header_limit)
        return TextAnswer(431, "the request's header is over " + std::to_string(kLargestRequestHeader) + " bytes");
    if (error == http::error::bad_content_length || error == http::error::bad_transfer_encoding)
        return TextAnswer(400, "the request's length is not well-formed: Content-Length must be one whole number of bytes, "
                               "and not given beside Transfer-Encoding");
    if (error.category() == http::make_error_code(http::error::bad_method).category())
        return TextAnswer(400, "the request is not well-formed HTTP");
    return std::nullopt;
}

std::vector<std::string> Values(const http::request<http::string_body>& message, http::field field) {
    std::vector<std::string> values;
    for (auto [begin, end] = message.equal_range(field); begin != end; ++begin) values.emplace_back(begin->value());
    return values;
}

}  // namespace

HttpAnswer TextAnswer(unsigned status, const std::string& line) { return {status, "text/plain; charset=utf-8", line + "\n", 0}; }

// Accepts connections on its own strand and counts those open.
struct HttpServer::Listener {
    Listener(std::size_t largest_body, RequestHandler handler)
        : largest_body(largest_body), handler(std::move(handler)), acceptor(asio::make_strand(io)) {}

    void Accept();
    void Closed();

    asio::io_context io;
    const std::size_t largest_body;
    const RequestHandler handler;
    tcp::acceptor acceptor;
    int port = 0;
    int open = 0;         // connections open, served or being refused; on the acceptor's strand
    bool paused = false;  // not accepting, with as many open as it keeps
};

namespace {

// One connection: requests read one after another, each answered before the next is read.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(tcp::socket socket, HttpServer::Listener& listener, bool over_the_limit)
        : stream_(std::move(socket)), listener_(listener), over_the_limit_(over_the_limit) {}
    ~Connection() { listener_.Closed(); }

    void Start() {
        asio::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->Read(); });
    }

private:
    void Read() {
        parser_.emplace();
        parser_->body_limit(listener_.largest_body);
        parser_->header_limit(kLargestRequestHeader);
        stream_.expires_after(kIdleTimeout);
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](const beast::error_code& error, std::size_t) { self->OnRequest(error); });
    }

    void OnRequest(const beast::error_code& error) {
        if (error) {
            if (std::optional<HttpAnswer> refusal = Refusal(error, listener_.largest_body)) return Answer(std::move(*refusal), true);
            return Close();
        }
        http::request<http::string_body>& message = parser_->get();
        keep_alive_ = message.keep_alive();
        if (over_the_limit_) {
            HttpAnswer busy = TextAnswer(503, "the bench serves at most " + std::to_string(kMostConnections) +
                                                  " connections at once; try again when one has closed");
            busy.retry_after_seconds = 1;
            return Answer(std::move(busy), true);
        }
        // A transfer coding other than chunked at the end leaves the body's length unknown.
        if (message.count(http::field::transfer_encoding) != 0 && !parser_->chunked())
            return Answer(TextAnswer(400, "the request's Transfer-Encoding must end in chunked"), true);
        if (std::optional<std::string> foreign =
                ForeignRequest(Values(message, http::field::host), Values(message, http::field::origin), listener_.port))
            return Answer(TextAnswer(400, *foreign), false);

        const std::string target(message.target());
        HttpRequest request{std::string(message.method_string()), target.substr(0, target.find('?')),
                            std::string(message[http::field::content_type]), std::move(message.body())};
        Respond respond = [self = shared_from_this()](HttpAnswer answer) {
            asio::post(self->stream_.get_executor(),
                       [self, answer = std::move(answer)]() mutable { self->Answer(std::move(answer), false); });
        };
        listener_.handler(std::move(request), std::move(respond), stream_.get_executor());
    }

    // Writes the answer; then reads the next request, or ends the connection where `last`.
    void Answer(HttpAnswer answer, bool last) {
        auto response = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(answer.status), 11);
        response->set(http::field::content_type, answer.content_type);
        response->set(http::field::cache_control, "no-store");
        response->set("X-Content-Type-Options", "nosniff");
        response->set("Content-Security-Policy", kContentSecurityPolicy);
        if (answer.retry_after_seconds > 0) response->set(http::field::retry_after, std::to_string(answer.retry_after_seconds));
        response->body() = std::move(answer.body);
        const bool keep_alive = keep_alive_ && !last;
        response->keep_alive(keep_alive);
        response->prepare_payload();
        stream_.expires_after(kIdleTimeout);
        http::async_write(stream_, *response,
                          [self = shared_from_this(), response, keep_alive](const beast::error_code& error, std::size_t) {
                              if (error) return self->Close();
                              if (keep_alive) return self->Read();
                              self->Linger();
                          });
    }

    void Linger() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream_.expires_after(kLingerTime);
        Drain();
    }

    void Drain() {
        stream_.async_read_some(asio::buffer(drained_), [self = shared_from_this()](const beast::error_code& error, std::size_t size) {
            self->lingered_ += size;
            if (error || self->lingered_ > kMostLingerBytes) return self->Close();
            self->Drain();
        });
    }

    void Close() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream_.close();
    }

    beast::tcp_stream stream_;
    HttpServer::Listener& listener_;
    const bool over_the_limit_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    bool keep_alive_ = false;
    char drained_[4096];
    std::size_t lingered_ = 0;
};

}  // namespace

void HttpServer::Listener::Accept() {
    acceptor.async_accept(asio::make_strand(io), [this](const beast::error_code& error, tcp::socket socket) {
        if (error == asio::error::operation_aborted) return;
        if (!error) {
            const bool over_the_limit = open >= kMostConnections;
            ++open;
            std::make_shared<Connection>(std::move(socket), *this, over_the_limit)->Start();
        }
        // Those answered 503 count too: past twice the limit, connections wait to be accepted.
        if (open >= 2 * kMostConnections) paused = true;
        else Accept();
    });
}

void HttpServer::Listener::Closed() {
    asio::post(acceptor.get_executor(), [this] {
        --open;
        if (paused && open < 2 * kMostConnections) {
            paused = false;
            Accept();
        }
    });
}

HttpServer::HttpServer(int port, std::size_t largest_body, RequestHandler handler)
    : listener_(std::make_shared<Listener>(largest_body, std::move(handler))) {
    // Asio on Windows starts a thread of its own for timers when the first timer is made. Under
    // Wine on an emulated processor, a thread started while sockets are in use breaks them (see
    // Serve), so the first timer is made here, before any socket.
    asio::steady_timer(listener_->io);
    const tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(port));
    // Without reuse_address: on Windows it would let the bench share a port another program
    // listens on, and a port that is taken must be an error on both systems.
    beast::error_code error;
    listener_->acceptor.open(endpoint.protocol(), error);
    if (!error) listener_->acceptor.bind(endpoint, error);
    if (!error) listener_->acceptor.listen(kListenQueue, error);
    if (error) throw std::runtime_error("cannot listen on 127.0.0.1:" + (port == 0 ? std::string("a free port") : std::to_string(port)));
    listener_->port = listener_->acceptor.local_endpoint().port();
}

HttpServer::~HttpServer() = default;

int HttpServer::port() const { return listener_->port; }

void HttpServer::Serve(const std::function<void()>& serving) {
    listener_->Accept();
    asio::post(listener_->io, serving);
    // One thread of its own does all the server's work, `serving` first, while the calling thread
    // waits. Under Wine on an emulated processor (how the Windows build is tested), a program whose
    // first thread waits on sockets beside other threads, or that starts a thread once its sockets
    // or pipes are in use, stops being told of new connections; this way the Windows build runs
    // there as on Windows.
    std::thread server([this] { listener_->io.run(); });
    server.join();
}

}  // namespace gauge_preview

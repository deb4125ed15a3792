// The bench's HTTP server: HTTP/1.1 on 127.0.0.1 only, on Boost.Beast and Boost.Asio, the same code
// for Linux and Windows with no platform code of its own. It reads each request whole, as the
// standard frames it, and hands it to the bench; the bench answers once, now or later.
//
// What it refuses itself, with one line, before the bench sees the request:
//   - a request that is not well-formed HTTP, or whose length is not (a Content-Length that is not
//     one whole number, a Content-Length beside a Transfer-Encoding, a transfer coding that does
//     not end in chunked): 400, at once, and the connection is closed;
//   - a body over the largest the bench takes, announced or chunked: 413, at once, without reading
//     it, and the connection is closed; a header over 8 KiB: 431;
//   - a request addressed to another host, or sent by a page of another site (local_origin.h): 400;
//   - a connection beyond the first kMostConnections open at once: 503, and it is closed.
// A request that announces neither a length nor chunked coding has an empty body, and what follows
// it is the next request. A connection that sends nothing for kIdleTimeout, or takes longer than
// that over one request, is closed. Every answer says it may not be cached or sniffed, and the
// page it belongs to may load nothing from elsewhere.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include <boost/asio/any_io_executor.hpp>

namespace gauge_preview {

// Enough for a few browser tabs (a browser opens up to six connections to one server) and a
// handful of other clients. Beyond them, as many again are answered 503; past that, new
// connections wait in the system's queue of the listening socket, kListenQueue long.
inline constexpr int kMostConnections = 32;
inline constexpr int kListenQueue = 16;
inline constexpr std::chrono::seconds kIdleTimeout{5};
inline constexpr std::size_t kLargestRequestHeader = 8192;

struct HttpRequest {
    std::string method;        // "GET"
    std::string path;          // "/api/state", without any query
    std::string content_type;  // empty where the request gives none
    std::string body;
};

struct HttpAnswer {
    unsigned status = 200;
    std::string content_type;
    std::string body;
    int retry_after_seconds = 0;  // a Retry-After header where above 0
};

// A plain-text answer of one line.
HttpAnswer TextAnswer(unsigned status, const std::string& line);

// Answers the request it was given for, once, from any thread.
using Respond = std::function<void(HttpAnswer)>;
// Takes a request and answers it through `respond`, now or later; `strand` runs work for the
// connection it came on. Must not throw.
using RequestHandler = std::function<void(HttpRequest request, Respond respond, boost::asio::any_io_executor strand)>;

class HttpServer {
public:
    // Listens on 127.0.0.1:`port` (a free port for 0), taking bodies up to `largest_body` bytes.
    // Throws std::runtime_error where the port cannot be had.
    HttpServer(int port, std::size_t largest_body, RequestHandler handler);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    int port() const;

    // Serves until the process ends, calling `serving` (on the server's thread) once it serves:
    // the place to say where it listens.
    void Serve(const std::function<void()>& serving);

    // The listening socket and the connections' count, defined beside the connections.
    struct Listener;

private:
    std::shared_ptr<Listener> listener_;
};

}  // namespace gauge_preview

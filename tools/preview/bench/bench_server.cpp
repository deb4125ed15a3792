/*
 * Routes the bench's HTTP requests either to the page files built into the program or to the gauge
 * on the module thread, and builds each answer. ServeBench starts a ModuleThread that holds one
 * GaugeBench and reads the gauge's size and name from it. It then hands each request from
 * HttpServer to BenchRoutes::Answer. A GET of a page file is answered at once. Every API request
 * goes through AskModule, which runs its work on the module thread through ModuleRequests and
 * answers on the connection's strand. Failures become one-line text answers: a refused body or
 * BenchRefusal gives 400, a stall 503, and any other exception 500.
 */
#include "tools/preview/bench/bench_server.h"

#include <exception>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include "host/core/module_image.h"
#include "tools/preview/bench/bench_page_files.h"
#include "tools/preview/bench/bench_requests.h"
#include "tools/preview/bench/bench_state_json.h"
#include "tools/preview/bench/http_server.h"
#include "tools/preview/bench/module_requests.h"
#include "tools/preview/bench/module_thread.h"
#include "tools/preview/drawing/png_file.h"

namespace gauge_preview {

namespace {

const char* ContentType(std::string_view name) {
    if (name.ends_with(".html")) return "text/html; charset=utf-8";
    if (name.ends_with(".css")) return "text/css; charset=utf-8";
    if (name.ends_with(".js")) return "text/javascript; charset=utf-8";
    return "application/octet-stream";
}

// Whether a request's body is declared JSON. A page of another site can send a form to the bench
// without asking, but not a body of this type; a browser asks the bench first, and it says nothing.
bool DeclaredJson(const HttpRequest& request) {
    // A type with parameters, such as "application/json; charset=utf-8", counts as declared JSON;
    // "application/jsonx" does not.
    return request.content_type == "application/json" || request.content_type.starts_with("application/json;");
}

// The exception's text goes into the body, so whoever made the request sees what failed.
HttpAnswer Failure(const std::exception& error) { return TextAnswer(500, std::string("the bench could not answer: ") + error.what()); }

HttpAnswer StateAnswer(const BenchState& state) { return {200, "application/json", StateJson(state), 0}; }

HttpAnswer StallAnswer(const ModuleStall& stall) {
    HttpAnswer answer = TextAnswer(503, stall.Line());
    // A stall may pass, so the answer carries a retry delay of one second.
    answer.retry_after_seconds = 1;
    return answer;
}

// The bench's pages and API over the module thread.
class BenchRoutes {
public:
    // requests_ is given the patience here, so each request that needs the module gets its stall
    // answer once a call runs past kModulePatience.
    BenchRoutes(ModuleThread<GaugeBench>& module, std::int32_t width, std::int32_t height)
        : requests_(module, kModulePatience), width_(width), height_(height) {}

    void Answer(HttpRequest request, const Respond& respond, boost::asio::any_io_executor strand) {
        // A throw while routing or answering outside AskModule's own handlers still gets the
        // connection a 500 here.
        try {
            Route(request, respond, std::move(strand));
        } catch (const std::exception& error) {
            respond(Failure(error));
        }
    }

private:
    void Route(const HttpRequest& request, const Respond& respond, boost::asio::any_io_executor strand) {
        if (request.method == "GET") {
            for (std::size_t i = 0; i < kBenchPageFileCount; ++i) {
                const EmbeddedFile& file = kBenchPageFiles[i];
                // The HTML file is served at "/" rather than under its name; every other embedded
                // file is served at "/" plus its name, e.g. "/bench_page.js".
                const bool page = std::string_view(file.name) == "bench_page.html";
                if (request.path == (page ? std::string("/") : "/" + std::string(file.name)))
                    return respond({200, ContentType(file.name), std::string(reinterpret_cast<const char*>(file.bytes), file.size), 0});
            }
            if (request.path == "/api/state")
                return AskModule(strand, respond, [](GaugeBench& gauge) { return gauge.State(); }, StateAnswer);
            if (request.path == "/api/frame.png")
                // Encoding needs nothing of the module, so it runs on the server's threads.
                return AskModule(strand, respond, [](GaugeBench& gauge) { return gauge.Draw(); }, [](const Canvas& frame) {
                    const std::vector<unsigned char> png = EncodePng(frame);
                    return HttpAnswer{200, "image/png", std::string(png.begin(), png.end()), 0};
                });
        } else if (request.method == "POST" && (request.path == "/api/point" || request.path == "/api/variables")) {
            // The declared type is checked before the body is parsed, so an undeclared body is
            // refused without being read.
            if (!DeclaredJson(request)) return respond(TextAnswer(400, "the body must be declared application/json"));
            try {
                // The body is read on the server's thread, so a refused body is answered before
                // any work is sent to the module.
                if (request.path == "/api/point") return Point(ReadPointRequest(request.body, width_, height_), respond, strand);
                return SetVariable(ReadVariableRequest(request.body), respond, strand);
            } catch (const RequestRefused& refused) {
                return respond(TextAnswer(400, refused.what()));
            }
        }
        // A GET of an unknown path also ends here, since the GET branch returns only on a match.
        respond(TextAnswer(404, "no such page: " + request.method + " " + request.path));
    }

    void Point(PointRequest point, const Respond& respond, boost::asio::any_io_executor strand) {
        // The request is captured by value because the lambda runs later, on the module thread.
        AskModule(strand, respond, [point](GaugeBench& gauge) {
            gauge.Point(point.x, point.y, point.drag);
            // Drawing before State refreshes the element readings, so the answer shows what this
            // point changed.
            gauge.Draw();
            return gauge.State();
        }, StateAnswer);
    }

    void SetVariable(VariableRequest variable, const Respond& respond, boost::asio::any_io_executor strand) {
        // As with a point, the frame is redrawn before the state is read, so the readings reflect
        // the new value.
        AskModule(strand, respond, [variable](GaugeBench& gauge) {
            gauge.SetVariable(variable.id, variable.value);
            gauge.Draw();
            return gauge.State();
        }, StateAnswer);
    }

    // Runs `work` on the module thread and answers with `answer(result)` on the connection's
    // strand; a refusal of the bench is a 400, any other failure a 500, a stall a 503.
    template <class Work, class MakeAnswer>
    void AskModule(boost::asio::any_io_executor strand, const Respond& respond, Work work, MakeAnswer answer) {
        using Result = std::invoke_result_t<Work&, GaugeBench&>;
        using Outcome = std::variant<Result, HttpAnswer>;  // the result, or the answer to a refusal or failure
        requests_.template Ask<Outcome>(
            std::move(strand),
            [work](GaugeBench& gauge) -> Outcome {
                try {
                    return work(gauge);
                } catch (const BenchRefusal& refused) {
                    return TextAnswer(400, refused.what());
                } catch (const std::exception& error) {
                    return Failure(error);
                }
            },
            [respond, answer](Outcome outcome) {
                // An HttpAnswer in the variant is already the final answer; only a Result goes
                // through `answer`.
                if (HttpAnswer* refused = std::get_if<HttpAnswer>(&outcome)) return respond(std::move(*refused));
                try {
                    // `answer` runs on the strand, as the PNG encoding does, so a failure in it is
                    // caught here as a 500.
                    respond(answer(std::get<Result>(outcome)));
                } catch (const std::exception& error) {
                    respond(Failure(error));
                }
            },
            [respond](const ModuleStall& stall) { respond(StallAnswer(stall)); });
    }

    ModuleRequests<GaugeBench> requests_;
    // The size is fixed when the routes are built, so a point is range-checked without asking the
    // module.
    const std::int32_t width_, height_;
};

}  // namespace

void ServeBench(const BenchOptions& options, int port, std::ostream& out) {
    // Loading the gauge is itself a call into the module, so the factory is handed to ModuleThread
    // instead of being run here.
    ModuleThread<GaugeBench> module([&options] { return std::make_unique<GaugeBench>(options); });
    // Size and name are read once, before the server exists; the routes then need only the size.
    const auto [width, height, gauge_name] =
        module.Run([](GaugeBench& gauge) { return std::make_tuple(gauge.width(), gauge.height(), gauge.State().gauge_name); });

    BenchRoutes routes(module, width, height);
    // `routes` is captured by reference and lives in this frame, which Serve does not leave while
    // it serves.
    HttpServer server(port, kLargestRequestBody, [&routes](HttpRequest request, Respond respond, boost::asio::any_io_executor strand) {
        routes.Answer(std::move(request), respond, std::move(strand));
    });
    server.Serve([&] {
        // server.port() is read inside the callback, so asking for port 0 prints the port actually
        // given. The name goes through PrintableText before it is written out.
        out << "gauge_preview: serving \"" << gauge_host::PrintableText(gauge_name) << "\" at http://127.0.0.1:" << server.port()
            << "/" << std::endl;
    });
}

}  // namespace gauge_preview

// Fuzzes the score server's request handling on arbitrary request bytes: parsed as the front parses
// them (same header and body limits), then answered by the API handlers over a real SQLite store, with
// the site served from a small folder. Every request gets exactly one answer with a real status; every
// API refusal is JSON with a code and a message; nothing outside the site's folder is ever served.

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <string>

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

#include "Metrics.h"
#include "Workers.h"
#include "api/Api.h"
#include "http/Site.h"

#define SERVER_FUZZ_CHECK(cond, what)                                                        \
    do {                                                                                     \
        if (!(cond)) {                                                                       \
            std::fprintf(stderr, "%s:%d: check failed: %s (%s)\n", __FILE__, __LINE__, #cond, what); \
            std::abort();                                                                    \
        }                                                                                    \
    } while (0)

namespace http = boost::beast::http;
using namespace swishmo::server;

namespace {

struct World {
    std::string folder;
    std::unique_ptr<Site> site;
    std::unique_ptr<WorkerPool> reads, playbacks;
    Metrics metrics;
    std::unique_ptr<Api> api;

    World() {
        char pattern[] = "/tmp/swishmo-fuzz-server-XXXXXX";
        folder = mkdtemp(pattern);
        ::mkdir((folder + "/site").c_str(), 0700);
        std::ofstream(folder + "/site/index.html") << "<!doctype html>";
        std::ofstream(folder + "/outside-secret.txt") << "OUTSIDE-SECRET";
        site = std::make_unique<Site>(folder + "/site");
        std::string database = "sqlite:" + folder + "/scores.sqlite";
        PlaybackConfig playback;
        playback.launcher = folder + "/no-launcher";
        reads = std::make_unique<WorkerPool>("read", 1, 64, database, nullptr);
        playbacks = std::make_unique<WorkerPool>("playback", 1, 4, database, &playback);
        ApiConfig config;
        config.key = std::string(32, 'k');
        config.logic = 1;
        config.rateRounds = 1 << 30;
        config.rateReads = 1 << 30;
        config.now = [] { return 1798891200000LL; };
        api = std::make_unique<Api>(config, *reads, *playbacks, metrics, *site);
    }
};

World& TheWorld() {
    static World* world = new World;  // lives as long as the process: its threads are never joined
    return *world;
}

void CheckAnswer(const Request& request, const Response& r) {
    SERVER_FUZZ_CHECK(r.status >= 200 && r.status <= 599, "an answer without a real status");
    bool api = request.target.compare(0, 5, "/api/") == 0;
    // (An API refusal may quote the request's own bytes back; only pages are files.)
    SERVER_FUZZ_CHECK(api || r.body.find("OUTSIDE-SECRET") == std::string::npos, "a file outside the site was served");
    if (api && r.status >= 400) {
        nlohmann::json j = nlohmann::json::parse(r.body, nullptr, false);
        SERVER_FUZZ_CHECK(j.is_object() && j["error"].is_string() && j["message"].is_string(),
                          "an API refusal that is not {error, message}");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World& world = TheWorld();
    http::request_parser<http::string_body> parser;
    parser.header_limit(8 << 10);
    parser.body_limit(1 << 20);
    parser.eager(true);
    boost::beast::error_code ec;
    parser.put(boost::asio::buffer(data, size), ec);
    if (ec || !parser.is_done()) return 0;
    const auto& message = parser.get();
    Request request;
    request.method = std::string(message.method_string());
    request.target = std::string(message.target());
    for (const auto& field : message) {
        std::string name(field.name_string());
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        request.headers[name] = std::string(field.value());
    }
    request.body = message.body();
    request.peer = "127.0.0.1";
    request.arrivedMs = 1798891200000LL;

    auto answered = std::make_shared<std::promise<Response>>();
    auto calls = std::make_shared<std::atomic<int>>(0);
    world.api->Handle(request, [answered, calls](Response r) {
        SERVER_FUZZ_CHECK(++*calls == 1, "a request answered twice");
        answered->set_value(std::move(r));
    });
    std::future<Response> future = answered->get_future();
    SERVER_FUZZ_CHECK(future.wait_for(std::chrono::seconds(20)) == std::future_status::ready, "a request never answered");
    CheckAnswer(request, future.get());
    return 0;
}

// swishmo-server: the score server's program. Reads its settings, opens the data folder, the ticket
// key and the store, and serves the API (and the site) until SIGTERM or SIGINT, then drains: no new
// rounds, the waiting ones refused, the ones being played finished and answered. Also the operator
// commands hide and unhide.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include "Log.h"
#include "Metrics.h"
#include "Options.h"
#include "Workers.h"
#include "api/Api.h"
#include "app/LogicVersion.h"
#include "http/HttpServer.h"
#include "http/Site.h"
#include "store/Store.h"
#include "tickets/Ticket.h"

namespace swishmo {
namespace server {
namespace {

std::string OwnPath(const char* argv0) {
    char buf[PATH_MAX];
    // readlink adds no terminating NUL, so the string is built from the returned length. argv0
    // serves when the link cannot be read.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) return std::string(buf, static_cast<size_t>(n));
    return argv0;
}

/// Makes the data folder (and its parents) when missing; the folder itself is private to us.
bool MakeDataDir(const std::string& dir, std::string& error) {
    std::string path;
    size_t start = 0;
    while (start <= dir.size()) {
        size_t slash = dir.find('/', start);
        // "/a/b" is made step by step: the empty prefix is skipped, "/a" gets mode 0755, and
        // "/a/b", after which no slash follows, gets 0700. A folder that already exists keeps its
        // mode.
        path = dir.substr(0, slash);
        if (!path.empty() && ::mkdir(path.c_str(), slash == std::string::npos ? 0700 : 0755) != 0 && errno != EEXIST) {
            error = "cannot make " + path + ": " + std::strerror(errno);
            return false;
        }
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    struct stat st;
    // EEXIST was also accepted for a plain file of that name, so the kind is checked here.
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = dir + " is not a folder";
        return false;
    }
    return true;
}

/// The database address as it may be logged: a PostgreSQL URL without its password.
std::string Printable(const std::string& url) {
    size_t scheme = url.find("://");
    size_t at = url.find('@');
    if (scheme == std::string::npos || at == std::string::npos || at < scheme) return url;
    // The search starts after "://", so the colon of the scheme is not taken for the one before a
    // password. A colon after the @ can belong to a port, and the address is then returned
    // unchanged.
    size_t colon = url.find(':', scheme + 3);
    if (colon == std::string::npos || colon > at) return url;
    return url.substr(0, colon) + ":***" + url.substr(at);
}

// Both operator commands end here. It opens the store itself and does not go through a running
// server. The result is the exit status: 0 when done, 1 when the store cannot be opened, has no
// such entry or throws.
int SetHidden(const ServerOptions& o, bool hidden) {
    std::string error;
    std::unique_ptr<Store> store = OpenStore(o.database, error);
    if (!store) {
        std::fprintf(stderr, "swishmo-server: cannot open the database: %s\n", error.c_str());
        return 1;
    }
    try {
        if (!store->SetHidden(o.entryId, hidden)) {
            std::fprintf(stderr, "swishmo-server: there is no entry %s\n", o.entryId.c_str());
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "swishmo-server: %s\n", e.what());
        return 1;
    }
    std::printf("%s %s\n", o.entryId.c_str(), hidden ? "hidden" : "shown again");
    return 0;
}

// Set by the signal handler's thread, waited on by main.
std::mutex stopMutex;
std::condition_variable stopSignal;
// Guarded by stopMutex. The wait tests this flag and does not rely on the notification alone, so a
// signal that comes before the wait is not lost.
bool stopAsked = false;

int Serve(const ServerOptions& o) {
    std::string error;
    if (!MakeDataDir(o.dataDir, error)) {
        LogLine(error);
        return 1;
    }
    std::string key;
    if (!LoadOrCreateKey(o.keyFile, key, error)) {
        LogLine(error);
        return 1;
    }
    {
        // Opened only to find a bad database before listening starts. The block closes it at once,
        // and the pools are given the database address instead.
        std::unique_ptr<Store> probe = OpenStore(o.database, error);
        if (!probe) {
            LogLine("cannot open the database " + Printable(o.database) + ": " + error);
            return 1;
        }
    }
    if (!o.sandbox)
        LogLine("WARNING: --no-sandbox: rounds are played back WITHOUT the bubblewrap sandbox. "
                "Use this only on a machine where bubblewrap cannot run.");
    Site site(o.siteDir);
    // A folder was named but could not be resolved, which stops the start; an empty siteDir is
    // allowed and runs without a site.
    if (!o.siteDir.empty() && !site.Enabled()) {
        LogLine("cannot open the site folder " + o.siteDir);
        return 1;
    }

    // metrics and playback are declared before the pools because the playback pool is given a
    // pointer to one and a callback that refers to the other. Both must outlive it.
    Metrics metrics;
    PlaybackConfig playback;
    char real[PATH_MAX];
    playback.launcher = ::realpath(o.launcher.c_str(), real) ? std::string(real) : o.launcher;
    playback.resDir = o.resDir;
    playback.sandbox = o.sandbox;
    playback.limits.cpuSeconds = o.playCpuSeconds;
    playback.limits.memoryBytes = o.playMemoryBytes;
    playback.limits.wallMilliseconds = o.playWallMs;
    WorkerPool reads("read", o.readThreads, 1024, o.database, nullptr);
    WorkerPool playbacks("playback", o.workers, static_cast<size_t>(o.queue), o.database, &playback,
                         [&metrics](int n) { metrics.SetQueueLength(n); });

    ApiConfig config;
    config.key = key;
    config.logic = Host::App::detail::kLogicVersion;
    config.allowanceMs = o.allowanceMs;
    config.maxBody = o.maxBody;
    config.rateRounds = o.rateRounds;
    config.rateReads = o.rateReads;
    Api api(config, reads, playbacks, metrics, site);

    boost::asio::io_context io;
    // Answers come from worker threads while no I/O is pending (during the drain too): keep the
    // I/O threads running until the end.
    auto keepRunning = boost::asio::make_work_guard(io);
    HttpSettings http;
    http.maxBody = o.maxBody;
    http.maxHeader = o.maxHeader;
    http.readTimeoutMs = o.readTimeoutMs;
    http.writeTimeoutMs = o.writeTimeoutMs;
    http.idleTimeoutMs = o.idleTimeoutMs;
    http.maxConnections = o.maxConnections;
    http.trustProxy = o.trustProxy;
    HttpServer server(io, http, [&api](Request request, std::function<void(Response)> done) {
        api.Handle(std::move(request), std::move(done));
    });
    // This binds and starts the first accept, but no connection is handled until the threads below
    // call io.run.
    if (!server.Listen(o.listenAddress, o.listenPort, error)) {
        LogLine(error);
        return 1;
    }
    boost::asio::signal_set signals(io, SIGTERM, SIGINT);
    // The wait is set once, so a second signal during the drain changes nothing. An error means
    // the wait was cancelled, not that a signal came.
    signals.async_wait([](const boost::system::error_code& ec, int) {
        if (ec) return;
        std::lock_guard<std::mutex> lock(stopMutex);
        stopAsked = true;
        stopSignal.notify_all();
    });
    std::vector<std::thread> threads;
    for (int i = 0; i < o.ioThreads; ++i) threads.emplace_back([&io] { io.run(); });

    std::string host = o.listenAddress.find(':') != std::string::npos ? "[" + o.listenAddress + "]" : o.listenAddress;
    std::printf("swishmo-server: listening on http://%s:%d\n", host.c_str(), server.Port());
    // stdout is buffered when it goes to a pipe or a file; the flush lets a waiting program see
    // the line, with the real port, right away.
    std::fflush(stdout);
    LogLine("serving with " + std::to_string(o.workers) + " playback workers, database " + Printable(o.database) +
            ", logic " + std::to_string(config.logic));

    {
        std::unique_lock<std::mutex> lock(stopMutex);
        stopSignal.wait(lock, [] { return stopAsked; });
    }
    LogLine("stopping: no new rounds; rounds being played are finished");
    // The I/O threads keep running through these steps, so that answers from the pools can still
    // be written. Draining is set first, so that those answers also close their connections.
    server.StopAccepting();
    api.StopTakingRounds();
    reads.Shutdown();
    playbacks.Shutdown();
    // Give the last answers their write timeout to go out.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(o.writeTimeoutMs);
    // Pending falls to zero once the write of each handed-over request's answer has ended. An
    // answer still unfinished at the deadline is cut off by io.stop.
    while (server.Pending() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    keepRunning.reset();
    // Dropping the work guard is not enough, because idle connections still have reads pending
    // that would keep io.run from returning. The threads must be joined before their vector is
    // destroyed, or the program would terminate.
    io.stop();
    for (std::thread& t : threads) t.join();
    LogLine("stopped");
    return 0;
}

}  // namespace
}  // namespace server
}  // namespace swishmo

int main(int argc, char** argv) {
    using swishmo::server::ServerOptions;
    ServerOptions options;
    std::string error;
    if (!swishmo::server::ParseOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "swishmo-server: %s\n", error.c_str());
        return 2;
    }
    switch (options.command) {
        case ServerOptions::Command::Help:
            std::fputs(swishmo::server::UsageText().c_str(), stdout);
            return 0;
        case ServerOptions::Command::Version:
            std::printf("swishmo-server %s (logic %d)\n", SWISHMO_VERSION, Host::App::detail::kLogicVersion);
            return 0;
        // Help and Version have returned above without needing any defaults; the commands that are
        // left go on to ResolveDefaults first.
        default:
            break;
    }
    swishmo::server::ResolveDefaults(options, swishmo::server::OwnPath(argv[0]));
    if (options.command == ServerOptions::Command::Hide) return swishmo::server::SetHidden(options, true);
    if (options.command == ServerOptions::Command::Unhide) return swishmo::server::SetHidden(options, false);
    return swishmo::server::Serve(options);
}

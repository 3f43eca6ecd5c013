// The command line (Options.h).

#include "Options.h"

#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <thread>

namespace swishmo {
namespace server {

namespace {

// Settings are filled in two passes. ParseOptions walks the command line and overwrites the
// struct's defaults, checking numbers against a range as it goes; ResolveDefaults then replaces
// what is still empty or zero with values taken from the environment, the program's path and the
// core count. It has to run second, because it takes an empty string or a zero to mean that the
// option was not given.
bool ReadInteger(const std::string& text, long long low, long long high, long long& value) {
    // Eighteen digits always fit a long long, so stoll below cannot throw for overflow. The digit
    // check also keeps out signs and spaces, which stoll itself would accept.
    if (text.empty() || text.size() > 18) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    value = std::stoll(text);
    return value >= low && value <= high;
}

// Splits at the last colon, since an IPv6 address has colons of its own: "[::1]:8080" gives
// address "::1" and port 8080. The brackets are dropped. A text without a colon, or with nothing
// before it, is refused, and so is a port above 65535.
bool SplitListen(const std::string& text, std::string& address, int& port) {
    size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    address = text.substr(0, colon);
    if (address.size() > 2 && address.front() == '[' && address.back() == ']') address = address.substr(1, address.size() - 2);
    long long p = 0;
    if (!ReadInteger(text.substr(colon + 1), 0, 65535, p)) return false;
    port = static_cast<int>(p);
    return true;
}

// "/opt/bin/server" gives "/opt/bin", "/server" gives "/", and a bare "server" gives ".".
std::string Dirname(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

// The defaults in brackets are typed by hand, not read from ServerOptions, so a changed default
// there has to be changed here too.
std::string UsageText() {
    return "usage: swishmo-server [options]\n"
           "       swishmo-server hide ID | unhide ID   [--data DIR] [--database URL]\n"
           "\n"
           "  --listen ADDR:PORT      where to listen (127.0.0.1:8080; port 0 picks a free one)\n"
           "  --data DIR              state folder ($STATE_DIRECTORY, else ./swishmo-server-data)\n"
           "  --database URL          postgresql://... or a SQLite path (default: DIR/scores.sqlite)\n"
           "  --site DIR              serve the web build from DIR on the same origin\n"
           "  --key-file FILE         the ticket key (default DIR/ticket.key, made on first start)\n"
           "  --launcher PATH         the swishmo that plays rounds back (default: beside this program)\n"
           "  --res DIR               the launcher's resource folder\n"
           "  --workers N             playback workers (default: one per core)\n"
           "  --queue N               rounds waiting for a worker (default: 4 per worker)\n"
           "  --io-threads N          network threads (4)\n"
           "  --read-threads N        threads answering table reads (4)\n"
           "  --trust-proxy ADDR      believe X-Forwarded-For only from this peer\n"
           "  --max-body BYTES        largest recording (1048576)\n"
           "  --max-header BYTES      largest request head (8192)\n"
           "  --read-timeout MS       to read a request (10000)\n"
           "  --write-timeout MS      to write an answer (10000)\n"
           "  --idle-timeout MS       a kept-alive connection waiting for its next request (30000)\n"
           "  --max-connections N     open connections at once (4096)\n"
           "  --rate-rounds N         rounds a minute per address (10)\n"
           "  --rate-reads N          other calls a minute per address (120)\n"
           "  --allowance-ms MS       how much faster than its own length a round may arrive (5000)\n"
           "  --play-cpu SECONDS      CPU limit of one playback (5)\n"
           "  --play-memory BYTES     memory limit of one playback (536870912)\n"
           "  --play-wall MS          real-time limit of one playback (15000)\n"
           "  --no-sandbox            play back without bubblewrap (only where it cannot run)\n"
           "  --help, --version\n";
}

// Stops at the first word it cannot use, with error set; options before that word have already
// been written to o. When a setting is given twice, the later one wins.
bool ParseOptions(int argc, char** argv, ServerOptions& o, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Moves i on to the value, so that the loop's own ++i then steps past it and the value is
        // not read as an option.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        // Both ends of the range are allowed, and the message names them. out may already hold the
        // rejected number when this returns false, so callers give up at once.
        auto number = [&](long long low, long long high, long long& out) {
            std::string text;
            if (!value(text)) return false;
            if (!ReadInteger(text, low, high, out)) {
                error = arg + " wants a whole number from " + std::to_string(low) + " to " + std::to_string(high);
                return false;
            }
            return true;
        };
        // Holds numbers meant for narrower fields; the upper limits passed below all fit an int,
        // so the casts lose nothing.
        long long n = 0;
        std::string text;
        if (arg == "--help" || arg == "-h") {
            // Parsing goes on after this, so an unknown option later in the line still fails.
            o.command = ServerOptions::Command::Help;
        } else if (arg == "--version") {
            o.command = ServerOptions::Command::Version;
        } else if (arg == "--listen") {
            if (!value(text)) return false;
            if (!SplitListen(text, o.listenAddress, o.listenPort)) {
                error = "--listen wants ADDR:PORT";
                return false;
            }
        } else if (arg == "--data") {
            if (!value(o.dataDir)) return false;
        } else if (arg == "--database") {
            if (!value(o.database)) return false;
        } else if (arg == "--site") {
            if (!value(o.siteDir)) return false;
        } else if (arg == "--key-file") {
            if (!value(o.keyFile)) return false;
        } else if (arg == "--launcher") {
            if (!value(o.launcher)) return false;
        } else if (arg == "--res") {
            if (!value(o.resDir)) return false;
        } else if (arg == "--trust-proxy") {
            if (!value(o.trustProxy)) return false;
        } else if (arg == "--workers") {
            // Zero is refused here because in the struct it means "one per core"; leaving the
            // option out is the way to ask for that. The queue below follows the same rule.
            if (!number(1, 1024, n)) return false;
            o.workers = static_cast<int>(n);
        } else if (arg == "--queue") {
            if (!number(1, 1000000, n)) return false;
            o.queue = static_cast<int>(n);
        } else if (arg == "--io-threads") {
            if (!number(1, 256, n)) return false;
            o.ioThreads = static_cast<int>(n);
        } else if (arg == "--read-threads") {
            if (!number(1, 256, n)) return false;
            o.readThreads = static_cast<int>(n);
        } else if (arg == "--max-body") {
            // This field is a long long already, so the number goes straight into it, without n.
            // The range is 1 KiB to 1 GiB.
            if (!number(1024, 1LL << 30, o.maxBody)) return false;
        } else if (arg == "--max-header") {
            if (!number(1024, 1 << 20, o.maxHeader)) return false;
        } else if (arg == "--read-timeout") {
            if (!number(100, 3600000, n)) return false;
            o.readTimeoutMs = static_cast<int>(n);
        } else if (arg == "--write-timeout") {
            if (!number(100, 3600000, n)) return false;
            o.writeTimeoutMs = static_cast<int>(n);
        } else if (arg == "--idle-timeout") {
            if (!number(100, 3600000, n)) return false;
            o.idleTimeoutMs = static_cast<int>(n);
        } else if (arg == "--max-connections") {
            if (!number(1, 1000000, n)) return false;
            o.maxConnections = static_cast<int>(n);
        } else if (arg == "--rate-rounds") {
            if (!number(1, 1000000, n)) return false;
            o.rateRounds = static_cast<int>(n);
        } else if (arg == "--rate-reads") {
            if (!number(1, 1000000, n)) return false;
            o.rateReads = static_cast<int>(n);
        } else if (arg == "--allowance-ms") {
            if (!number(0, 3600000, o.allowanceMs)) return false;
        } else if (arg == "--play-cpu") {
            if (!number(1, 3600, n)) return false;
            o.playCpuSeconds = static_cast<double>(n);
        } else if (arg == "--play-memory") {
            // From 16 MiB to 1 TiB. The LL matters: shifting a plain int by 40 would be undefined.
            if (!number(16LL << 20, 1LL << 40, o.playMemoryBytes)) return false;
        } else if (arg == "--play-wall") {
            if (!number(100, 3600000, n)) return false;
            o.playWallMs = static_cast<int>(n);
        } else if (arg == "--no-sandbox") {
            // The sandbox is on by default, and this is the one option that turns it off.
            o.sandbox = false;
        } else if ((arg == "hide" || arg == "unhide") && o.command == ServerOptions::Command::Serve) {
            // Reached only while the command is still Serve, so a second hide or unhide on the
            // same line ends up as an unknown option. The entry's ID must be the very next word.
            o.command = arg == "hide" ? ServerOptions::Command::Hide : ServerOptions::Command::Unhide;
            if (!value(o.entryId)) return false;
        } else {
            error = "unknown option " + arg + " (see --help)";
            return false;
        }
    }
    return true;
}

// The order of the steps matters: the key file and database paths are built from dataDir, and the
// queue from workers, so each of those must be settled first. Values given on the command line are
// left as they are.
void ResolveDefaults(ServerOptions& o, const std::string& exePath) {
    if (o.dataDir.empty()) {
        const char* state = std::getenv("STATE_DIRECTORY");
        // systemd may pass several folders separated by colons: the first is ours.
        std::string s = state ? state : "";
        // Without a colon, find returns npos and substr keeps the whole string.
        o.dataDir = s.empty() ? "swishmo-server-data" : s.substr(0, s.find(':'));
    }
    if (o.keyFile.empty()) o.keyFile = o.dataDir + "/ticket.key";
    // With no settings at all this becomes "sqlite:swishmo-server-data/scores.sqlite", relative to
    // the working directory.
    if (o.database.empty()) o.database = "sqlite:" + o.dataDir + "/scores.sqlite";
    if (o.launcher.empty()) o.launcher = Dirname(exePath) + "/swishmo";
    // hardware_concurrency may return 0 when the count is unknown, and max turns that into one
    // worker. With 8 cores this gives 8 workers and, below, a queue of 32.
    if (o.workers == 0) o.workers = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    if (o.queue == 0) o.queue = 4 * o.workers;
}

}  // namespace server
}  // namespace swishmo

// The server tests' harness: the build's programs, a temporary folder per run, a swishmo-server
// started on a free loopback port (optionally under libfaketime, the wall clock running 40 times as
// fast while the monotonic clock stays real) and stopped by its pid, and ticketed rounds played by
// the real launcher. Depends on tests/server/support and nlohmann-json.
#pragma once

#include <glob.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "server/support/Http.h"
#include "server/support/Process.h"

namespace server_test {

using nlohmann::json;

inline std::string EnvOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}
inline std::string BuildDir() { return EnvOr("SWISHMO_BUILD_DIR", "."); }
inline std::string SourceDir() { return EnvOr("SWISHMO_SOURCE_DIR", ".."); }
inline std::string ResDir() { return EnvOr("SWISHMO_RES_DIR", BuildDir() + "/Res"); }

inline std::string TempDir(const std::string& prefix) {
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    return mkdtemp(buf.data()) ? std::string(buf.data()) : std::string();
}

inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteAll(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

/// The wall clock the servers under test start from, and how much faster it runs.
constexpr const char* kFakeStart = "2027-01-02 12:00:00";
constexpr const char* kFakeDay = "2027-01-02";
constexpr int kFakeSpeed = 40;

/// libfaketime's thread-safe library (what `faketime` preloads), found wherever the machine keeps it.
inline std::string FaketimeLibrary() {
    glob_t found;
    std::string path;
    if (glob("/usr/lib/*/faketime/libfaketimeMT.so.1", 0, nullptr, &found) == 0 && found.gl_pathc > 0)
        path = found.gl_pathv[0];
    globfree(&found);
    return path;
}

struct ServerRun {
    Child child;
    int port = 0;
    std::string data, database, log;

    ServerRun() = default;
    ServerRun(const ServerRun&) = delete;
    ServerRun& operator=(const ServerRun&) = delete;
    ~ServerRun() {
        child.Stop();
        if (!data.empty()) std::system(("rm -rf '" + data + "' '" + log + "'").c_str());
    }

    /// Starts swishmo-server with its data in a fresh folder; database empty: SQLite in it.
    bool Start(const std::vector<std::string>& extra, const std::string& databaseUrl = "", bool fakeClock = true,
               int listenPort = 0) {
        data = TempDir("swishmo-server-test");
        database = databaseUrl.empty() ? "sqlite:" + data + "/scores.sqlite" : databaseUrl;
        log = data + ".log";
        std::vector<std::string> argv = {BuildDir() + "/swishmo-server", "--listen",
                                         "127.0.0.1:" + std::to_string(listenPort), "--data", data,
                                         "--database", database, "--res", ResDir()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        std::vector<std::string> env;
        if (fakeClock) {
            env = {"LD_PRELOAD=" + FaketimeLibrary(),
                   std::string("FAKETIME=@") + kFakeStart + " x" + std::to_string(kFakeSpeed),
                   "FAKETIME_DONT_FAKE_MONOTONIC=1", "FAKETIME_DONT_RESET=1"};
            // In a sanitizer build the preloaded library comes before the sanitizer's runtime.
            std::string asan = EnvOr("ASAN_OPTIONS", "");
            env.push_back("ASAN_OPTIONS=" + asan + (asan.empty() ? "" : ":") + "verify_asan_link_order=0");
        }
        if (!child.Start(argv, env, log)) return false;
        std::string line;
        const std::string prefix = "swishmo-server: listening on http://127.0.0.1:";
        if (!child.ReadLine(line, 20000) || line.compare(0, prefix.size(), prefix) != 0) return false;
        port = std::atoi(line.c_str() + prefix.size());
        return port > 0;
    }
    std::string Log() const { return ReadAll(log); }
    std::string Key() const { return ReadAll(data + "/ticket.key"); }
    int Stop() { return child.Stop(); }
};

inline json Json(const HttpAnswer& a) { return json::parse(a.body, nullptr, false); }

/// A fresh ticket from the server; empty when it gave none.
inline std::string FetchTicket(int port) {
    HttpAnswer a = Call(port, "POST", "/api/v1/tickets", "{\"board\":\"daily\"}", {{"Content-Type", "application/json"}});
    json j = Json(a);
    if (a.status != 200 || !j.is_object() || !j["ticket"].is_string()) return "";
    return j["ticket"];
}

/// Where the ball waits at the start of a ticket's round (it depends on the day's seed), and a pull
/// from there that throws it.
struct Spot {
    int x = 0, y = 0;
    int dx = -20, dy = -120;
};

/// A throw from spot at pressMs: press, pull, release.
inline std::string ThrowLines(Spot spot, int pressMs = 500) {
    std::string from = std::to_string(spot.x) + " " + std::to_string(spot.y);
    std::string to = std::to_string(spot.x + spot.dx) + " " + std::to_string(spot.y + spot.dy);
    return std::to_string(pressMs) + " press " + from + "\n" + std::to_string(pressMs + 34) + " move " + to + "\n" +
           std::to_string(pressMs + 68) + " release " + to + "\n";
}

/// One round: a throw from the day's first spot at pressMs starts its clock; the recording of a
/// ticketed round ends on the results screen, before quitAtMs (unless that comes first).
inline std::string RoundScript(Spot spot, int quitAtMs = 101000, int pressMs = 500) {
    return ThrowLines(spot, pressMs) + std::to_string(quitAtMs) + " quit\n";
}

/// The state the launcher dumps at the end of a headless run of script under ticket (key value lines).
inline std::string TicketedState(const std::string& ticket, const std::string& script) {
    std::string home = TempDir("swishmo-state");
    WriteAll(home + "/s.script", script);
    std::string command = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy SWISHMO_DUMP_STATE='" + home + "/state' '" +
                          BuildDir() + "/swishmo' --headless --res '" + ResDir() + "' --home '" + home +
                          "' --ticket '" + ticket + "' --script '" + home + "/s.script' > /dev/null 2>&1";
    std::system(command.c_str());
    std::string state = ReadAll(home + "/state");
    std::system(("rm -rf '" + home + "'").c_str());
    return state;
}

/// The value of key in a dumped state, or -1.
inline int StateValue(const std::string& state, const std::string& key) {
    std::istringstream in(state);
    std::string word;
    while (in >> word) {
        int value = 0;
        if (word == key && in >> value) return value;
    }
    return -1;
}

/// The ticket's first spot, and a pull from it that scores when one of a few tried does (a round
/// with points in it shows more than one with none).
inline Spot StartSpot(const std::string& ticket) {
    std::istringstream state(TicketedState(ticket, "200 quit\n"));
    std::string word;
    Spot spot;
    while (state >> word)
        if (word == "waiting_ball") state >> spot.x >> spot.y;
    Spot throwing;  // the first pull that reaches the results at all
    for (int dy : {-120, -160, -200}) {
        for (int dx = -20; dx >= -200; dx -= 30) {
            Spot pull = spot;
            pull.dx = dx;
            pull.dy = dy;
            std::string end = TicketedState(ticket, RoundScript(pull));
            if (StateValue(end, "score") > 0) return pull;
            if (throwing.x == 0 && StateValue(end, "state") == 2) throwing = pull;
        }
    }
    return throwing.x == 0 ? spot : throwing;
}

/// Plays script headless under ticket with this build's launcher; the recording it leaves, or "".
inline std::string PlayTicketed(const std::string& ticket, const std::string& script) {
    std::string home = TempDir("swishmo-round");
    WriteAll(home + "/round.script", script);
    std::string command = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy '" + BuildDir() + "/swishmo' --headless --res '" +
                          ResDir() + "' --home '" + home + "' --ticket '" + ticket + "' --script '" + home +
                          "/round.script' > '" + home + "/out.log' 2>&1";
    if (std::system(command.c_str()) != 0) return "";
    std::string recording = ReadAll(home + "/last-round.replay");
    std::system(("rm -rf '" + home + "'").c_str());
    return recording;
}

/// The score the launcher's own verifying playback reaches for recording, or -1.
inline int LocalScore(const std::string& recording) {
    std::string dir = TempDir("swishmo-verify");
    WriteAll(dir + "/round.replay", recording);
    std::string command = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy SWISHMO_DUMP_STATE='" + dir + "/state' '" +
                          BuildDir() + "/swishmo' --headless --verify --res '" + ResDir() + "' --home '" + dir +
                          "' --replay '" + dir + "/round.replay' > /dev/null 2>&1";
    std::system(command.c_str());
    std::istringstream state(ReadAll(dir + "/state"));
    std::system(("rm -rf '" + dir + "'").c_str());
    std::string word;
    int value = -1;
    while (state >> word) {
        if (word == "score") {
            state >> value;
            return value;
        }
    }
    return -1;
}

/// Plays script headless with no ticket, its start-up seed made seed by freezing the wall clock at
/// that second (the game seeds from the time of day). The recording it leaves, and its dumped state.
inline std::string PlayUnticketed(uint32_t seed, const std::string& script, std::string* state = nullptr) {
    std::string home = TempDir("swishmo-free");
    WriteAll(home + "/s.script", script);
    time_t at = static_cast<time_t>(seed);
    std::tm tm;
    gmtime_r(&at, &tm);
    char frozen[64];
    std::strftime(frozen, sizeof frozen, "%Y-%m-%d %H:%M:%S", &tm);
    std::string asan = EnvOr("ASAN_OPTIONS", "");
    std::string command = "FAKETIME_DONT_FAKE_MONOTONIC=1 ASAN_OPTIONS='" + asan + (asan.empty() ? "" : ":") +
                          "verify_asan_link_order=0' faketime -f '" + std::string(frozen) +
                          "' env SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy SWISHMO_DUMP_STATE='" + home +
                          "/state' '" + BuildDir() + "/swishmo' --headless --res '" + ResDir() + "' --home '" + home +
                          "' --script '" + home + "/s.script' > /dev/null 2>&1";
    std::system(command.c_str());
    std::string recording = ReadAll(home + "/last-round.replay");
    if (state) *state = ReadAll(home + "/state");
    std::system(("rm -rf '" + home + "'").c_str());
    return recording;
}

/// Posts a recording as a round.
inline HttpAnswer PostRound(int port, const std::string& recording, const std::string& name = "Tester",
                            const std::string& key = "test-player-key-0001",
                            std::vector<std::pair<std::string, std::string>> extra = {}) {
    extra.push_back({"Content-Type", "application/x-swishmo-replay"});
    extra.push_back({"X-Player-Key", key});
    extra.push_back({"X-Player-Name", name});
    return Call(port, "POST", "/api/v1/rounds", recording, extra, 30000);
}

/// Replaces the first line of text starting with prefix by replacement (the whole line); unchanged
/// when there is none.
inline std::string ReplaceLine(const std::string& text, const std::string& prefix, const std::string& replacement) {
    size_t at = text.compare(0, prefix.size(), prefix) == 0 ? 0 : text.find("\n" + prefix);
    if (at == std::string::npos) return text;
    if (at != 0) ++at;
    size_t end = text.find('\n', at);
    return text.substr(0, at) + replacement + text.substr(end);
}

/// The value of the first "<ms> seed N" line, or "" when there is none.
inline std::string SeedLine(const std::string& recording) {
    std::istringstream in(recording);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string time, word;
        if (words >> time >> word && word == "seed") return line;
    }
    return "";
}

}  // namespace server_test

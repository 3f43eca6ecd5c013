// The score server's settings: the command line read into one struct with sound defaults, and the
// operator commands (hide, unhide). Depends on the C++ library only.
#pragma once

#include <string>

namespace swishmo {
namespace server {

struct ServerOptions {
    enum class Command { Serve, Hide, Unhide, Help, Version };
    Command command = Command::Serve;
    std::string entryId;  // for hide and unhide

    std::string listenAddress = "127.0.0.1";
    int listenPort = 8080;  // 0: pick a free port
    std::string dataDir;    // empty: $STATE_DIRECTORY, else ./swishmo-server-data
    std::string database;   // empty: a SQLite file in the data folder
    std::string siteDir;    // empty: no site
    std::string keyFile;    // empty: <data>/ticket.key
    std::string launcher;   // empty: the swishmo beside this program
    std::string resDir;
    int workers = 0;        // 0: one per core
    int queue = 0;          // 0: four per worker
    int ioThreads = 4;
    int readThreads = 4;
    std::string trustProxy;

    // A one-throw round records some 90 KiB (frames, timers, clock readings); input at every frame of
    // the whole round adds about as much again, so 1 MiB holds any real round several times over.
    long long maxBody = 1LL << 20;
    long long maxHeader = 8 << 10;
    int readTimeoutMs = 10000;
    int writeTimeoutMs = 10000;
    int idleTimeoutMs = 30000;
    int maxConnections = 4096;
    int rateRounds = 10;   // per minute per address
    int rateReads = 120;   // per minute per address
    long long allowanceMs = 5000;
    bool sandbox = true;

    double playCpuSeconds = 5.0;
    long long playMemoryBytes = 512LL << 20;
    int playWallMs = 15000;
};

/// Reads argv into options. False with a message in error for anything it does not understand.
bool ParseOptions(int argc, char** argv, ServerOptions& options, std::string& error);

/// The text --help prints.
std::string UsageText();

/// Fills the defaults that depend on the machine (data folder, key file, database, launcher, worker
/// and queue counts). exePath: this program's own path.
void ResolveDefaults(ServerOptions& options, const std::string& exePath);

}  // namespace server
}  // namespace swishmo

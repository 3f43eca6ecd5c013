// Plays a submitted recording back in a sandbox and reports where it ended: the launcher of the same
// build, headless and drawing nothing, in a bubblewrap sandbox with no network, a read-only system, an
// empty home and resource limits. The score server believes only what this reports.
#pragma once

#include <memory>
#include <string>

namespace swishmo {
namespace server {

struct PlaybackLimits {
    double cpuSeconds = 5.0;              // CPU time of one round's playback
    long long memoryBytes = 512LL << 20;  // address space of the playing process, and of the host it forks from
    long long fileBytes = 1LL << 20;      // largest file the playback may write
    int openFiles = 64;
    int wallMilliseconds = 15000;         // killed after this much real time
    int wallMarginMilliseconds = 2000;    // more real time for the host's answer before the sandbox is killed
    int startMilliseconds = 10000;        // for the sandbox to start and the host to load the game
    long long tmpBytes = 16LL << 20;      // the sandbox's private /tmp (the launcher's home), held in memory
};

struct PlaybackConfig {
    std::string launcher;  // the swishmo launcher to run (resolved to an absolute path)
    std::string resDir;    // its resource folder (empty: the launcher's own default)
    bool sandbox = true;   // bubblewrap around it; off only where bubblewrap cannot run
    int logic = 0;         // the logic version the launcher must report; 0 takes any
    PlaybackLimits limits;
};

struct PlaybackResult {
    enum class Status {
        Finished,     // played to its end; the fields below are valid
        Mismatch,     // the recording does not fit the program's run (edited, other build): refused
        LimitHit,     // CPU, memory, file size or wall-clock limit: refused
        Failed,       // the playback process failed or answered nonsense: refused
    };
    Status status = Status::Failed;
    std::string reason;      // for the log and the refusal's sentence, plain words
    int score = 0;           // the game's score at the end
    int gameState = 0;       // the game's screen at the end: 2 is the results screen
    int roundsEnded = 0;     // round ends seen during the playback (results screens reached)
    long long lengthMs = 0;  // the recording's length on its own clock
    double cpuSeconds = 0;   // CPU the playback took
};

/// One sandboxed playback worker. Not shared between threads: make one per worker thread. Its verify
/// host is started by the first Play and lives no longer than the thread that started it.
class Playback {
public:
    virtual ~Playback() = default;
    /// Plays recording (the bytes as submitted) and reports the outcome; never hangs past the limits.
    virtual PlaybackResult Play(const std::string& recording) = 0;
};

/// A playback worker for config; null with a message in error when the launcher cannot be used.
std::unique_ptr<Playback> MakePlayback(const PlaybackConfig& config, std::string& error);

}  // namespace server
}  // namespace swishmo

// The verify host: a launcher that has loaded the game once and plays recordings on request over
// stdin/stdout, each in a child process forked for it, with resource limits, drawing and sounding
// nothing, and answers where each playback ended. Depends on POSIX (fork, setrlimit, poll) and libhost.
#pragma once

#include <string>

namespace verify_host {

/// What bounds one playback. The child gets the CPU, memory, file-size and open-file limits as
/// rlimits; the host kills it past the wall-clock limit.
struct Limits {
    double cpuSeconds = 5.0;
    long long memoryBytes = 512LL << 20;
    long long fileBytes = 1LL << 20;
    long long openFiles = 64;
    long long wallMilliseconds = 15000;
};

/// The program's entry in the loaded game library.
typedef int (*HostMainFunction)(int, char**);

/// Serves play requests on stdin until it ends (EOF, or anything that is not a request); returns the
/// launcher's exit status. Call with the game library loaded and nothing of it started, the output
/// that draws nothing switched on (graphics/NullRaster.h) before the library was loaded.
int Serve(HostMainFunction hostMain, char* programName, const Limits& limits);

}  // namespace verify_host

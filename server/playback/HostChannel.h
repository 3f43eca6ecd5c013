// The conversation with a running verify host over its pipes: a request written without blocking
// while its answer is read, both under one deadline, the answer's size bounded, and the host's
// standard error drained so that it can never stall on a full pipe. Depends on playback/ChildProcess.h.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "playback/ChildProcess.h"

namespace swishmo {
namespace server {
namespace playback {

using Deadline = std::chrono::steady_clock::time_point;

enum class ExchangeEnd {
    Answered,     // the awaited text arrived; it is in answer
    TimedOut,     // the deadline passed first
    Closed,       // the host closed its output (exited) before answering
    WriteFailed,  // the host stopped reading before the whole request was written, and closed
    TooLong,      // the host wrote more than an answer can be
};

struct Exchange {
    ExchangeEnd end = ExchangeEnd::Closed;
    std::string answer;  // the host's output up to and including the awaited line, and what came with it
    bool requestWritten = false;  // the host took the whole request
};

enum class AwaitedText {
    FirstLine,  // one line, as the host's greeting
    EndLine,    // lines up to a line that is exactly "end"
};

class HostChannel {
public:
    /// Starts the host program; false with the reason in error.
    bool Start(const ChildSpec& spec, std::string& error);
    bool Running() { return child_.Started() && child_.Alive(); }
    /// Writes request (may be empty) to the host's input and reads its output until awaited is
    /// complete, the deadline passes or the host closes; output beyond maxAnswer bytes ends it.
    Exchange Converse(const std::string& request, AwaitedText awaited, Deadline deadline, size_t maxAnswer);
    /// True when the host wrote something or closed its output while nobody asked: out of step.
    bool SpokeUnasked();
    /// Ends the host: end of file on its input, up to graceMilliseconds to exit, then SIGKILL.
    void Stop(int graceMilliseconds);
    /// Waits up to graceMilliseconds for a host that closed its output to exit, then kills what is
    /// left; its exit status, -1 when it did not exit by itself.
    int Finish(int graceMilliseconds = 5000);
    /// SIGKILLs the host's whole process group at once and reaps it.
    void Kill() { child_.Kill(); }
    /// The last complete line the host wrote to its standard error, printable characters only.
    std::string LastErrorLine() const;

private:
    void DrainErrors();

    ChildProcess child_;
    std::string errors_;  // the tail of the host's standard error
    bool errorsOpen_ = false;
};

}  // namespace playback
}  // namespace server
}  // namespace swishmo

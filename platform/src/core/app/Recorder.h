// The recording of a run as it is played: a script with a version line and the lines that make it
// exact (start, timer expiries, frames drawn, the program's clock readings and seedings, input and
// focus changes in their order). Held in memory; the runtime writes it out. Depends on app/Script.h.
#pragma once

#include <cstdint>
#include <string>

#include "app/Script.h"

namespace Host {
namespace App {
namespace detail {

class Recorder {
public:
    /// Starts afresh at platform time now: times are written from there. clockOrigin is subtracted
    /// from the program's clock readings (0 when they are already relative, as in a replay).
    void Begin(long long now, long long clockOrigin);
    /// The header lines of a ticketed session: the text is then written in the ticketed format with
    /// "logic <logic>" and "ticket <ticket>" after its version line.
    void SetHeader(int logic, const std::string& ticket);
    /// True once the closing quit line is recorded: later lines are dropped.
    bool IsClosed() const { return closed_; }
    bool IsOn() const { return on_; }
    /// "<t> words" for a step taken at platform time now.
    void Step(long long now, const std::string& words);
    /// The program read the clock and got ticks.
    void Clock(long long ticks);
    /// The program seeded the generator with seed at platform time now.
    void Seed(long long now, uint32_t seed);
    /// True once the recording outgrew the largest replay file and stopped.
    bool Overflowed() const { return overflowed_; }
    /// The recording so far, closed with a quit line at its last time when it has none yet.
    std::string Text() const;
    /// Bytes recorded so far.
    size_t Size() const { return body_.size(); }

private:
    void Line(long long time, const std::string& words);

    bool on_ = false;
    bool closed_ = false;
    bool overflowed_ = false;
    long long origin_ = 0;
    long long clockOrigin_ = 0;
    long long last_ = 0;
    std::string header_;
    std::string body_;
};

}  // namespace detail
}  // namespace App
}  // namespace Host

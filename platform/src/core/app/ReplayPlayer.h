// Plays a recording back step by step on an application runtime: timers fire, frames are drawn and
// input arrives only where the recording has them, and the program's clock readings and seedings
// are the recorded ones. Any step that does not fit the run (a frame nobody asked for, a reading
// the program did not make) stops the replay with the line it concerns. Depends on app/Script.h.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/Script.h"

namespace Host {
namespace App {
namespace detail {

class AppRuntime;

class ReplayPlayer {
public:
    /// The player of file (a recording: file.recorded), which must outlive it. Only one is active at
    /// a time; while one is, the runtime takes no input from elsewhere.
    explicit ReplayPlayer(const ReplayFile& file);
    ~ReplayPlayer();
    ReplayPlayer(const ReplayPlayer&) = delete;
    ReplayPlayer& operator=(const ReplayPlayer&) = delete;

    static ReplayPlayer* Active();

    /// The start line's time; the runtime is started (and its start-up readings served) after this.
    long long StartTime() const;
    /// Call after the runtime started, and after it ended on the closing quit: checks that the
    /// readings recorded for that step were all made.
    bool StepDone() { return CheckTaken(); }

    bool HasNext() const { return !failed_ && next_ < file_.events.size(); }
    /// Time of the next step (HasNext must be true).
    long long NextTime() const { return file_.events[next_].time; }
    /// Plays the next step on runtime. False when the step does not fit (see Error).
    bool PlayNext(AppRuntime& runtime);
    /// True while a step is being played: the runtime takes its input then.
    bool IsPlaying() const { return playing_; }

    /// The program's clock reading and seeding while a step plays: the recorded values. On a mismatch
    /// the replay fails and the value asked for is returned.
    long long TakeClock(long long asked);
    uint32_t TakeSeed(uint32_t asked);

    /// Called with each touch the replay delivers (x, y, and whether the finger is down after it).
    void SetTouchObserver(std::function<void(int, int, bool)> observer) { touchObserver_ = std::move(observer); }

    bool Failed() const { return failed_; }
    int ErrorLine() const { return errorLine_; }
    const std::string& Error() const { return error_; }

private:
    // Positions the attached lines after the step at index step.
    void Attach(size_t step);
    // Fails when attached lines of the step just played were not taken.
    bool CheckTaken();
    bool Fail(int line, const std::string& message);
    /// The next line attached to the current step, when it is of that action; otherwise the replay
    /// fails, saying what the program did instead, and null.
    const ScriptEvent* TakeAttached(ScriptAction action, const char* what);
    bool Apply(AppRuntime& runtime, const ScriptEvent& event);

    const ReplayFile& file_;
    size_t next_ = 0;      // index of the next step
    size_t attached_ = 0;  // next attached line to hand out
    size_t attachedEnd_ = 0;
    int stepLine_ = 0;     // line of the step whose attached lines are handed out
    bool playing_ = false;
    bool failed_ = false;
    int errorLine_ = 0;
    std::string error_;
    std::function<void(int, int, bool)> touchObserver_;
};

}  // namespace detail
}  // namespace App
}  // namespace Host

// PLATFORM: DESKTOP. A recording or a script played in the window at real speed: a recording's steps
// at their recorded times (the window's own input and focus then reach nothing but the platform's
// keys), a script's events at their times with the program's timers running as usual. The overlay's
// pointer ring shows where the replayed finger is.
// DEPENDS: app/ReplayPlayer.h, app/Overlay.h, app/VirtualPointer.h, the platform core.
// LIMITATIONS: steps are played as soon as their time has come; a window too slow for the recording
// plays it late, never differently.
#pragma once

#include <memory>

#include "app/AppRuntime.h"
#include "app/Overlay.h"
#include "app/ReplayPlayer.h"
#include "app/VirtualPointer.h"

namespace Host {
namespace App {
namespace detail {

class WindowReplay {
public:
    /// Plays what options name (nothing when they name no recording or script). Make it before the
    /// runtime starts: a recording serves the program's start-up readings.
    WindowReplay(const LaunchOptions& options, Overlay& overlay);
    ~WindowReplay();

    /// True when a recording drives the loop (its timers and frames are then played, not served).
    bool DrivesTheLoop() const { return player_ != nullptr; }
    /// Call after the runtime started, with the time of the start; asks it to keep its recording
    /// when the options say so.
    void Started(AppRuntime& runtime, long long now);
    /// Shortens an event wait (ms, -1 for ever) to the next step's time.
    int LimitWait(int timeout, long long now) const;
    /// Plays every step whose time has come. A recording's end or failure ends the run.
    void PlayDue(AppRuntime& runtime, long long now);
    /// Says a failed recording's line and message; true when it failed.
    bool SayFailure() const;

private:
    class RingTarget : public TouchTarget {
    public:
        void TouchPress(int, int) override {}
        void TouchMove(int, int) override {}
        void TouchRelease(int, int) override {}
        bool IsTouchDown() const override { return false; }
    };
    void ShowFinger(int x, int y);
    bool HasNext() const;
    long long NextTime() const;

    const LaunchOptions& options_;
    Overlay& overlay_;
    std::unique_ptr<ReplayPlayer> player_;
    size_t nextScriptEvent_ = 0;
    long long start_ = 0;
    RingTarget ringTarget_;
    VirtualPointer ring_;
};

}  // namespace detail
}  // namespace App
}  // namespace Host

// PLATFORM: DESKTOP. Playing a recording or a script in the window (app/WindowReplay.h).

#include "app/WindowReplay.h"

#include <algorithm>
#include <climits>
#include <cstdio>

namespace Host {
namespace App {
namespace detail {

// A recording takes precedence: once player_ exists, the script in the options is not consulted.
// Both arguments are held by reference and must outlive this object. ring_ is built on
// ringTarget_, whose handlers do nothing, so moving the ring sends no touch to the program.
WindowReplay::WindowReplay(const LaunchOptions& options, Overlay& overlay)
    : options_(options), overlay_(overlay), ring_(ringTarget_) {
    if (options.hasReplay) {
        player_.reset(new ReplayPlayer(options.replay));
        player_->SetTouchObserver([this](int x, int y, bool) { ShowFinger(x, y); });
    }
}

// The overlay may still hold the address of ring_, which dies with this object.
WindowReplay::~WindowReplay() { overlay_.Follow(nullptr); }

void WindowReplay::Started(AppRuntime& runtime, long long now) {
    runtime.SetKeepRecordings(options_.keepRecordings);
    // Shifts the origin so that start_ + NextTime() is on the clock of now: with a StartTime() of
    // 500 and now at 10000, start_ is 9500 and a step at 700 falls due at 10200. Script times
    // count from now itself.
    start_ = now - (player_ ? player_->StartTime() : 0);
    if (player_) player_->StepDone();
}

// Releases come here too, so the ring stays where the finger was lifted.
void WindowReplay::ShowFinger(int x, int y) {
    ring_.MoveTo(x, y);
    ring_.SetInUse(true);
    overlay_.Follow(&ring_);
}

bool WindowReplay::HasNext() const {
    if (player_) return player_->HasNext();
    return options_.hasScript && nextScriptEvent_ < options_.script.size();
}

// Call only after HasNext(), as the script index is not checked here.
long long WindowReplay::NextTime() const {
    return player_ ? player_->NextTime() : options_.script[nextScriptEvent_].time;
}

int WindowReplay::LimitWait(int timeout, long long now) const {
    if (!HasNext()) return timeout;
    // An overdue step gives 0, so the wait returns at once. With start_ 1000, a step at 250 and
    // now 1100, 150 is left: a timeout of -1 becomes 150, one of 40 stays 40.
    long long left = std::max(0LL, start_ + NextTime() - now);
    int wait = static_cast<int>(std::min(left, static_cast<long long>(INT_MAX)));
    return timeout < 0 ? wait : std::min(timeout, wait);
}

void WindowReplay::PlayDue(AppRuntime& runtime, long long now) {
    while (HasNext() && !runtime.TerminateRequested() && start_ + NextTime() <= now) {
        if (player_) {
            player_->PlayNext(runtime);
            continue;
        }
        // The index moves on before the switch, so an event skipped by the default case is not met
        // again.
        const ScriptEvent& event = options_.script[nextScriptEvent_++];
        switch (event.action) {
            case ScriptAction::Press: runtime.TouchPress(event.x, event.y); break;
            case ScriptAction::Move: runtime.TouchMove(event.x, event.y); break;
            case ScriptAction::Release: runtime.TouchRelease(event.x, event.y); break;
            case ScriptAction::Key:
                runtime.Key(static_cast<Ui::KeyCode>(event.keyCode), true);
                runtime.Key(static_cast<Ui::KeyCode>(event.keyCode), false);
                break;
            case ScriptAction::KeyDown:
            case ScriptAction::KeyUp:
                runtime.Key(static_cast<Ui::KeyCode>(event.keyCode), event.action == ScriptAction::KeyDown);
                break;
            case ScriptAction::Background:
            case ScriptAction::Foreground: runtime.SetForeground(event.action == ScriptAction::Foreground); break;
            case ScriptAction::Reseed: runtime.Reseed(event.seed); break;
            case ScriptAction::Quit: runtime.RequestTerminate(static_cast<result>(event.exitCode)); break;
            default: continue;  // screenshots belong to headless runs
        }
        if (event.action == ScriptAction::Press || event.action == ScriptAction::Move ||
            event.action == ScriptAction::Release) {
            ShowFinger(event.x, event.y);
        }
    }
    // A recording that failed has nothing more to show.
    if (player_ && player_->Failed()) runtime.RequestTerminate(E_INVALID_ARG);
}

bool WindowReplay::SayFailure() const {
    if (!player_) return false;
    player_->StepDone();
    if (!player_->Failed()) return false;
    std::fprintf(stderr, "swishmo: %s:%d: %s\n", options_.replayName.c_str(), player_->ErrorLine(),
                 player_->Error().c_str());
    return true;
}

}  // namespace detail
}  // namespace App
}  // namespace Host

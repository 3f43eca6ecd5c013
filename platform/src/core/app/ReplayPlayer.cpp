// The recording's player (app/ReplayPlayer.h).

#include "app/ReplayPlayer.h"

#include "app/AppRuntime.h"

namespace Host {
namespace App {
namespace detail {

namespace {
// Steps through a parsed recording and drives the runtime from it. Each step line is followed by
// the readings and seedings the program made during it. Attach marks out that group, the runtime
// takes values from it in order while Apply runs the step, and CheckTaken then fails if some are
// left. The first mismatch stops everything: HasNext turns false, and later readings fall back to
// the values asked for. The runtime finds the player through this pointer.
ReplayPlayer* active = nullptr;

const char* StepName(ScriptAction action) {
    switch (action) {
        case ScriptAction::Clock: return "clock reading";
        case ScriptAction::Seed: return "seeding";
        default: return "step";
    }
}
}  // namespace

ReplayPlayer::ReplayPlayer(const ReplayFile& file) : file_(file) {
    active = this;
    // The start line comes first in every recording; its attached lines are the start-up's.
    Attach(0);
}

// The test keeps a player that is no longer the active one from clearing its successor's
// registration.
ReplayPlayer::~ReplayPlayer() {
    if (active == this) active = nullptr;
}

ReplayPlayer* ReplayPlayer::Active() { return active; }

long long ReplayPlayer::StartTime() const { return file_.events.empty() ? 0 : file_.events[0].time; }

// For the lines start, clock, clock, seed, draw, Attach(0) gives attached_ 1 and attachedEnd_ 4,
// so next_ is 4, the draw. With no events, next_ becomes 1, which is past the end, and HasNext is
// false.
void ReplayPlayer::Attach(size_t step) {
    stepLine_ = step < file_.events.size() ? file_.events[step].line : 0;
    attached_ = step + 1;
    attachedEnd_ = attached_;
    while (attachedEnd_ < file_.events.size() && IsAttachedLine(file_.events[attachedEnd_].action)) ++attachedEnd_;
    next_ = attachedEnd_;
}

// Only the first failure is kept, since later ones tend to follow from it. The result is false in
// both cases, so callers can return it directly.
bool ReplayPlayer::Fail(int line, const std::string& message) {
    if (failed_) return false;
    failed_ = true;
    errorLine_ = line;
    error_ = message;
    return false;
}

bool ReplayPlayer::CheckTaken() {
    if (failed_) return false;
    // A leftover line means the program made fewer readings than were recorded, so it has already
    // left the recorded path.
    if (attached_ < attachedEnd_) {
        const ScriptEvent& left = file_.events[attached_];
        return Fail(left.line, std::string("the program did not make this ") + StepName(left.action) +
                                   ": the recording does not match this program's run");
    }
    return true;
}

const ScriptEvent* ReplayPlayer::TakeAttached(ScriptAction action, const char* what) {
    if (failed_) return nullptr;
    if (attached_ >= attachedEnd_ || file_.events[attached_].action != action) {
        // Blames the line that was next in the group, or the step itself when its group is used
        // up.
        int line = attached_ < attachedEnd_ ? file_.events[attached_].line : stepLine_;
        Fail(line, std::string("the program ") + what + ": the recording does not match this program's run");
        return nullptr;
    }
    return &file_.events[attached_++];
}

long long ReplayPlayer::TakeClock(long long asked) {
    const ScriptEvent* e = TakeAttached(ScriptAction::Clock, "read the clock where the recording has no reading");
    // After a mismatch the program still gets a usable value, so it can run on until the caller
    // sees the failure.
    return e ? e->time : asked;
}

uint32_t ReplayPlayer::TakeSeed(uint32_t asked) {
    const ScriptEvent* e =
        TakeAttached(ScriptAction::Seed, "seeded its random numbers where the recording has no seed");
    return e ? e->seed : asked;
}

bool ReplayPlayer::Apply(AppRuntime& runtime, const ScriptEvent& event) {
    switch (event.action) {
        case ScriptAction::Timer:
            if (!runtime.FireEarliestTimer()) return Fail(event.line, "a timer expires here, but none is armed");
            return true;
        case ScriptAction::Draw:
            // Checked here because ServeRedraw would only return false, and the mismatch would go
            // unnoticed.
            if (!runtime.IsRedrawPending()) return Fail(event.line, "a frame is drawn here, but none was asked for");
            runtime.ServeRedraw();
            return true;
        case ScriptAction::Press:
            // The runtime silently ignores a second press, so it has to be caught before the call.
            if (runtime.IsTouchDown()) return Fail(event.line, "a press while the finger is already down");
            runtime.TouchPress(event.x, event.y);
            break;
        case ScriptAction::Move:
        case ScriptAction::Release:
            if (!runtime.IsTouchDown()) return Fail(event.line, "a move or release with no finger down");
            if (event.action == ScriptAction::Move) runtime.TouchMove(event.x, event.y);
            else runtime.TouchRelease(event.x, event.y);
            break;
        case ScriptAction::Key:
            // A single key line stands for both halves of a keystroke, while keydown and keyup
            // lines deliver one half each.
            runtime.Key(static_cast<Ui::KeyCode>(event.keyCode), true);
            runtime.Key(static_cast<Ui::KeyCode>(event.keyCode), false);
            return true;
        case ScriptAction::KeyDown:
        case ScriptAction::KeyUp:
            runtime.Key(static_cast<Ui::KeyCode>(event.keyCode), event.action == ScriptAction::KeyDown);
            return true;
        case ScriptAction::Background:
        case ScriptAction::Foreground:
            runtime.SetForeground(event.action == ScriptAction::Foreground);
            return true;
        case ScriptAction::Reseed: runtime.Reseed(event.seed); return true;
        // Only asks for the end. The program terminates later, outside this call.
        case ScriptAction::Quit: runtime.RequestTerminate(static_cast<result>(event.exitCode)); return true;
        default: return Fail(event.line, "this line has no place in a recording's steps");
    }
    // Only touch steps break out of the switch to get here. The finger state is read after
    // delivery, so a release reports false.
    if (touchObserver_) touchObserver_(event.x, event.y, runtime.IsTouchDown());
    return true;
}

bool ReplayPlayer::PlayNext(AppRuntime& runtime) {
    if (!HasNext()) return false;
    size_t step = next_;
    Attach(step);
    // Lifts the runtime's input lock for this one step. Without it, touches, keys and focus
    // changes from the recording would be dropped like live ones.
    playing_ = true;
    bool ok = Apply(runtime, file_.events[step]);
    playing_ = false;
    // The closing quit's readings are made as the program ends, after this returns.
    if (ok && file_.events[step].action != ScriptAction::Quit) ok = CheckTaken();
    // A bad reading during the step sets failed_ although Apply returned true. For a quit, which
    // skips CheckTaken, this test is what reports it.
    return ok && !failed_;
}

}  // namespace detail
}  // namespace App
}  // namespace Host

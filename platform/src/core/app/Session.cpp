// Headless runs: the event loop on the virtual clock. Session steps it for tests; RunHeadless plays
// a launcher script through the same Session, or a recording step by step, then writes the last
// frame when asked.

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "Host/App.h"
#include "app/AppRuntime.h"
#include "app/PlaybackOutcome.h"
#include "app/ReplayPlayer.h"
#include "base/TimerQueue.h"
#include "graphics/OutputScale.h"
#include "system/ProgramClock.h"

namespace Host {
namespace App {

namespace {

// The session's runtime; one at a time per process.
std::unique_ptr<detail::AppRuntime> sessionRuntime;
// Negative means no limit. Start and End both reset it to -1, so a limit has to be set after
// Start.
int frameLimit = -1;
// A headless run's ticket, given to the session's runtime before it starts; null for none.
const detail::LaunchOptions* ticketedRun = nullptr;

long long VirtualNow() {
    return System::detail::PlatformTicks();
}

// A missing runtime counts as a stop, which lets loops test this before they touch the runtime. A
// limit of 0 stops at once.
bool ShouldStop() {
    if (!sessionRuntime || sessionRuntime->TerminateRequested()) return true;
    return frameLimit >= 0 && sessionRuntime->GetFramesDrawn() >= frameLimit;
}

// Fires the earliest timer due by target (moving the clock to its due time) and serves the redraw
// it asked for. False when no timer is due by then.
bool StepTo(long long target) {
    long long due = 0;
    // With the clock at 100, a target of 150 and timers due at 130 and 160, the first call moves
    // to 130 and fires; the second returns false and leaves the clock at 130.
    if (!sessionRuntime->NextTimerDue(due) || due > target) return false;
    long long now = VirtualNow();
    // An overdue timer fires at the current time, since the clock must not be turned back to its
    // due time.
    if (due > now) System::VirtualClock::Set(due);
    sessionRuntime->FireDueTimer(VirtualNow());
    sessionRuntime->ServeRedraw();
    return true;
}

}  // namespace

Session::Session() = default;

// Ends a run left open, so the virtual clock is switched off and the next session can start. The
// exit code is lost; call End to get it.
Session::~Session() {
    if (sessionRuntime) End();
}

result Session::Start(ApplicationInstanceFactory factory, const Base::Collection::ArrayList*, long long startTicks) {
    if (sessionRuntime || detail::AppRuntime::Current()) return E_INVALID_STATE;
    if (!factory) return E_INVALID_ARG;
    // The clock turns virtual before the runtime exists, so the program's start-up already sees
    // startTicks. A failed start undoes both steps, the runtime first.
    System::VirtualClock::Enable(startTicks);
    frameLimit = -1;
    sessionRuntime.reset(new detail::AppRuntime(nullptr));
    if (ticketedRun) sessionRuntime->SetTicket(ticketedRun->ticket, ticketedRun->ticketSeed);
    result r = sessionRuntime->Start(factory);
    if (IsFailed(r)) {
        sessionRuntime.reset();
        System::VirtualClock::Disable();
        return r;
    }
    return E_SUCCESS;
}

bool Session::IsRunning() const { return sessionRuntime != nullptr; }

// Fires the due timers in turn, then jumps over the quiet rest to the target. Zero or a negative
// span still fires timers already due. If the run stops on the way, the clock stays at that
// moment.
void Session::Advance(long long milliseconds) {
    if (!sessionRuntime) return;
    long long target = VirtualNow() + (milliseconds > 0 ? milliseconds : 0);
    while (!ShouldStop()) {
        if (!StepTo(target)) {
            System::VirtualClock::Set(target);
            return;
        }
    }
}

// frameCount is a total since the start, not a number of further frames. When no timer is due
// within the span it gives up and, unlike Advance, leaves the clock at the last step.
bool Session::AdvanceToFrame(int frameCount, long long maxMilliseconds) {
    if (!sessionRuntime) return false;
    long long target = VirtualNow() + (maxMilliseconds > 0 ? maxMilliseconds : 0);
    while (sessionRuntime->GetFramesDrawn() < frameCount && !ShouldStop()) {
        if (!StepTo(target)) break;
    }
    return sessionRuntime->GetFramesDrawn() >= frameCount;
}

void Session::SetFrameLimit(int frames) { frameLimit = frames; }

// The redraw is served at once, so a frame this touch asks for is drawn at the same virtual time.
// Move, Release and Key do likewise.
void Session::Press(int x, int y) {
    if (!sessionRuntime) return;
    sessionRuntime->TouchPress(x, y);
    sessionRuntime->ServeRedraw();
}

void Session::Move(int x, int y) {
    if (!sessionRuntime) return;
    sessionRuntime->TouchMove(x, y);
    sessionRuntime->ServeRedraw();
}

void Session::Release(int x, int y) {
    if (!sessionRuntime) return;
    sessionRuntime->TouchRelease(x, y);
    sessionRuntime->ServeRedraw();
}

// A full stroke at one instant, with the redraw served after both halves. Scripted keydown and
// keyup lines serve one after each half.
void Session::Key(Ui::KeyCode keyCode) {
    if (!sessionRuntime) return;
    sessionRuntime->Key(keyCode, true);
    sessionRuntime->Key(keyCode, false);
    sessionRuntime->ServeRedraw();
}

void Session::Background() {
    if (sessionRuntime) sessionRuntime->SetForeground(false);
}

void Session::Foreground() {
    if (!sessionRuntime) return;
    sessionRuntime->SetForeground(true);
    sessionRuntime->ServeRedraw();
}

long long Session::GetTime() const { return VirtualNow(); }

int Session::GetFrameCount() const { return sessionRuntime ? sessionRuntime->GetFramesDrawn() : 0; }

// False means that time alone will change nothing more: no frame is waiting and no timer is armed.
bool Session::HasPendingWork() const {
    if (!sessionRuntime) return false;
    long long due = 0;
    return sessionRuntime->IsRedrawPending() || sessionRuntime->NextTimerDue(due);
}

bool Session::TerminateRequested() const { return sessionRuntime && sessionRuntime->TerminateRequested(); }

const Graphics::Bitmap* Session::GetScreen() const { return sessionRuntime ? sessionRuntime->GetScreen() : nullptr; }

// Gives 0 when there is no screen, which cannot be told from a pixel whose value is 0.
uint32_t Session::GetPixel(int x, int y) const {
    const Graphics::Bitmap* screen = GetScreen();
    return screen ? screen->GetPixel(x, y) : 0;
}

result Session::SaveScreenshot(const std::string& filePath) const {
    const Graphics::Bitmap* screen = GetScreen();
    return screen ? screen->SaveAsPng(filePath) : E_INVALID_STATE;
}

Application* Session::GetApplication() const { return sessionRuntime ? sessionRuntime->GetApplication() : nullptr; }

// Finish runs while the clock is still virtual, and its code is kept before the runtime goes.
// Screen and application are out of reach afterwards, so take screenshots first.
result Session::End() {
    if (!sessionRuntime) return E_INVALID_STATE;
    result code = sessionRuntime->Finish();
    sessionRuntime.reset();
    frameLimit = -1;
    System::VirtualClock::Disable();
    return code;
}

namespace detail {

namespace {

// Written at the end of PlayRecording; a recording whose program fails to start leaves the
// previous outcome in place.
PlaybackOutcome lastPlayback;

// A failed write is reported on stderr and does not change the run's result.
void SaveScreenshotOrWarn(const Session& session, const std::string& path) {
    if (IsFailed(session.SaveScreenshot(path))) std::fprintf(stderr, "swishmo: cannot write screenshot %s\n", path.c_str());
}

// Needs a running session: keydown, keyup and reseed go straight to sessionRuntime, without the
// null check that Session's own methods make.
void ApplyScriptEvent(Session& session, const ScriptEvent& event) {
    switch (event.action) {
        case ScriptAction::Press: session.Press(event.x, event.y); break;
        case ScriptAction::Move: session.Move(event.x, event.y); break;
        case ScriptAction::Release: session.Release(event.x, event.y); break;
        case ScriptAction::Key: session.Key(static_cast<Ui::KeyCode>(event.keyCode)); break;
        case ScriptAction::Background: session.Background(); break;
        case ScriptAction::Foreground: session.Foreground(); break;
        case ScriptAction::Screenshot: SaveScreenshotOrWarn(session, event.path); break;
        case ScriptAction::Quit:
            if (Application* app = session.GetApplication()) app->Terminate(static_cast<result>(event.exitCode));
            break;
        case ScriptAction::KeyDown:
        case ScriptAction::KeyUp:
            sessionRuntime->Key(static_cast<Ui::KeyCode>(event.keyCode), event.action == ScriptAction::KeyDown);
            sessionRuntime->ServeRedraw();
            break;
        case ScriptAction::Reseed: sessionRuntime->Reseed(event.seed); break;
        default: break;  // the lines only a recording has (the parser keeps them out of scripts)
    }
}

void SayReplayError(const LaunchOptions& options, const ReplayPlayer& player) {
    std::fprintf(stderr, "swishmo: %s:%d: %s\n", options.replayName.c_str(), player.ErrorLine(), player.Error().c_str());
}

// A recording on the virtual clock: each step at its recorded time, nothing in between.
result PlayRecording(ApplicationInstanceFactory factory, const LaunchOptions& options) {
    // Created before the session so that it is already active when the program makes its start-up
    // readings; being declared first, it is also destroyed last.
    ReplayPlayer player(options.replay);
    Session session;
    result r = session.Start(factory, nullptr, player.StartTime());
    if (IsFailed(r)) return r;
    session.SetFrameLimit(options.frames);
    // Checks the start line's readings. The result can be ignored because the player remembers a
    // failure: HasNext then turns false and the loop below does not run. The same holds for
    // PlayNext.
    player.StepDone();
    if (options.hasSeed) sessionRuntime->Reseed(options.seed);
    while (player.HasNext() && !session.TerminateRequested()) {
        if (options.frames >= 0 && session.GetFrameCount() >= options.frames) break;
        if (player.NextTime() > session.GetTime()) System::VirtualClock::Set(player.NextTime());
        player.PlayNext(*sessionRuntime);
    }
    if (!options.screenshot.empty() && !player.Failed()) SaveScreenshotOrWarn(session, options.screenshot);
    // Read before End, which destroys the runtime that holds the count.
    int roundEnds = sessionRuntime->GetRoundEnds();
    r = session.End();
    // The program may read the clock while it ends, so the closing step is checked after End, and
    // the outcome is copied only then.
    player.StepDone();
    lastPlayback.played = true;
    lastPlayback.fits = !player.Failed();
    lastPlayback.errorLine = player.ErrorLine();
    lastPlayback.error = player.Error();
    lastPlayback.roundEnds = roundEnds;
    // A recording that did not fit overrides whatever code the program returned.
    if (player.Failed()) {
        SayReplayError(options, player);
        return E_INVALID_ARG;
    }
    return r;
}

}  // namespace

const PlaybackOutcome& GetPlaybackOutcome() { return lastPlayback; }

result RunHeadless(ApplicationInstanceFactory factory, const LaunchOptions& options) {
    // Before the start: the pictures are decoded at the density that fits it.
    Graphics::detail::SetOutputScale(options.renderScale);
    // The script, ticket and keepRecordings options play no part in a replay.
    if (options.hasReplay) return PlayRecording(factory, options);
    Session session;
    // Start reads this pointer, and it is cleared before the result is looked at, so neither a
    // failed start nor a later session keeps hold of the options.
    ticketedRun = options.hasTicket ? &options : nullptr;
    result r = session.Start(factory);
    ticketedRun = nullptr;
    if (IsFailed(r)) return r;
    sessionRuntime->SetKeepRecordings(options.keepRecordings);
    if (options.hasSeed) sessionRuntime->Reseed(options.seed);
    session.SetFrameLimit(options.frames);

    for (const ScriptEvent& event : options.script) {
        if (session.TerminateRequested()) break;
        // Script times are absolute, so the wait is the difference from now. Timers due up to the
        // event's time fire before it.
        session.Advance(event.time - session.GetTime());
        // Tested again because a timer fired by Advance may have ended the run; the event is then
        // dropped.
        if (session.TerminateRequested()) break;
        if (options.frames >= 0 && session.GetFrameCount() >= options.frames) break;
        ApplyScriptEvent(session, event);
    }
    // With a frame limit the run goes on to it (or until nothing is left to happen); a script alone
    // ends after its last line; with neither, one frame is drawn.
    int target = options.frames >= 0 ? options.frames : (options.hasScript ? -1 : 1);
    // Bounds a run whose timers keep firing without a frame being drawn.
    const long long kYear = 1000LL * 60 * 60 * 24 * 365;
    // With frames at 10 the run goes on to the tenth frame in total, counting those drawn during
    // the script; the target of -1 for a script alone skips this.
    if (target >= 0 && !session.TerminateRequested()) session.AdvanceToFrame(target, kYear);
    if (!options.screenshot.empty()) SaveScreenshotOrWarn(session, options.screenshot);
    return session.End();
}

}  // namespace detail
}  // namespace App
}  // namespace Host

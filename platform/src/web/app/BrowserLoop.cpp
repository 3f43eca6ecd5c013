// PLATFORM: WEB. The browser's event loop for the application runtime (RunWindow's counterpart): the
// page calls in for pointer, key, visibility and size changes, the core's timer queue is driven by one
// browser timeout set for the next due timer (no busy loop), requested frames are drawn and presented
// on the page's canvas, and "/Home/" is written back after a turn that committed a change. A recording
// given to the page plays here at real speed, its steps at their times, the page's input ignored.
// DEPENDS: emscripten (EM_JS, eventloop.h), app/BrowserLoop.js, io/HomeStore.js, the platform core.
// LIMITATIONS: RunWindow returns to nobody: main's stack is unwound and the runtime lives on; the
// program's end leaves a still page (a browser tab cannot close itself).

#include <emscripten.h>
#include <emscripten/eventloop.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/AppRuntime.h"
#include "app/ReplayPlayer.h"
#include "graphics/FrameRecorder.h"  // Required for: TakeScreenDamage
#include "graphics/GraphicsInternal.h"
#include "graphics/OutputScale.h"
#include "io/StoreChanges.h"
#include "system/ProgramClock.h"

namespace Host {
namespace App {
namespace detail {

namespace {

EM_JS(void, js_page_prepare, (), { Module.hostPage.prepare(); });
EM_JS(void, js_page_present, (int surface), { Module.hostPage.present(surface); });
EM_JS(void, js_page_frame_drawn, (double ms), { Module.hostPage.frameDrawn(ms); });
EM_JS(void, js_page_started, (double ticks), { Module.hostPage.programStarted(ticks); });
EM_JS(void, js_page_ended, (), { Module.hostPage.programEnded(); });
EM_JS(void, js_home_write_back, (), { Module.hostHome.writeBack(); });
EM_JS(void, js_page_settle, (), { Module.hostPage.settleForTiming(); });
EM_JS(void, js_page_replay_failed, (const char* message), {
    if (Module.hostReplay) Module.hostReplay.refuse(UTF8ToString(message));
});

long long NowTicks() { return System::detail::PlatformTicks(); }

// The back buffer is drawn straight onto the page's canvas, and a frame repaints only what changed
// (graphics/FrameRecorder.h): a frame where nothing changed needs nothing of the page.
class PagePresenter : public Presenter {
public:
    void Present(const Graphics::Bitmap& screen) override {
        Graphics::detail::ScreenDamage damage = Graphics::detail::TakeScreenDamage(screen);
        if (damage.IsNothing() && presented_) return;
        if (int surface = Graphics::detail::SurfaceOf(screen)) {
            js_page_present(surface);
            presented_ = true;
        }
    }

private:
    bool presented_ = false;
};

// Everything the loop keeps between the page's calls; made once by RunWindow and never freed (the
// page lives as long as the module).
struct BrowserLoop {
    ApplicationInstanceFactory factory = nullptr;
    LaunchOptions options;
    PagePresenter presenter;
    AppRuntime* runtime = nullptr;
    bool running = false;
    bool timeoutSet = false;
    long timeoutId = 0;
    long long timeoutDue = 0;
    std::unique_ptr<ReplayPlayer> player;  // a recording playing on the page
    long long replayOrigin = 0;             // page time of the recording's time 0
};

BrowserLoop* loop = nullptr;

void Turn();

void OnTimeout(void*) {
    loop->timeoutSet = false;
    Turn();
}

// One browser timeout for the earliest timer; none while no timer is armed.
void Reschedule() {
    long long due = 0;
    bool armed = loop->runtime->NextTimerDue(due);
    if (loop->player) {
        armed = loop->player->HasNext();
        if (armed) due = loop->replayOrigin + loop->player->NextTime();
    }
    if (loop->timeoutSet && (!armed || due != loop->timeoutDue)) {
        emscripten_clear_timeout(loop->timeoutId);
        loop->timeoutSet = false;
    }
    if (!armed || loop->timeoutSet) return;
    long long wait = due - NowTicks();
    loop->timeoutId = emscripten_set_timeout(OnTimeout, static_cast<double>(wait > 0 ? wait : 0), nullptr);
    loop->timeoutSet = true;
    loop->timeoutDue = due;
}

void ServeTimed() {
    double begin = emscripten_get_now();
    if (!loop->runtime->ServeRedraw()) return;
    js_page_settle();
    js_page_frame_drawn(emscripten_get_now() - begin);
}

void End() {
    loop->running = false;
    if (loop->timeoutSet) emscripten_clear_timeout(loop->timeoutId);
    loop->timeoutSet = false;
    loop->runtime->Finish();
    if (Io::detail::TakeStoreChanged()) js_home_write_back();
    js_page_ended();
}

// A recording's steps whose time has come; a step that does not fit ends the replay with its line.
void PlayDueSteps() {
    AppRuntime& runtime = *loop->runtime;
    ReplayPlayer& player = *loop->player;
    while (player.HasNext() && !runtime.TerminateRequested() && loop->replayOrigin + player.NextTime() <= NowTicks()) {
        int frames = runtime.GetFramesDrawn();
        player.PlayNext(runtime);
        if (runtime.GetFramesDrawn() != frames) js_page_frame_drawn(0);
    }
    if (player.Failed()) {
        std::string message = loop->options.replayName + ", line " + std::to_string(player.ErrorLine()) + ": " +
                              player.Error();
        js_page_replay_failed(message.c_str());
        runtime.RequestTerminate(E_INVALID_ARG);
    }
}

// After every call from the page: due timers, the requested frame, the next timeout, the write-back.
void Turn() {
    if (!loop || !loop->running) return;
    AppRuntime& runtime = *loop->runtime;
    if (loop->player) {
        PlayDueSteps();
    } else {
        while (!runtime.TerminateRequested() && runtime.FireDueTimer(NowTicks())) ServeTimed();
        ServeTimed();
    }
    if (Io::detail::TakeStoreChanged()) js_home_write_back();
    if (runtime.TerminateRequested()) {
        End();
        return;
    }
    Reschedule();
}

}  // namespace

result RunWindow(ApplicationInstanceFactory factory, const LaunchOptions& options) {
    if (loop) return E_INVALID_STATE;
    loop = new BrowserLoop();
    loop->factory = factory;
    loop->options = options;
    // The text face and the clips load asynchronously; HostWebBegin starts the program after them.
    js_page_prepare();
    emscripten_exit_with_live_runtime();
    return E_SUCCESS;
}

// The page's calls into the loop (app/BrowserLoop.js); C names, so the page finds them.
extern "C" {

/// foreground: whether the page is visible and focused as the program starts.
EMSCRIPTEN_KEEPALIVE void HostWebBegin(int foreground) {
    if (!loop || loop->runtime) return;
    loop->runtime = new AppRuntime(&loop->presenter);
    // Made before the start: a recording serves the program's start-up readings.
    if (loop->options.hasReplay) loop->player.reset(new ReplayPlayer(loop->options.replay));
    if (loop->options.hasTicket) loop->runtime->SetTicket(loop->options.ticket, loop->options.ticketSeed);
    js_page_started(static_cast<double>(NowTicks()));
    if (IsFailed(loop->runtime->Start(loop->factory))) {
        js_page_ended();
        return;
    }
    if (loop->player) {
        loop->player->StepDone();
        loop->replayOrigin = NowTicks() - loop->player->StartTime();
    }
    loop->runtime->SetKeepRecordings(loop->options.keepRecordings);
    if (loop->options.hasSeed) loop->runtime->Reseed(loop->options.seed);
    loop->running = true;
    // A page opened in a background tab starts in the background.
    if (!foreground) loop->runtime->SetForeground(false);
    Turn();
}

/// phase: 0 pressed, 1 moved, 2 released; form coordinates.
EMSCRIPTEN_KEEPALIVE void HostWebPointer(int phase, int x, int y) {
    if (!loop || !loop->running) return;
    AppRuntime& runtime = *loop->runtime;
    if (phase == 0) runtime.TouchPress(x, y);
    else if (phase == 1) runtime.TouchMove(x, y);
    else runtime.TouchRelease(x, y);
    Turn();
}

EMSCRIPTEN_KEEPALIVE void HostWebKey(int code, int pressed) {
    if (!loop || !loop->running) return;
    loop->runtime->Key(static_cast<Ui::KeyCode>(code), pressed != 0);
    Turn();
}

EMSCRIPTEN_KEEPALIVE void HostWebForeground(int foreground) {
    if (!loop || !loop->running) return;
    loop->runtime->SetForeground(foreground != 0);
    Turn();
}

/// Ends the program as closing the window does on the desktop (automation: the final state and the
/// closed recording are then written).
EMSCRIPTEN_KEEPALIVE void HostWebEnd() {
    if (!loop || !loop->running) return;
    loop->runtime->RequestTerminate(E_SUCCESS);
    Turn();
}

/// Keeps the recording of the run so far in "/Home/last-round.replay" (the page's save button).
EMSCRIPTEN_KEEPALIVE void HostWebKeepRecording() {
    if (loop && loop->runtime && loop->running) loop->runtime->KeepRecording(false);
}

/// The canvas changed size, scale or pixel ratio. The program's own next frame is drawn at the new
/// scale, and in full (a frame drawn out of turn would step the game); the page shows the last one
/// resampled until then.
EMSCRIPTEN_KEEPALIVE void HostWebOutputChanged(double scale) {
    Graphics::detail::SetOutputScale(scale);
    Graphics::detail::NoteOutputChanged();
}

}  // extern "C"

}  // namespace detail
}  // namespace App
}  // namespace Host

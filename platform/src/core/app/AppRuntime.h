// The running application as the event loops see it: the application object, its frame and screen,
// focus, touch state, pending redraws, drawn frames and the end request. The window loop, headless
// runs and test sessions all drive one of these. Depends on Host/App.h, Host/Ui.h, app/LaunchOptions.h.
#pragma once

#include <functional>
#include <string>

#include "Host/App.h"
#include "Host/Ui.h"
#include "app/LaunchOptions.h"
#include "app/Recorder.h"

namespace Host {
namespace App {
namespace detail {

/// Puts a finished frame on the screen (the window backend); headless runs have none.
class Presenter {
public:
    virtual ~Presenter();
    virtual void Present(const Graphics::Bitmap& screen) = 0;
};

class AppRuntime {
public:
    /// The runtime of the application now running, or null.
    static AppRuntime* Current();

    explicit AppRuntime(Presenter* presenter);
    ~AppRuntime();
    AppRuntime(const AppRuntime&) = delete;
    AppRuntime& operator=(const AppRuntime&) = delete;

    /// Creates the frame and the application, then runs OnAppInitializing. E_FAILURE when the factory
    /// gives nothing or initialisation returns false (the application is then ended).
    result Start(ApplicationInstanceFactory factory);
    Application* GetApplication() const { return app_; }
    AppFrame* GetAppFrame() const { return appFrame_; }
    Ui::Controls::Form* GetCurrentForm() const;
    Graphics::Bitmap* GetScreen() const;

    void RequestRedraw(const Ui::Control& control, bool show);
    bool IsRedrawPending() const { return redrawPending_; }
    /// Draws the pending redraw (and presents it when asked); dropped while in the background.
    /// True when a frame was drawn.
    bool ServeRedraw();
    /// Presents the screen now, unless in the background or there is no presenter.
    void Present();
    /// Fires the earliest timer due at or before now. False when none is due.
    bool FireDueTimer(long long now);
    /// Fires the earliest armed timer whenever it is due (a replay's recorded expiry). False when none is armed.
    bool FireEarliestTimer();
    bool NextTimerDue(long long& due) const;

    /// One pointer: a press starts a touch, moves and the release belong to it.
    void TouchPress(int x, int y);
    void TouchMove(int x, int y);
    void TouchRelease(int x, int y);
    bool IsTouchDown() const { return touchDown_; }
    void Key(Ui::KeyCode keyCode, bool pressed);
    /// Calls OnForeground / OnBackground when the state really changes.
    void SetForeground(bool foreground);
    bool IsForeground() const { return foreground_; }

    /// Seeds the program's random generator (the launcher's --seed), as a step of the recording.
    void Reseed(unsigned int seed);

    /// Makes this run a ticketed session (call before Start): the program's seedings during start-up
    /// get seed instead of what it asked for, the recording carries the logic version and the ticket,
    /// and it closes at the first frame of the first round's results screen, when it is kept; later
    /// rounds are not added to it.
    void SetTicket(const std::string& token, unsigned int seed);
    /// Round ends seen so far: frames that turned to the store after frames that did not.
    int GetRoundEnds() const { return roundEnds_; }

    void RequestTerminate(result exitCode);
    bool TerminateRequested() const { return terminate_; }
    int GetFramesDrawn() const { return framesDrawn_; }
    /// Called after every frame drawn for a redraw request (frame timing logs).
    void SetFrameObserver(std::function<void()> observer) { frameObserver_ = std::move(observer); }

    /// The run's recording so far (every run is recorded).
    const Recorder& GetRecorder() const { return recorder_; }
    /// Writes the recording so far to "/Home/last-round.replay", and to "/Home/best-round.replay" too
    /// when best. Only when kept recordings are asked for and no replay is playing; a ticketed
    /// session's recording only on its round's results screen (or when the run ends before it).
    void KeepRecording(bool best);
    void SetKeepRecordings(bool keep) { keepRecordings_ = keep; }
    /// The program's clock reading and seeding, through the replay and the recording.
    long long ProgramTicks(long long ticks);
    unsigned int ProgramSeed(unsigned int seed);

    /// OnAppTerminating, then deletes the frame (and its forms) and the application, and disarms
    /// every timer. Returns the exit code. Safe to call once; later calls return the same code.
    result Finish();

private:
    // Writes the recording so far as KeepRecording says, ticketed or not.
    void WriteRecording(bool best);
    void DeliverTouch(Ui::TouchStatus status, int x, int y);
    // True when input from the event loop is to be dropped: a replay is playing and this is not its step.
    bool InputLocked() const;
    void RecordStep(const std::string& words);

    Presenter* presenter_;
    Application* app_ = nullptr;
    AppFrame* appFrame_ = nullptr;
    AppRegistry registry_;
    bool started_ = false;
    bool initialized_ = false;
    bool finished_ = false;
    bool foreground_ = true;
    bool redrawPending_ = false;
    bool redrawShow_ = false;
    bool touchDown_ = false;
    Graphics::Point touchStart_;
    bool terminate_ = false;
    result exitCode_ = E_SUCCESS;
    int framesDrawn_ = 0;
    std::function<void()> frameObserver_;
    Recorder recorder_;
    bool keepRecordings_ = false;
    bool lastFrameTurnedToStore_ = false;
    bool keepFailureSaid_ = false;
    int roundEnds_ = 0;
    bool ticketed_ = false;
    bool startingUp_ = false;
    unsigned int ticketSeed_ = 0;
    bool ticketRoundKept_ = false;  // the ticketed round is closed and kept; nothing more is written
};

/// Runs an application in a window until it ends; returns the exit code.
result RunWindow(ApplicationInstanceFactory factory, const LaunchOptions& options);
/// Runs an application with no window on the virtual clock, as options say; returns the exit code.
result RunHeadless(ApplicationInstanceFactory factory, const LaunchOptions& options);

}  // namespace detail
}  // namespace App
}  // namespace Host

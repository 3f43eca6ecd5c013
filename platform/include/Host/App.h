// Host::App: the application object, its lifecycle handlers and the runner that drives them.
// Execute runs the single-threaded event loop (window, or headless); Session drives the same loop
// step by step on the virtual clock, for tests. Depends on Host/Base.h, Host/Graphics.h, Host/System.h, Host/Ui.h.
#pragma once

#include <cstdint>
#include <string>

#include "Host/Base.h"
#include "Host/Graphics.h"
#include "Host/System.h"
#include "Host/Ui.h"

namespace Host {
namespace Ui {
namespace Controls {
class Frame;
}
}  // namespace Ui

namespace App {

/// The application's persistent key store handed to the lifecycle handlers (unused by programs here).
class AppRegistry : public Object {
public:
    AppRegistry();
    ~AppRegistry() override;
};

/// The application's top-level window: holds the frame control that forms are added to.
class AppFrame : public Object {
public:
    AppFrame();
    /// Deletes the frame, which terminates and deletes its forms.
    ~AppFrame() override;
    Ui::Controls::Frame* GetFrame() const;

private:
    Ui::Controls::Frame* frame_;
};

class Application;
typedef Application* (*ApplicationInstanceFactory)();

/// Base of the program's application class. The runner calls the handlers on the event thread.
class Application : public Object {
public:
    Application();
    ~Application() override;

    virtual String GetAppName() const;
    virtual String GetAppId() const;
    virtual String GetAppSecret() const;
    virtual bool OnAppInitializing(AppRegistry& appRegistry) = 0;
    virtual bool OnAppTerminating(AppRegistry& appRegistry, bool urgentTermination = false) = 0;
    virtual void OnForeground();
    virtual void OnBackground();
    virtual void OnLowMemory();
    virtual void OnBatteryLevelChanged(System::BatteryLevel batteryLevel);

    /// The running application, or null.
    static Application* GetInstance();
    /// The running application's frame; null before Execute has created it.
    AppFrame* GetAppFrame() const;
    /// Asks the loop to end the application after the current event; Execute then returns exitCode.
    result Terminate(result exitCode = E_SUCCESS);

    /// Creates the application through factory, runs its lifecycle and the event loop, and returns
    /// when the application has ended: 0 on a normal end (or the code given to Terminate), non-zero
    /// when it could not start. pArguments (Strings) stays owned by the caller. attribute is reserved
    /// (programs pass 1). Headless when the launcher asked for it; otherwise in a window.
    static result Execute(ApplicationInstanceFactory factory, const Base::Collection::ArrayList* pArguments,
                          int attribute);
};

/// Runs an application in-process on the virtual clock, one step at a time: the machinery of
/// headless runs, for tests. One session (or Execute) at a time per process.
class Session {
public:
    Session();
    /// Ends the application when it is still running.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    /// Switches the virtual clock on at startTicks, creates the application through factory and runs
    /// its initialisation. E_INVALID_STATE when a session or Execute is already running; E_FAILURE
    /// when the application refused to start (it is then ended).
    result Start(ApplicationInstanceFactory factory, const Base::Collection::ArrayList* pArguments = nullptr,
                 long long startTicks = 0);
    bool IsRunning() const;

    /// Moves virtual time forward by milliseconds, firing each timer at its due time and drawing each
    /// requested redraw right after the timer that asked for it. Stops early when the application
    /// asks to terminate or the frame limit is reached.
    void Advance(long long milliseconds);
    /// Advances until frameCount frames have been drawn in all, or maxMilliseconds have passed, or
    /// nothing is left to happen. True when the count was reached.
    bool AdvanceToFrame(int frameCount, long long maxMilliseconds = 600000);
    /// Stops Advance once this many frames have been drawn in all (negative: no limit).
    void SetFrameLimit(int frames);

    /// Input at the current virtual time, delivered to the current form; a pending redraw follows.
    /// A move or release with no touch down, and a press while one is down, are ignored.
    void Press(int x, int y);
    void Move(int x, int y);
    void Release(int x, int y);
    void Key(Ui::KeyCode keyCode);
    /// The application's focus: OnBackground / OnForeground, each only on a real change.
    void Background();
    void Foreground();

    long long GetTime() const;
    /// Frames drawn by the loop (redraw requests served) since Start.
    int GetFrameCount() const;
    /// True when a timer is armed or a redraw is pending.
    bool HasPendingWork() const;
    bool TerminateRequested() const;
    /// The screen's back buffer: the last frame drawn. Null when not running.
    const Graphics::Bitmap* GetScreen() const;
    /// Pixel (x, y) of the last frame as 0xAARRGGBB; 0 when not running or outside.
    uint32_t GetPixel(int x, int y) const;
    result SaveScreenshot(const std::string& filePath) const;
    Application* GetApplication() const;

    /// OnAppTerminating, then the frame and its forms are deleted, then the application; every timer
    /// is disarmed and the virtual clock switched off. Returns the exit code (0, or Terminate's).
    result End();
};

}  // namespace App
}  // namespace Host

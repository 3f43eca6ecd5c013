// Host::App: the application object, its lifecycle handlers and the runner that drives them.
// Execute runs the single-threaded event loop (window, or headless). Depends on Host/Base.h, Host/System.h.
#pragma once

#include "Host/Base.h"
#include "Host/System.h"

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
    AppFrame* GetAppFrame() const;
    /// Asks the loop to end the application after the current event.
    result Terminate();

    /// Creates the application through factory, runs its lifecycle and the event loop, and returns
    /// when the application has ended: 0 on a normal end, non-zero when it could not start.
    /// pArguments (Strings) stays owned by the caller. attribute is reserved (programs pass 1).
    static result Execute(ApplicationInstanceFactory factory, const Base::Collection::ArrayList* pArguments,
                          int attribute);
};

}  // namespace App
}  // namespace Host

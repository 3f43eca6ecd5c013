// Swishmo2: the application object. Its lifecycle handlers create and attach the one form, pause the
// game in the background and restart its frame timer in the foreground. Depends on Host/App.h, Host/System.h.
#pragma once

#include "Host/App.h"
#include "Host/System.h"

class Swishmo2 : public Host::App::Application, public Host::System::IScreenEventListener {
public:
    Swishmo2();
    ~Swishmo2() override;

    /// A new application object; the platform owns it.
    static Host::App::Application* CreateInstance();

    /// Creates Form1, attaches it to the application frame, makes it current, draws and shows it.
    bool OnAppInitializing(Host::App::AppRegistry& appRegistry) override;
    /// Saves nothing: the database is written when a value changes.
    bool OnAppTerminating(Host::App::AppRegistry& appRegistry, bool urgentTermination = false) override;
    /// Restarts the frame timer at 100 ms and re-applies silent mode.
    void OnForeground() override;
    /// Pauses the round clock, cancels the frame timer and pauses the playing sounds.
    void OnBackground() override;
    void OnLowMemory() override;
    void OnBatteryLevelChanged(Host::System::BatteryLevel batteryLevel) override;

    void OnScreenOn() override;
    void OnScreenOff() override;
};

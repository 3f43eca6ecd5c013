// Host::System: the millisecond tick count, the system settings the program reads, and screen events.
// Backend: a monotonic clock, or the virtual clock of headless runs and tests. Depends on Host/Base.h.
#pragma once

#include "Host/Base.h"

namespace Host {
namespace System {

class SystemTime {
public:
    /// Milliseconds from a fixed start; never goes backwards. Reads the virtual clock when one is set.
    static result GetTicks(long long& ticks);
};

class SettingInfo {
public:
    /// "SilentMode": true when the launcher's --silent was given or SWISHMO_SILENT_MODE is 1/true/yes/on.
    /// Unknown keys give E_OBJ_NOT_FOUND and leave value unchanged.
    static result GetValue(const String& key, bool& value);
};

enum BatteryLevel {
    BATTERY_FULL,
    BATTERY_HIGH,
    BATTERY_LOW,
    BATTERY_CRITICAL,
    BATTERY_EMPTY,
};

class IScreenEventListener {
public:
    virtual ~IScreenEventListener();
    virtual void OnScreenOn() = 0;
    virtual void OnScreenOff() = 0;
};

/// The virtual clock used by headless runs and tests. While it is on, GetTicks reads it.
class VirtualClock {
public:
    /// Switches to the virtual clock, starting at startTicks.
    static void Enable(long long startTicks = 0);
    /// Back to the monotonic clock.
    static void Disable();
    static bool IsEnabled();
    /// Moves the virtual clock forward (negative steps are ignored).
    static void Advance(long long milliseconds);
    static void Set(long long ticks);
};

}  // namespace System
}  // namespace Host

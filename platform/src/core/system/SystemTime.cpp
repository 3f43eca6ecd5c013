// Host::System::SystemTime and the virtual clock: a monotonic millisecond count, or a count that
// headless runs and tests set and advance themselves.

#include "Host/System.h"

#include <chrono>

namespace Host {
namespace System {

namespace {
bool virtualOn = false;
long long virtualTicks = 0;

long long MonotonicMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

result SystemTime::GetTicks(long long& ticks) {
    ticks = virtualOn ? virtualTicks : MonotonicMilliseconds();
    return E_SUCCESS;
}

void VirtualClock::Enable(long long startTicks) {
    virtualOn = true;
    virtualTicks = startTicks;
}

void VirtualClock::Disable() { virtualOn = false; }

bool VirtualClock::IsEnabled() { return virtualOn; }

void VirtualClock::Advance(long long milliseconds) {
    if (milliseconds > 0) virtualTicks += milliseconds;
}

void VirtualClock::Set(long long ticks) { virtualTicks = ticks; }

IScreenEventListener::~IScreenEventListener() = default;

}  // namespace System
}  // namespace Host

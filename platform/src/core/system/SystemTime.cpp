// Host::System::SystemTime and the virtual clock: a monotonic millisecond count, or a count that
// headless runs and tests set and advance themselves. The program's readings pass the tick filter.

#include "Host/System.h"
#include "system/ProgramClock.h"

#include <chrono>

namespace Host {
namespace System {

namespace {
bool virtualOn = false;
long long virtualTicks = 0;
detail::TickFilter tickFilter = nullptr;

long long MonotonicMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

namespace detail {
long long PlatformTicks() { return virtualOn ? virtualTicks : MonotonicMilliseconds(); }
void SetTickFilter(TickFilter filter) { tickFilter = filter; }
}  // namespace detail

result SystemTime::GetTicks(long long& ticks) {
    long long now = detail::PlatformTicks();
    ticks = tickFilter ? tickFilter(now) : now;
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

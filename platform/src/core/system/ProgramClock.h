// Two readings of one clock: the platform's own (timers, waits, event times) and the program's
// (SystemTime::GetTicks). A filter sees each of the program's readings, so a recording can note it
// and a replay can give the recorded reading instead. Depends on nothing.
#pragma once

namespace Host {
namespace System {
namespace detail {

/// The platform's reading: the virtual clock when it is on, else the monotonic milliseconds. Never
/// seen by the filter.
long long PlatformTicks();

/// Called with each reading the program asks for; returns the reading to give it. Null: as read.
typedef long long (*TickFilter)(long long ticks);
void SetTickFilter(TickFilter filter);

}  // namespace detail
}  // namespace System
}  // namespace Host

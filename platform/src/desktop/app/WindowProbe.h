// A seam for tests of the real window loop: a function the loop calls once per pass, after the pass's
// events, timers and frame, so a test can act and look in between on real time (the application and
// the virtual pointer). Unset in normal runs. Depends on app/AppRuntime.h and app/VirtualPointer.h.
#pragma once

#include <functional>

#include "app/AppRuntime.h"
#include "app/VirtualPointer.h"

namespace Host {
namespace App {
namespace detail {

using WindowProbe = std::function<void(AppRuntime& runtime, const VirtualPointer& pointer)>;

/// Sets (or with an empty function clears) the probe of the next window loops.
void SetWindowProbe(WindowProbe probe);
/// Calls the probe, when one is set.
void RunWindowProbe(AppRuntime& runtime, const VirtualPointer& pointer);

}  // namespace detail
}  // namespace App
}  // namespace Host

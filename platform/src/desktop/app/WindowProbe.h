// A seam for tests of the real window loop: a function the loop calls once per pass, after the pass's
// events, timers and frame, so a test can act and look in between on real time. Unset in normal runs.
// Depends on app/AppRuntime.h.
#pragma once

#include <functional>

#include "app/AppRuntime.h"

namespace Host {
namespace App {
namespace detail {

using WindowProbe = std::function<void(AppRuntime& runtime)>;

/// Sets (or with an empty function clears) the probe of the next window loops.
void SetWindowProbe(WindowProbe probe);
/// Calls the probe, when one is set.
void RunWindowProbe(AppRuntime& runtime);

}  // namespace detail
}  // namespace App
}  // namespace Host

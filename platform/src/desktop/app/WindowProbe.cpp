// The window loop's test probe: one function, kept here until cleared.

#include "app/WindowProbe.h"

namespace Host {
namespace App {
namespace detail {

namespace {
WindowProbe probe;
}

void SetWindowProbe(WindowProbe newProbe) { probe = std::move(newProbe); }

void RunWindowProbe(AppRuntime& runtime, const VirtualPointer& pointer) {
    if (probe) probe(runtime, pointer);
}

}  // namespace detail
}  // namespace App
}  // namespace Host

// The window loop's test probe: one function, kept here until cleared.

#include "app/WindowProbe.h"

namespace Host {
namespace App {
namespace detail {

namespace {
WindowProbe probe;
}

void SetWindowProbe(WindowProbe newProbe) { probe = std::move(newProbe); }

void RunWindowProbe(AppRuntime& runtime) {
    if (probe) probe(runtime);
}

}  // namespace detail
}  // namespace App
}  // namespace Host

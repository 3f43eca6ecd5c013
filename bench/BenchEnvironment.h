// What the benchmarks that run the game share: libhost pointed at the generated resources beside the
// benchmark program and at a scratch data folder, SDL's silent audio, and the virtual clock.
// Depends on Host/System.h and POSIX (readlink, mkdtemp, setenv).
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "Host/System.h"

/// Points libhost at the generated resources and a scratch data folder, unless the caller already
/// did; once per process.
inline void PrepareEnvironment() {
    static bool done = false;
    if (done) return;
    done = true;
    if (!std::getenv("SWISHMO_RES_DIR")) {
        char exe[4096];
        ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        std::string dir = n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string("./x");
        dir = dir.substr(0, dir.rfind('/'));
        setenv("SWISHMO_RES_DIR", (dir + "/../Res").c_str(), 1);
    }
    char home[] = "/tmp/swishmo-bench-XXXXXX";
    if (mkdtemp(home)) setenv("SWISHMO_HOME_DIR", home, 1);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    Host::System::VirtualClock::Enable(1000);
}

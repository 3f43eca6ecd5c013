// What the benchmarks that run the game share: libhost pointed at the generated resources beside the
// benchmark program and at a scratch data folder, SDL's silent audio and the virtual clock; a ball put
// in flight; the check that the pictures loaded. Depends on Host/System.h, the game, gfxlib, Google
// Benchmark and POSIX (readlink, mkdtemp, setenv).
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>

#include "Host/System.h"
#include "game/SwishmoGame.h"
#include "gfxlib.h"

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

/// Ball i of a row of balls thrown to the left, as the round update moves them.
inline void AddBallInFlight(SwishmoGame& game, int i) {
    BOB* ball = new BOB();
    Create_BOB(ball, 200 + 50 * i, 120 + 20 * (i % 5), game.m_pBmpBall ? game.m_pBmpBall->GetWidth() : 32,
               game.m_pBmpBall ? game.m_pBmpBall->GetHeight() : 32, 1, 49, 0, 0, 8);
    Load_Frame_BOB(ball, game.m_pBmpBall, 0);
    ball->vel_x = -2.0f - static_cast<float>(i % 3);
    ball->vel_y = -8.0f;
    ball->user_floats[0] = 10.0f;
    ball->user_ints[4] = 50;
    ball->user_ints[5] = game.m_nShotCount++;
    game.m_ballList.Add(ball);
}

/// True when the game's pictures loaded; otherwise the benchmark is skipped with the reason.
inline bool PicturesLoaded(benchmark::State& state, const SwishmoGame& game) {
    if (game.m_pBmpBall && game.m_pBmpBg) return true;
    state.SkipWithError("the generated pictures are missing (SWISHMO_RES_DIR)");
    return false;
}

// Frame cost of each screen: one whole Game_Main on an off-screen canvas, beside the full-frame memcpy
// baseline. Play runs with 10 balls in flight and the aim preview on; results reads the database.
// Goals: play and settings within 3x the baseline, results within 5x. Two more play variants (no
// preview; an empty field) show where the play frame's time goes.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "Host/Graphics.h"
#include "Host/System.h"
#include "baseline.h"
#include "game/SwishmoGame.h"
#include "gfxlib.h"
#include "store/ScoreDbManager.h"

namespace {

// Points libhost at the generated resources and a scratch data folder, unless the caller already did.
void PrepareEnvironment() {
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

// A game on its own off-screen canvas, initialised and in a fresh round.
struct Scene {
    Host::Graphics::Canvas canvas;
    SwishmoGame game;
    Scene() {
        PrepareEnvironment();
        canvas.Construct();
        pDestCanvas = &canvas;
        game.Game_Init();
    }
    ~Scene() { pDestCanvas = nullptr; }
};

void AddBallInFlight(SwishmoGame& game, int i) {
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

bool PicturesLoaded(benchmark::State& state, const SwishmoGame& game) {
    if (game.m_pBmpBall && game.m_pBmpBg) return true;
    state.SkipWithError("the generated pictures are missing (SWISHMO_RES_DIR)");
    return false;
}

// A running round with `balls` balls kept in flight, aiming (the arc preview) when asked.
void PlayFrames(benchmark::State& state, int balls, bool aiming) {
    Scene scene;
    SwishmoGame& game = scene.game;
    if (!PicturesLoaded(state, game)) return;
    if (aiming) {
        game.TouchPressed(static_cast<int>(game.m_bobBallStart.x) - 40, static_cast<int>(game.m_bobBallStart.y) - 40);
    }
    long long now = 0;
    Host::System::SystemTime::GetTicks(now);
    game.m_llLastTicks = now;
    game.m_bClockRunning = true;
    for (auto _ : state) {
        if (game.m_ballList.GetCount() < balls) {
            state.PauseTiming();
            while (game.m_ballList.GetCount() < balls) AddBallInFlight(game, game.m_ballList.GetCount());
            state.ResumeTiming();
        }
        game.m_llElapsed = 0;  // keep the round running
        Host::System::VirtualClock::Advance(34);
        game.Game_Main();
    }
    state.SetLabel(aiming ? "goal: within 3x" : "breakdown");
}

void BM_PlayFrame10BallsWithPreview(benchmark::State& state) { PlayFrames(state, 10, true); }
void BM_PlayFrame10BallsNoPreview(benchmark::State& state) { PlayFrames(state, 10, false); }
void BM_PlayFrameEmptyField(benchmark::State& state) { PlayFrames(state, 0, false); }

void BM_ResultsFrame(benchmark::State& state) {
    Scene scene;
    if (!PicturesLoaded(state, scene.game)) return;
    ScoreDbManager::UpdateHighestScore(1250);
    scene.game.m_nGameState = 2;
    for (auto _ : state) {
        Host::System::VirtualClock::Advance(34);
        scene.game.Game_Main();
    }
    state.SetLabel("goal: within 5x");
}

void BM_SettingsFrame(benchmark::State& state) {
    Scene scene;
    if (!PicturesLoaded(state, scene.game)) return;
    scene.game.m_nGameState = 3;
    for (auto _ : state) scene.game.Game_Main();
    state.SetLabel("goal: within 3x");
}

}  // namespace

SWISHMO_BENCH_BASELINE();
BENCHMARK(BM_PlayFrame10BallsWithPreview);
BENCHMARK(BM_PlayFrame10BallsNoPreview);
BENCHMARK(BM_PlayFrameEmptyField);
BENCHMARK(BM_ResultsFrame);
BENCHMARK(BM_SettingsFrame);

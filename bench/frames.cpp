// Frame cost of each screen: one whole Game_Main on an off-screen canvas, beside the full-frame memcpy
// baseline. Play runs with 10 balls in flight and the aim preview on; results reads the database.
// Goals: play and settings within 3x the baseline, results within 5x. Two more play variants (no
// preview; an empty field) show where the play frame's time goes. The play frame again at output
// scale 2 (a 1600x960 back buffer, pictures at density 2) beside a 1600x960 frame copy: goal 3x.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include <memory>

#include "Host/Graphics.h"
#include "Host/System.h"
#include "BenchEnvironment.h"
#include "baseline.h"
#include "graphics/FrontEnd.h"
#include "graphics/GraphicsInternal.h"
#include "graphics/OutputScale.h"
#include "game/SwishmoGame.h"
#include "gfxlib.h"
#include "store/ScoreDbManager.h"

namespace {

// A game drawing into its own 800x480 back buffer at an output scale (its pictures decoded at the
// density for it), initialised and in a fresh round.
struct Scene {
    Host::Graphics::Bitmap screen;
    std::unique_ptr<Host::Graphics::Canvas> canvas;
    SwishmoGame game;
    explicit Scene(double scale = 1.0) {
        PrepareEnvironment();
        Host::Graphics::detail::SetOutputScale(scale);
        screen.Construct(800, 480, Host::Graphics::BITMAP_PIXEL_FORMAT_ARGB8888);
        Host::Graphics::detail::FitBackBuffer(screen, scale);
        canvas.reset(Host::Graphics::detail::NewCanvasOnBitmap(screen));
        canvas->Clear();
        pDestCanvas = canvas.get();
        game.Game_Init();
    }
    ~Scene() {
        pDestCanvas = nullptr;
        Host::Graphics::detail::SetOutputScale(1.0);
    }
};

// A running round with `balls` balls kept in flight, aiming (the arc preview) when asked.
void PlayFrames(benchmark::State& state, int balls, bool aiming, double scale = 1.0) {
    Scene scene(scale);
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

// Compared with BM_Baseline_FullFrameMemcpyAtScale of the same scale (state.range(0)).
void BM_PlayFrame10BallsWithPreviewAtScale(benchmark::State& state) {
    PlayFrames(state, 10, true, static_cast<double>(state.range(0)));
}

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
SWISHMO_BENCH_BASELINE_AT_SCALE(2);
BENCHMARK(BM_PlayFrame10BallsWithPreviewAtScale)->Arg(2);
BENCHMARK(BM_ResultsFrame);
BENCHMARK(BM_SettingsFrame);

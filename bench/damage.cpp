// Frame cost with and without damage tracking, beside the full-frame memcpy baseline of the same scale.
// Each frame is drawn as the form draws it: a fresh canvas on the screen's back buffer, recorded (when
// tracking), cleared, one Game_Main, the canvas deleted (which repaints what changed). Screens: play
// with ten balls in flight and the aim preview, waiting for a throw with the clock running, results,
// settings; each at output scales 1 and 2. Goals (tracked, scale 1): play within 1x, waiting within
// 0.3x, results within 1.5x.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

#include "Host/Graphics.h"
#include "Host/System.h"
#include "BenchEnvironment.h"
#include "baseline.h"
#include "game/SwishmoGame.h"
#include "gfxlib.h"
#include "graphics/FrontEnd.h"
#include "graphics/FrameRecorder.h"
#include "graphics/GraphicsInternal.h"
#include "graphics/OutputScale.h"
#include "store/ScoreDbManager.h"

namespace {

// The game drawing into a screen back buffer at an output scale, a frame at a time as the form does.
struct FormScene {
    Host::Graphics::Bitmap screen;
    SwishmoGame game;
    FormScene(double scale, bool tracking) {
        PrepareEnvironment();
        Host::Graphics::detail::SetDamageTracking(tracking);
        Host::Graphics::detail::SetOutputScale(scale);
        screen.Construct(800, 480, Host::Graphics::BITMAP_PIXEL_FORMAT_ARGB8888);
        Host::Graphics::detail::FitBackBuffer(screen, scale);
        std::unique_ptr<Host::Graphics::Canvas> canvas(Host::Graphics::detail::NewCanvasOnBitmap(screen));
        pDestCanvas = canvas.get();
        game.Game_Init();
        pDestCanvas = nullptr;
    }
    ~FormScene() {
        Host::Graphics::detail::SetOutputScale(1.0);
        Host::Graphics::detail::SetDamageTracking(true);
    }
    void Frame() {
        Host::Graphics::Canvas* canvas = Host::Graphics::detail::NewCanvasOnBitmap(screen);
        Host::Graphics::detail::RecordFrame(*canvas);
        canvas->Clear();
        pDestCanvas = canvas;
        game.Game_Main();
        pDestCanvas = nullptr;
        delete canvas;
    }
};

double ScaleOf(const benchmark::State& state) { return static_cast<double>(state.range(0)); }

void StartClock(SwishmoGame& game) {
    long long now = 0;
    Host::System::SystemTime::GetTicks(now);
    game.m_llLastTicks = now;
    game.m_bClockRunning = true;
}

// Ten balls kept in flight and the aim preview on, the clock running.
void Play(benchmark::State& state, bool tracking) {
    FormScene scene(ScaleOf(state), tracking);
    SwishmoGame& game = scene.game;
    if (!PicturesLoaded(state, game)) return;
    game.TouchPressed(static_cast<int>(game.m_bobBallStart.x) - 40, static_cast<int>(game.m_bobBallStart.y) - 40);
    StartClock(game);
    for (auto _ : state) {
        if (game.m_ballList.GetCount() < 10) {
            state.PauseTiming();
            while (game.m_ballList.GetCount() < 10) AddBallInFlight(game, game.m_ballList.GetCount());
            state.ResumeTiming();
        }
        game.m_llElapsed = 0;
        Host::System::VirtualClock::Advance(34);
        scene.Frame();
    }
}

// No ball in flight, nobody aiming: only the clock changes.
void Waiting(benchmark::State& state, bool tracking) {
    FormScene scene(ScaleOf(state), tracking);
    SwishmoGame& game = scene.game;
    if (!PicturesLoaded(state, game)) return;
    StartClock(game);
    for (auto _ : state) {
        if (game.m_llElapsed > 80000) game.m_llElapsed = 0;
        Host::System::VirtualClock::Advance(34);
        scene.Frame();
    }
}

void Results(benchmark::State& state, bool tracking) {
    FormScene scene(ScaleOf(state), tracking);
    if (!PicturesLoaded(state, scene.game)) return;
    ScoreDbManager::UpdateHighestScore(1250);
    scene.game.m_nGameState = 2;
    for (auto _ : state) {
        Host::System::VirtualClock::Advance(34);
        scene.Frame();
    }
}

void Settings(benchmark::State& state, bool tracking) {
    FormScene scene(ScaleOf(state), tracking);
    if (!PicturesLoaded(state, scene.game)) return;
    scene.game.m_nGameState = 3;
    for (auto _ : state) scene.Frame();
}

void BM_PlayFrameFullRedrawAtScale(benchmark::State& state) { Play(state, false); }
void BM_PlayFrameDamageTrackedAtScale(benchmark::State& state) { Play(state, true); }
void BM_WaitingFrameFullRedrawAtScale(benchmark::State& state) { Waiting(state, false); }
void BM_WaitingFrameDamageTrackedAtScale(benchmark::State& state) { Waiting(state, true); }
void BM_ResultsFrameFullRedrawAtScale(benchmark::State& state) { Results(state, false); }
void BM_ResultsFrameDamageTrackedAtScale(benchmark::State& state) { Results(state, true); }
void BM_SettingsFrameFullRedrawAtScale(benchmark::State& state) { Settings(state, false); }
void BM_SettingsFrameDamageTrackedAtScale(benchmark::State& state) { Settings(state, true); }

}  // namespace

SWISHMO_BENCH_BASELINE();
SWISHMO_BENCH_BASELINE_AT_SCALE(1);
SWISHMO_BENCH_BASELINE_AT_SCALE(2);
BENCHMARK(BM_PlayFrameFullRedrawAtScale)->Arg(1)->Arg(2);
BENCHMARK(BM_PlayFrameDamageTrackedAtScale)->Arg(1)->Arg(2);
BENCHMARK(BM_WaitingFrameFullRedrawAtScale)->Arg(1)->Arg(2);
BENCHMARK(BM_WaitingFrameDamageTrackedAtScale)->Arg(1)->Arg(2);
BENCHMARK(BM_ResultsFrameFullRedrawAtScale)->Arg(1)->Arg(2);
BENCHMARK(BM_ResultsFrameDamageTrackedAtScale)->Arg(1)->Arg(2);
BENCHMARK(BM_SettingsFrameFullRedrawAtScale)->Arg(1)->Arg(2);
BENCHMARK(BM_SettingsFrameDamageTrackedAtScale)->Arg(1)->Arg(2);

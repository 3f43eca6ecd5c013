// Canvas drawing costs beside the full-frame memcpy baseline: the opaque full-screen background, a
// 32x32 translucent sprite, a background shrunk to a 376x188 preview (drawn again every frame, so
// from the scaled cache; and, for comparison, scaled afresh each time) and a short outlined text. Pictures are made with the canvas, saved as PNG
// and decoded the way the program loads its resources.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

#include "Host/Graphics.h"
#include "Host/Media.h"
#include "baseline.h"
#include "io/VirtualPath.h"

using namespace Host;
using namespace Host::Graphics;

namespace {

// Pictures live in a data folder of the benchmark's own, never the user's.
void UsePrivateHome() {
    static bool done = false;
    if (done) return;
    done = true;
    std::string home = "/tmp/swishmo-bench-canvas-" + std::to_string(getpid());
    setenv("SWISHMO_HOME_DIR", home.c_str(), 1);
}

std::unique_ptr<Bitmap> SaveAndDecode(const Canvas& canvas, const wchar_t* name) {
    UsePrivateHome();
    String path(L"/Home/");
    path.Append(name);
    std::string real;
    if (IsFailed(Io::detail::MapVirtualPath(path, real)) || IsFailed(canvas.SaveAsPng(real))) return nullptr;
    Media::Image image;
    image.Construct();
    std::unique_ptr<Bitmap> bitmap(image.DecodeN(path, BITMAP_PIXEL_FORMAT_ARGB8888));
    unlink(real.c_str());
    rmdir(Io::detail::HomeFolder().c_str());  // only once it is empty
    return bitmap;
}

// An opaque 800x480 picture with some structure, like a background.
std::unique_ptr<Bitmap> MakeBackground() {
    Canvas canvas;
    canvas.Construct();
    canvas.Clear(Color(40, 90, 160));
    canvas.SetLineWidth(6);
    for (int i = 0; i < 40; i++) {
        canvas.SetForegroundColor(Color(static_cast<uint8_t>(i * 6), 200, static_cast<uint8_t>(255 - i * 6)));
        canvas.DrawLine(Point(i * 20, 0), Point(800 - i * 20, 480));
    }
    return SaveAndDecode(canvas, L"bench-background.png");
}

// A 32x32 picture with transparent corners and a translucent edge, like a ball.
std::unique_ptr<Bitmap> MakeSprite() {
    Canvas canvas;
    canvas.Construct(Rectangle(0, 0, 32, 32));
    canvas.Clear(Color(0, 0, 0, 0));
    canvas.SetForegroundColor(Color(230, 120, 30, 200));
    canvas.SetLineWidth(20);
    canvas.DrawLine(Point(6, 16), Point(26, 16));
    return SaveAndDecode(canvas, L"bench-sprite.png");
}

struct Scene {
    Scene() : background(MakeBackground()), sprite(MakeSprite()) { canvas.Construct(); }
    Canvas canvas;
    std::unique_ptr<Bitmap> background;
    std::unique_ptr<Bitmap> sprite;
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

void Check(benchmark::State& state, result r) {
    if (IsFailed(r)) state.SkipWithError("draw failed");
}

void BM_DrawBackground(benchmark::State& state) {
    Scene& s = TheScene();
    if (!s.background) return state.SkipWithError("no background picture");
    for (auto _ : state) Check(state, s.canvas.DrawBitmap(Point(0, 0), *s.background));
}

void BM_DrawAlphaSprite32(benchmark::State& state) {
    Scene& s = TheScene();
    if (!s.sprite) return state.SkipWithError("no sprite picture");
    for (auto _ : state) Check(state, s.canvas.DrawBitmap(Point(301, 207), *s.sprite));
}

void BM_DrawScaledBackground376x188(benchmark::State& state) {
    Scene& s = TheScene();
    if (!s.background) return state.SkipWithError("no background picture");
    for (auto _ : state) Check(state, s.canvas.DrawBitmap(Rectangle(16, 8, 376, 188), *s.background));
}

// What the scaled cache saves: five sizes in turn, one more than a bitmap keeps, so every draw scales.
void BM_DrawScaledBackgroundUncached(benchmark::State& state) {
    Scene& s = TheScene();
    if (!s.background) return state.SkipWithError("no background picture");
    int turn = 0;
    for (auto _ : state) {
        Check(state, s.canvas.DrawBitmap(Rectangle(16, 8, 376 + turn, 188), *s.background));
        turn = (turn + 1) % 5;
    }
}

void BM_DrawText(benchmark::State& state) {
    Scene& s = TheScene();
    Font font;
    font.Construct(FONT_STYLE_PLAIN | FONT_STYLE_BOLD, 24);
    s.canvas.SetFont(font);
    s.canvas.SetForegroundColor(Color::COLOR_WHITE);
    String text(L"90.00");
    for (auto _ : state) Check(state, s.canvas.DrawText(Point(538, 22), text));
}

}  // namespace

SWISHMO_BENCH_BASELINE();
BENCHMARK(BM_DrawBackground);
BENCHMARK(BM_DrawAlphaSprite32);
BENCHMARK(BM_DrawScaledBackground376x188);
BENCHMARK(BM_DrawScaledBackgroundUncached);
BENCHMARK(BM_DrawText);

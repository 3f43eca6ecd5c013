// What the desktop overlay adds to presenting a frame, beside the full-frame memcpy baseline: the
// pointer's ring (a copy of the frame and the ring over it), at output scale 1 and 2, and one redraw
// of the pause screen (after an expose or a resize). Goal: the ring within 3x the baseline at scale 1
// (the copy alone is 1x).

#include <benchmark/benchmark.h>

#include <cairo.h>

#include "app/Overlay.h"
#include "app/VirtualPointer.h"
#include "baseline.h"

namespace {

using Host::App::detail::Overlay;
using Host::App::detail::TouchTarget;
using Host::App::detail::VirtualPointer;

struct NoTouches : TouchTarget {
    void TouchPress(int, int) override {}
    void TouchMove(int, int) override {}
    void TouchRelease(int, int) override {}
    bool IsTouchDown() const override { return false; }
};

// A frame with something on it (a gradient), as the game's back buffer would be.
cairo_surface_t* Frame(int scale) {
    cairo_surface_t* frame = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 800 * scale, 480 * scale);
    cairo_surface_set_device_scale(frame, scale, scale);
    cairo_t* cr = cairo_create(frame);
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, 800, 480);
    cairo_pattern_add_color_stop_rgb(gradient, 0, 0.1, 0.2, 0.5);
    cairo_pattern_add_color_stop_rgb(gradient, 1, 0.9, 0.6, 0.3);
    cairo_set_source(cr, gradient);
    cairo_paint(cr);
    cairo_pattern_destroy(gradient);
    cairo_destroy(cr);
    return frame;
}

void BM_Overlay_Ring(benchmark::State& state) {
    NoTouches touches;
    VirtualPointer pointer(touches);
    pointer.MoveTo(300, 200);
    pointer.SetInUse(true);
    Overlay overlay;
    overlay.Follow(&pointer);
    cairo_surface_t* frame = Frame(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        cairo_surface_mark_dirty(frame);  // as after the game's drawing
        benchmark::DoNotOptimize(cairo_image_surface_get_data(overlay.Compose(frame)));
    }
    cairo_surface_destroy(frame);
}

void BM_Overlay_PauseRedraw(benchmark::State& state) {
    Overlay overlay;
    cairo_surface_t* frame = Frame(1);
    overlay.SetPaused(true, frame);
    for (auto _ : state) benchmark::DoNotOptimize(cairo_image_surface_get_data(overlay.Compose(frame)));
    cairo_surface_destroy(frame);
}

}  // namespace

SWISHMO_BENCH_BASELINE();
BENCHMARK(BM_Overlay_Ring)->Arg(1)->Arg(2);
BENCHMARK(BM_Overlay_PauseRedraw);

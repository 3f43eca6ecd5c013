// The screen's next frame after a change of the output. A backend may resample the shown pixels when its
// output changes (the page resizes its canvas while the field is covered and no frame is drawn): that
// frame must then be drawn in full, even when the scale has come back to the one the screen was fitted
// at. With no change, only what moved is repainted.

#include <gtest/gtest.h>

#include <cairo.h>

#include <functional>
#include <memory>

#include "Host/Graphics.h"
#include "PixelSupport.h"
#include "graphics/FrameRecorder.h"
#include "graphics/FrontEnd.h"
#include "graphics/GraphicsInternal.h"
#include "graphics/OutputScale.h"

using namespace Host;
using namespace Host::Graphics;

namespace {

constexpr double kScale = 2.0;

// One frame of a 100x80 screen as the form draws it: fitted to the output, recorded, a wall and a ball.
void DrawFrame(Bitmap& screen, const Bitmap& ball, int ballX) {
    detail::FitToOutputScale(screen);
    std::unique_ptr<Canvas> canvas(detail::NewCanvasOnBitmap(screen));
    detail::RecordFrame(*canvas);
    canvas->Clear(Color(20, 40, 90));
    canvas->DrawBitmap(Point(ballX, 30), ball);
}

// What the backend does to the shown picture when it resamples it: every pixel changes, and the front
// end is not told.
void Smudge(Bitmap& screen) {
    cairo_surface_t* s = detail::SurfaceOf(screen);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(s);
}

int DifferingPixels(const Bitmap& a, const Bitmap& b) {
    cairo_surface_t* sa = detail::SurfaceOf(a);
    cairo_surface_t* sb = detail::SurfaceOf(b);
    cairo_surface_flush(sa);
    cairo_surface_flush(sb);
    const int width = cairo_image_surface_get_width(sa), height = cairo_image_surface_get_height(sa);
    if (width != cairo_image_surface_get_width(sb) || height != cairo_image_surface_get_height(sb)) return -1;
    int differing = 0;
    for (int y = 0; y < height; y++) {
        auto* ra = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(sa) + y * cairo_image_surface_get_stride(sa));
        auto* rb = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(sb) + y * cairo_image_surface_get_stride(sb));
        for (int x = 0; x < width; x++) differing += ra[x] != rb[x];
    }
    return differing;
}

struct OutputChange {
    const char* name;
    std::function<void()> change;
    bool drawnInFull;
};

TEST(OutputChange, TheNextFrameIsDrawnInFullWhateverTheScaleCameBackTo) {
    detail::SetDamageTracking(true);
    const OutputChange cases[] = {
        {"scale changed and back, no frame between",
         [] {
             detail::SetOutputScale(3.0);
             detail::SetOutputScale(kScale);
         },
         true},
        {"canvas resized at the same scale", [] { detail::NoteOutputChanged(); }, true},
        {"no change: only the moved ball is repainted", [] {}, false},
    };
    Bitmap ball;
    pixels::MakeFilled(ball, 16, 16, 0xFFE07020u);
    for (const OutputChange& c : cases) {
        detail::SetOutputScale(kScale);
        Bitmap screen, fresh;
        ASSERT_EQ(screen.Construct(100, 80, BITMAP_PIXEL_FORMAT_ARGB8888), E_SUCCESS);
        ASSERT_EQ(fresh.Construct(100, 80, BITMAP_PIXEL_FORMAT_ARGB8888), E_SUCCESS);
        DrawFrame(screen, ball, 10);
        detail::TakeScreenDamage(screen);
        DrawFrame(screen, ball, 10);
        ASSERT_TRUE(detail::TakeScreenDamage(screen).IsNothing()) << c.name;

        Smudge(screen);
        c.change();
        DrawFrame(screen, ball, 14);
        DrawFrame(fresh, ball, 14);
        const detail::ScreenDamage damage = detail::TakeScreenDamage(screen);
        EXPECT_EQ(damage.full, c.drawnInFull) << c.name;
        if (c.drawnInFull) {
            EXPECT_EQ(DifferingPixels(screen, fresh), 0) << c.name;
        } else {
            EXPECT_FALSE(damage.IsNothing()) << c.name;
            EXPECT_GT(DifferingPixels(screen, fresh), 0) << c.name << ": the smudge stays where nothing moved";
        }
        // A frame after the full one builds on it again.
        DrawFrame(screen, ball, 14);
        EXPECT_TRUE(detail::TakeScreenDamage(screen).IsNothing()) << c.name;
    }
    detail::SetOutputScale(1.0);
}

}  // namespace

// The graphics front end's operations as the backend rasterises them: held back and run later they draw
// what they drew at once, and run again under a clip they repaint exactly the clipped pixels, byte for
// byte, at every output scale.

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Host/Graphics.h"
#include "PixelSupport.h"
#include "graphics/FrontEnd.h"
#include "graphics/GraphicsInternal.h"

using namespace Host;
using namespace Host::Graphics;

namespace {

// Everything a frame draws: a clear, an opaque picture (row-copied), a translucent one (blended), a
// scaled one, text and a bent polyline.
struct Pictures {
    Bitmap opaque, translucent;
    Pictures() {
        pixels::MakeFilled(opaque, 30, 20, 0xFF20A040u);
        EXPECT_EQ(translucent.Construct(24, 24, BITMAP_PIXEL_FORMAT_ARGB8888), E_SUCCESS);
        pixels::Paint(translucent, [](int x, int y) { return (x + y) % 3 ? 0x80FF2000u : 0xFF2040FFu; });
    }
};

void DrawFrame(Canvas& canvas, const Pictures& p) {
    canvas.Clear(Color(10, 20, 30));
    canvas.DrawBitmap(Point(7, 5), p.opaque);
    canvas.DrawBitmap(Point(20, 12), p.translucent);
    canvas.DrawBitmap(Rectangle(50, 30, 37, 15), p.translucent);
    Font font;
    font.Construct(FONT_STYLE_BOLD, 18);
    canvas.SetFont(font);
    canvas.SetForegroundColor(Color(250, 220, 40));
    canvas.DrawText(Point(12, 40), String(L"12.34"));
    canvas.SetLineWidth(3);
    canvas.SetForegroundColor(Color(255, 255, 255, 200));
    canvas.DrawLine(Point(5, 70), Point(40, 60));
    canvas.DrawLine(Point(40, 60), Point(90, 75));
}

// A 100x80 back buffer at scale, drawn through a canvas of its own.
struct Screen {
    Bitmap bitmap;
    explicit Screen(double scale) {
        EXPECT_EQ(bitmap.Construct(100, 80, BITMAP_PIXEL_FORMAT_ARGB8888), E_SUCCESS);
        EXPECT_EQ(detail::FitBackBuffer(bitmap, scale), E_SUCCESS);
    }
    std::unique_ptr<Canvas> NewCanvas() { return std::unique_ptr<Canvas>(detail::NewCanvasOnBitmap(bitmap)); }
    // The stored (premultiplied) pixel at device (x, y).
    uint32_t Raw(int x, int y) const {
        cairo_surface_t* s = detail::SurfaceOf(bitmap);
        cairo_surface_flush(s);
        const unsigned char* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
        return reinterpret_cast<const uint32_t*>(row)[x];
    }
    int DeviceWidth() const { return cairo_image_surface_get_width(detail::SurfaceOf(bitmap)); }
    int DeviceHeight() const { return cairo_image_surface_get_height(detail::SurfaceOf(bitmap)); }
};

bool Inside(const std::vector<Rectangle>& rects, int x, int y) {
    for (const Rectangle& r : rects)
        if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height) return true;
    return false;
}

TEST(ClippedRedraw, RepaintsExactlyTheClippedPixelsAsAFullDrawWould) {
    Pictures pictures;
    for (double scale : {1.0, 1.5, 2.0, 3.0}) {
        Screen full(scale), patched(scale);
        DrawFrame(*full.NewCanvas(), pictures);
        {
            std::unique_ptr<Canvas> canvas = patched.NewCanvas();
            canvas->Clear(Color(200, 0, 0));  // last frame: nothing like this one
        }
        // Across the opaque picture's edge, the text, the scaled picture and the lines' bend.
        const std::vector<Rectangle> rects = {
            Rectangle(int(15 * scale), int(8 * scale), int(20 * scale), int(30 * scale)),
            Rectangle(int(55 * scale), int(35 * scale), int(30 * scale), int(40 * scale)),
            Rectangle(0, int(45 * scale), 7, 9)};
        detail::RasterOf(patched.bitmap)->SetClip(rects);
        DrawFrame(*patched.NewCanvas(), pictures);
        detail::RasterOf(patched.bitmap)->ResetClip();

        const uint32_t lastFrame = patched.Raw(patched.DeviceWidth() - 1, 0);
        int differing = 0, outsideTouched = 0;
        for (int y = 0; y < full.DeviceHeight(); y++) {
            for (int x = 0; x < full.DeviceWidth(); x++) {
                if (Inside(rects, x, y))
                    differing += full.Raw(x, y) != patched.Raw(x, y);
                else
                    outsideTouched += patched.Raw(x, y) != lastFrame;
            }
        }
        EXPECT_EQ(differing, 0) << "scale " << scale;
        EXPECT_EQ(outsideTouched, 0) << "scale " << scale;
    }
}

TEST(ClippedRedraw, NoRectanglesDrawNothingAndResetDrawsEverywhere) {
    Screen screen(1.0);
    std::unique_ptr<Canvas> canvas = screen.NewCanvas();
    canvas->Clear(Color::COLOR_BLACK);
    detail::RasterOf(screen.bitmap)->SetClip({});
    canvas->Clear(Color::COLOR_RED);
    EXPECT_EQ(screen.bitmap.GetPixel(50, 40), 0xFF000000u);
    detail::RasterOf(screen.bitmap)->ResetClip();
    canvas->Clear(Color::COLOR_RED);
    EXPECT_EQ(screen.bitmap.GetPixel(50, 40), 0xFFFF0000u);
}

// Keeps what a canvas hands its surface, to run it later.
struct Recorder : detail::RasterOpSink {
    std::vector<detail::RasterOp> ops;
    result Take(detail::SharedSurface&, detail::RasterOp op) override {
        ops.push_back(std::move(op));
        return E_SUCCESS;
    }
};

TEST(HeldOperations, RunLaterTheyDrawWhatTheyDrewAtOnce) {
    Pictures pictures;
    Screen direct(2.0), held(2.0);
    {
        std::unique_ptr<Canvas> canvas = held.NewCanvas();
        canvas->Clear(Color::COLOR_BLUE);
    }
    Recorder recorder;
    detail::SharedSurface* target = detail::PixelsOf(held.bitmap);
    target->sink = &recorder;
    {
        std::unique_ptr<Canvas> canvas = held.NewCanvas();
        DrawFrame(*canvas, pictures);
        // Whatever the canvas does next does not change what it has handed over.
        canvas->SetForegroundColor(Color::COLOR_RED);
        canvas->SetLineWidth(9);
    }
    target->sink = nullptr;
    EXPECT_EQ(recorder.ops.size(), 6u) << "clear, three pictures, text, one batch of lines";
    EXPECT_EQ(held.bitmap.GetPixel(20, 20), 0xFF0000FFu) << "nothing drawn yet";

    DrawFrame(*direct.NewCanvas(), pictures);
    for (const detail::RasterOp& op : recorder.ops) EXPECT_EQ(detail::RunOp(*target, op), E_SUCCESS);
    int differing = 0;
    for (int y = 0; y < direct.DeviceHeight(); y++)
        for (int x = 0; x < direct.DeviceWidth(); x++) differing += direct.Raw(x, y) != held.Raw(x, y);
    EXPECT_EQ(differing, 0);
}

}  // namespace

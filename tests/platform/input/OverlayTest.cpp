// The overlay read back from cairo surfaces: the pointer's ring stands out on every part of the four
// backgrounds, the pause screen dims the frame once and says so, the frame itself is never written,
// and both work at an output scale of 2 and across a change of scale while paused.

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "InputSupport.h"
#include "app/Overlay.h"
#include "app/VirtualPointer.h"

using Host::App::detail::Overlay;
using Host::App::detail::VirtualPointer;
using inputtest::FakeHost;

namespace {

std::string ResPath(const std::string& name) {
    const char* dir = std::getenv("SWISHMO_RES_DIR");
    return std::string(dir ? dir : "Res") + "/" + name;
}

/// A frame showing background n (1..4) at the given device scale.
cairo_surface_t* BackgroundFrame(int n, int scale = 1) {
    cairo_surface_t* picture = cairo_image_surface_create_from_png(ResPath("background" + std::to_string(n) + ".png").c_str());
    cairo_surface_t* frame = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 800 * scale, 480 * scale);
    cairo_surface_set_device_scale(frame, scale, scale);
    cairo_t* cr = cairo_create(frame);
    cairo_set_source_surface(cr, picture, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(picture);
    cairo_surface_flush(frame);
    return frame;
}

uint32_t Pixel(cairo_surface_t* s, int x, int y) {
    cairo_surface_flush(s);
    const unsigned char* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
    return reinterpret_cast<const uint32_t*>(row)[x];
}

/// Luminance 0..255 of a device pixel.
double Lum(cairo_surface_t* s, int x, int y) {
    uint32_t p = Pixel(s, x, y);
    return 0.2126 * ((p >> 16) & 0xFF) + 0.7152 * ((p >> 8) & 0xFF) + 0.0722 * (p & 0xFF);
}

double MeanLum(cairo_surface_t* s, int left, int top, int right, int bottom) {
    double sum = 0.0;
    for (int y = top; y < bottom; y++)
        for (int x = left; x < right; x++) sum += Lum(s, x, y);
    return sum / ((right - left) * (bottom - top));
}

uint64_t Checksum(cairo_surface_t* s) {
    uint64_t h = 1469598103934665603ull;
    for (int y = 0; y < cairo_image_surface_get_height(s); y++)
        for (int x = 0; x < cairo_image_surface_get_width(s); x++) h = (h ^ Pixel(s, x, y)) * 1099511628211ull;
    return h;
}

class OverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int n = 1; n <= 4; n++) {
            frames[n - 1] = BackgroundFrame(n);
            ASSERT_EQ(cairo_surface_status(frames[n - 1]), CAIRO_STATUS_SUCCESS);
        }
        overlay.Follow(&pointer);
    }
    void TearDown() override {
        for (cairo_surface_t* f : frames) cairo_surface_destroy(f);
    }
    void PointAt(int x, int y) {
        pointer.MoveTo(x, y);
        pointer.SetInUse(true);
    }

    FakeHost host;
    VirtualPointer pointer{host};
    Overlay overlay;
    cairo_surface_t* frames[4] = {};
};

TEST_F(OverlayTest, TheRingStandsOutEverywhereOnEveryBackground) {
    for (int n = 0; n < 4; n++) {
        uint64_t before = Checksum(frames[n]);
        for (int y = 20; y < 480; y += 55) {
            for (int x = 20; x < 800; x += 95) {
                PointAt(x, y);
                cairo_surface_t* shown = overlay.Compose(frames[n]);
                ASSERT_NE(shown, frames[n]);
                // The light ring (about 10 px out) and its dark outline just outside it, all the way round.
                double cx = x + 0.5, cy = y + 0.5;
                double lightMin = 255.0, darkMax = 0.0;
                for (int py = y - 14; py <= y + 14; py++) {
                    for (int px = x - 14; px <= x + 14; px++) {
                        double d = std::hypot(px + 0.5 - cx, py + 0.5 - cy);
                        if (d >= 9.5 && d <= 10.5) lightMin = std::fmin(lightMin, Lum(shown, px, py));
                        if (d >= 12.1 && d <= 12.4) darkMax = std::fmax(darkMax, Lum(shown, px, py));
                    }
                }
                EXPECT_GE(lightMin, 220.0) << "background " << n + 1 << " at " << x << "," << y;
                EXPECT_LE(darkMax, 70.0) << "background " << n + 1 << " at " << x << "," << y;
            }
        }
        EXPECT_EQ(Checksum(frames[n]), before) << "the frame itself was drawn on";
    }
}

TEST_F(OverlayTest, NothingToDrawShowsTheFrameItself) {
    EXPECT_EQ(overlay.Compose(frames[0]), frames[0]);
    PointAt(100, 100);
    pointer.SetInUse(false);  // the mouse took over
    EXPECT_EQ(overlay.Compose(frames[0]), frames[0]);
    EXPECT_EQ(overlay.Compose(nullptr), nullptr);
}

TEST_F(OverlayTest, PauseScreenDimsTheLastFrameOnceAndSaysHowToResume) {
    for (int n = 0; n < 4; n++) {
        cairo_surface_t* frame = frames[n];
        uint64_t before = Checksum(frame);
        PointAt(700, 400);
        EXPECT_TRUE(overlay.SetPaused(true, frame));
        EXPECT_FALSE(overlay.SetPaused(true, frame));
        cairo_surface_t* shown = overlay.Compose(frame);
        ASSERT_NE(shown, frame);
        uint64_t first = Checksum(shown);
        EXPECT_EQ(Checksum(overlay.Compose(frame)), first) << "a second redraw dimmed again";
        EXPECT_EQ(Checksum(frame), before);

        // Away from the words: the frame, darker but still there.
        double ratio = MeanLum(shown, 0, 330, 800, 480) / MeanLum(frame, 0, 330, 800, 480);
        EXPECT_GT(ratio, 0.3) << "background " << n + 1;
        EXPECT_LT(ratio, 0.55) << "background " << n + 1;
        // "Paused" in white in the middle, and no ring while paused.
        int bright = 0;
        for (int y = 195; y < 250; y++)
            for (int x = 280; x < 520; x++) bright += Lum(shown, x, y) > 230.0;
        EXPECT_GT(bright, 600) << "background " << n + 1;
        for (int x = 705; x <= 715; x++) EXPECT_LT(Lum(shown, x, 400), 200.0) << "ring drawn on the pause screen";

        EXPECT_TRUE(overlay.SetPaused(false, nullptr));
        shown = overlay.Compose(frame);  // the ring again, on the undimmed frame
        EXPECT_NEAR(MeanLum(shown, 0, 0, 100, 100), MeanLum(frame, 0, 0, 100, 100), 0.01);
    }
}

TEST_F(OverlayTest, WorksAtScaleTwoAndAcrossAScaleChangeWhilePaused) {
    cairo_surface_t* big = BackgroundFrame(2, 2);
    PointAt(200, 100);
    cairo_surface_t* shown = overlay.Compose(big);
    ASSERT_EQ(cairo_image_surface_get_width(shown), 1600);
    double sx = 0, sy = 0;
    cairo_surface_get_device_scale(shown, &sx, &sy);
    EXPECT_EQ(sx, 2.0);
    // 10 form pixels right of the pointer's pixel centre: 20 device pixels.
    EXPECT_GT(Lum(shown, 401 + 20, 201), 220.0);
    EXPECT_NEAR(Lum(shown, 401 + 60, 201), Lum(big, 401 + 60, 201), 0.01);

    // Paused at scale 1, then the window grows to scale 2: the snapshot is drawn at the new size.
    EXPECT_TRUE(overlay.SetPaused(true, frames[1]));
    shown = overlay.Compose(big);
    ASSERT_EQ(cairo_image_surface_get_width(shown), 1600);
    ASSERT_EQ(cairo_image_surface_get_height(shown), 960);
    double ratio = MeanLum(shown, 0, 660, 1600, 960) / MeanLum(frames[1], 0, 330, 800, 480);
    EXPECT_GT(ratio, 0.3);
    EXPECT_LT(ratio, 0.55);
    cairo_surface_destroy(big);

    // Paused with no frame drawn yet: a black frame with the words.
    Overlay empty;
    EXPECT_TRUE(empty.SetPaused(true, nullptr));
    shown = empty.Compose(frames[0]);
    EXPECT_LT(MeanLum(shown, 0, 0, 800, 100), 1.0);
    EXPECT_GT(MeanLum(shown, 280, 195, 520, 250), 20.0);
}

}  // namespace

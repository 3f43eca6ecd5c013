// Pixel helpers for the graphics backend tests: channel access, tolerant comparison, and pictures
// whose pixels the test sets one by one. Depends on the backend's internal header (cairo surfaces).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "Host/Graphics.h"
#include "graphics/GraphicsInternal.h"

namespace pixels {

inline int A(uint32_t p) { return static_cast<int>(p >> 24); }
inline int R(uint32_t p) { return static_cast<int>((p >> 16) & 0xFF); }
inline int G(uint32_t p) { return static_cast<int>((p >> 8) & 0xFF); }
inline int B(uint32_t p) { return static_cast<int>(p & 0xFF); }

/// Every channel of actual within tolerance of expected.
inline ::testing::AssertionResult Near(uint32_t actual, uint32_t expected, int tolerance) {
    auto off = [&](int a, int e) { return std::abs(a - e) > tolerance; };
    if (off(A(actual), A(expected)) || off(R(actual), R(expected)) || off(G(actual), G(expected)) ||
        off(B(actual), B(expected))) {
        char text[96];
        std::snprintf(text, sizeof text, "pixel 0x%08X, expected 0x%08X (+-%d per channel)", actual, expected,
                      tolerance);
        return ::testing::AssertionFailure() << text;
    }
    return ::testing::AssertionSuccess();
}

inline uint32_t Premultiplied(uint32_t argb) {
    uint32_t a = argb >> 24;
    auto ch = [a](uint32_t c) { return (c * a + 127) / 255; };
    return (a << 24) | (ch((argb >> 16) & 0xFF) << 16) | (ch((argb >> 8) & 0xFF) << 8) | ch(argb & 0xFF);
}

/// Sets every pixel of an ARGB8888 bitmap from straight 0xAARRGGBB values given by colourAt(x, y).
inline void Paint(Host::Graphics::Bitmap& bitmap, const std::function<uint32_t(int, int)>& colourAt) {
    cairo_surface_t* s = Host::Graphics::detail::SurfaceOf(bitmap);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(cairo_image_surface_get_format(s), CAIRO_FORMAT_ARGB32);
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < bitmap.GetHeight(); y++) {
        uint32_t* row = reinterpret_cast<uint32_t*>(data + y * stride);
        for (int x = 0; x < bitmap.GetWidth(); x++) row[x] = Premultiplied(colourAt(x, y));
    }
    cairo_surface_mark_dirty(s);
    Host::Graphics::detail::MarkBitmapChanged(bitmap);
}

/// An ARGB8888 bitmap of one straight colour.
inline void MakeFilled(Host::Graphics::Bitmap& bitmap, int width, int height, uint32_t argb) {
    ASSERT_EQ(bitmap.Construct(width, height, Host::Graphics::BITMAP_PIXEL_FORMAT_ARGB8888), Host::E_SUCCESS);
    Paint(bitmap, [argb](int, int) { return argb; });
}

/// A canvas of the given size cleared to an opaque colour.
inline void MakeCanvas(Host::Graphics::Canvas& canvas, int width, int height, const Host::Graphics::Color& colour) {
    ASSERT_EQ(canvas.Construct(Host::Graphics::Rectangle(0, 0, width, height)), Host::E_SUCCESS);
    ASSERT_EQ(canvas.Clear(colour), Host::E_SUCCESS);
}

/// The number of canvas pixels in [x0, x1) x [y0, y1) for which test(pixel) holds.
inline int CountWhere(const Host::Graphics::Canvas& canvas, int x0, int y0, int x1, int y1,
                      const std::function<bool(uint32_t)>& test) {
    int n = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++)
            if (test(canvas.GetPixel(x, y))) n++;
    return n;
}

}  // namespace pixels

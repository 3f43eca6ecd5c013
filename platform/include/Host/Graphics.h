// Host::Graphics: points, rectangles, colours, fonts, bitmaps and the canvas that draws on them.
// The backend draws with cairo; nothing of cairo shows here. Depends on Host/Base.h.
#pragma once

#include <cstdint>
#include <string>

#include "Host/Base.h"

namespace Host {
namespace Graphics {

struct Point {
    int x = 0;
    int y = 0;
    Point() = default;
    Point(int px, int py) : x(px), y(py) {}
};

struct Rectangle {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    Rectangle() = default;
    Rectangle(int rx, int ry, int w, int h) : x(rx), y(ry), width(w), height(h) {}
};

/// An 8-bit-per-channel colour with alpha (255 is opaque).
class Color {
public:
    constexpr Color() : r_(0), g_(0), b_(0), a_(255) {}
    constexpr Color(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) : r_(r), g_(g), b_(b), a_(a) {}
    constexpr uint8_t GetRed() const { return r_; }
    constexpr uint8_t GetGreen() const { return g_; }
    constexpr uint8_t GetBlue() const { return b_; }
    constexpr uint8_t GetAlpha() const { return a_; }
    /// 0xAARRGGBB.
    constexpr uint32_t GetArgb() const {
        return (uint32_t(a_) << 24) | (uint32_t(r_) << 16) | (uint32_t(g_) << 8) | uint32_t(b_);
    }
    constexpr bool operator==(const Color& o) const { return GetArgb() == o.GetArgb(); }
    constexpr bool operator!=(const Color& o) const { return !(*this == o); }

    static const Color COLOR_WHITE;
    static const Color COLOR_BLACK;
    static const Color COLOR_RED;
    static const Color COLOR_GREEN;
    static const Color COLOR_BLUE;

private:
    uint8_t r_, g_, b_, a_;
};

enum FontStyle {
    FONT_STYLE_PLAIN = 0x0001,
    FONT_STYLE_BOLD = 0x0002,
    FONT_STYLE_ITALIC = 0x0004,
};

/// A font face chosen by style bits and pixel size (a bold sans from fontconfig).
class Font : public Object {
public:
    Font();
    ~Font() override;
    /// style: FONT_STYLE_* bits; size: pixel height, 1..512.
    result Construct(int style, int size);
    int GetStyle() const { return style_; }
    int GetSize() const { return size_; }

private:
    int style_ = 0;
    int size_ = 0;
};

enum BitmapPixelFormat {
    BITMAP_PIXEL_FORMAT_MIN = 0,
    BITMAP_PIXEL_FORMAT_RGB565 = 1,    // 16-bit, no alpha
    BITMAP_PIXEL_FORMAT_ARGB8888 = 2,  // 32-bit with alpha
    BITMAP_PIXEL_FORMAT_MAX = 3,
};

namespace detail {
struct BitmapData;
struct CanvasData;
}  // namespace detail

/// A picture in memory. An unconstructed Bitmap is empty: drawing it fails.
class Bitmap : public Object {
public:
    Bitmap();
    ~Bitmap() override;
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    /// A width x height picture, fully transparent (ARGB) or black (RGB565).
    result Construct(int width, int height, BitmapPixelFormat format);
    /// The logical size: what the program places and hit-tests with, whatever the density.
    int GetWidth() const;
    int GetHeight() const;
    BitmapPixelFormat GetPixelFormat() const;
    /// The pixel at (x, y) as straight (not premultiplied) 0xAARRGGBB; 0 outside the picture. x and y
    /// count device pixels: a picture of density d, or a back buffer at output scale S, has d (or S)
    /// times its logical size of them.
    uint32_t GetPixel(int x, int y) const;
    /// Writes the picture to a PNG file at a real file-system path (tests and screenshots).
    result SaveAsPng(const std::string& filePath) const;

    /// Backend access; null while empty.
    detail::BitmapData* GetData() const { return data_; }
    void SetData(detail::BitmapData* data);

private:
    detail::BitmapData* data_ = nullptr;
};

/// Draws into a bitmap-sized surface: the form's back buffer, or an off-screen buffer of its own.
/// A fresh canvas has the default font, a white foreground and line width 1.
class Canvas : public Object {
public:
    Canvas();
    ~Canvas() override;
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    /// An off-screen 800x480 canvas, cleared to opaque black.
    result Construct();
    /// An off-screen canvas of the rectangle's size, cleared to opaque black.
    result Construct(const Rectangle& bounds);

    /// The whole bitmap at natural size, top-left at point, blended OVER by its alpha.
    result DrawBitmap(const Point& point, const Bitmap& bitmap);
    /// The whole bitmap scaled to fill rect (smoothly filtered; repeated scales are cached).
    result DrawBitmap(const Rectangle& rect, const Bitmap& bitmap);
    /// text in the current font and foreground colour, its top-left at point, with a thin dark outline.
    result DrawText(const Point& point, const String& text);
    /// A straight line between the two points in the current width and colour.
    result DrawLine(const Point& from, const Point& to);
    /// Keeps its own copy of the font.
    result SetFont(const Font& font);
    void SetForegroundColor(const Color& color);
    Color GetForegroundColor() const;
    result SetLineWidth(int width);
    int GetLineWidth() const;
    /// Fills the whole canvas with colour (opaque black by default).
    result Clear(const Color& color = Color::COLOR_BLACK);

    int GetWidth() const;
    int GetHeight() const;
    /// The pixel at (x, y) as straight 0xAARRGGBB, in device pixels (as Bitmap::GetPixel); 0 outside.
    uint32_t GetPixel(int x, int y) const;
    /// Writes the canvas to a PNG file at a real file-system path (tests and screenshots).
    result SaveAsPng(const std::string& filePath) const;

    /// Backend access.
    detail::CanvasData* GetData() const { return data_; }
    void SetData(detail::CanvasData* data);

private:
    detail::CanvasData* data_ = nullptr;
};

}  // namespace Graphics
}  // namespace Host

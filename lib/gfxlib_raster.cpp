// Frame-buffer globals, the 16-bit colour packers, the display stubs, and the pixel, span and
// Bresenham line primitives that the clipped lines, triangles, polygons and bitmaps build on.

#include <cstring>

#include "gfxlib.h"

int screen_width = 800;
int screen_height = 480;
int screen_bpp = 8;
int dd_pixel_format = 16;

int min_clip_x = 0;
int max_clip_x = 799;
int min_clip_y = 0;
int max_clip_y = 479;

unsigned char* primary_buffer = nullptr;
unsigned char* back_buffer = nullptr;
int primary_lpitch = 0;
int back_lpitch = 0;
int windowed_mode = 0;
int screen_windowed = 0;
int window_client_x0 = 0;
int window_client_y0 = 0;

int (*RGB16Bit)(int r, int g, int b) = nullptr;

// 16-bit pixels are stored byte-wise so that a buffer of any alignment is safe to use.
static inline void StoreWord(unsigned char* at, int color) {
    unsigned short word = static_cast<unsigned short>(color);
    std::memcpy(at, &word, sizeof word);
}

// Byte distance between rows of a 16-bit buffer: whole words only, so an odd pitch loses its last byte.
static inline int WordRowBytes(int lpitch) { return (lpitch >> 1) * 2; }

int RGB16Bit565(int r, int g, int b) { return (((r >> 3) & 31) << 11) | (((g >> 2) & 63) << 5) | ((b >> 3) & 31); }

int RGB16Bit555(int r, int g, int b) { return (((r >> 3) & 31) << 10) | (((g >> 3) & 31) << 5) | ((b >> 3) & 31); }

int DDraw_Init(int /*width*/, int /*height*/, int /*bpp*/, int /*windowed*/) { return 0; }
int DDraw_Shutdown() { return 0; }
int DDraw_Flip() { return 1; }

int Draw_Pixel(int x, int y, int color, unsigned char* dest_buffer, int lpitch) {
    dest_buffer[x + y * lpitch] = static_cast<unsigned char>(color);
    return 1;
}

int Draw_Pixel16(int x, int y, int color, unsigned char* dest_buffer, int lpitch) {
    StoreWord(dest_buffer + 2 * (x + y * (lpitch >> 1)), color);
    return 1;
}

void HLine(int x1, int x2, int y, int color, unsigned char* dest_buffer, int lpitch) {
    if (y > max_clip_y || y < min_clip_y) return;
    if (x1 > x2) {
        int t = x1;
        x1 = x2;
        x2 = t;
    }
    if (x1 > max_clip_x || x2 < min_clip_x) return;
    if (x2 > max_clip_x) x2 = max_clip_x;
    if (x1 < min_clip_x) x1 = min_clip_x;
    std::memset(dest_buffer + x1 + y * lpitch, color & 0xFF, static_cast<size_t>(x2 - x1 + 1));
}

void HLine16(int /*x1*/, int /*x2*/, int /*y*/, int /*color*/, unsigned char* /*dest_buffer*/, int /*lpitch*/) {}

// Clips a vertical span to the clip rectangle; false when nothing of it is left.
static bool ClipVerticalSpan(int& y1, int& y2, int x) {
    if (x > max_clip_x || x < min_clip_x) return false;
    if (y1 > y2) {
        int t = y1;
        y1 = y2;
        y2 = t;
    }
    if (y1 > max_clip_y || y2 < min_clip_y) return false;
    if (y1 < min_clip_y) y1 = min_clip_y;
    if (y2 > max_clip_y) y2 = max_clip_y;
    return true;
}

void VLine(int y1, int y2, int x, int color, unsigned char* dest_buffer, int lpitch) {
    if (!ClipVerticalSpan(y1, y2, x)) return;
    unsigned char* at = dest_buffer + x + y1 * lpitch;
    for (int n = y2 - y1 + 1; n > 0; n--) {
        *at = static_cast<unsigned char>(color);
        at += lpitch;
    }
}

void VLine16(int y1, int y2, int x, int color, unsigned char* dest_buffer, int lpitch) {
    if (!ClipVerticalSpan(y1, y2, x)) return;
    int rowBytes = WordRowBytes(lpitch);
    unsigned char* at = dest_buffer + 2 * (x + y1 * (lpitch >> 1));
    for (int n = y2 - y1 + 1; n > 0; n--) {
        StoreWord(at, color);
        at += rowBytes;
    }
}

// The Bresenham walk shared by both depths: pixelBytes and rowBytes are the address steps of one
// pixel and one row, store writes the colour at an address.
template <typename Store>
static void WalkLine(unsigned char* at, int x0, int y0, int x1, int y1, int pixelBytes, int rowBytes, Store store) {
    int dx = x1 - x0;
    int xStep = pixelBytes;
    if (dx < 0) {
        xStep = -pixelBytes;
        dx = -dx;
    }
    int dy = y1 - y0;
    int yStep = rowBytes;
    if (dy < 0) {
        yStep = -rowBytes;
        dy = -dy;
    }
    if (dx > dy) {
        int error = 2 * dy - dx;
        for (int i = 0; i <= dx; i++) {
            store(at);
            if (error >= 0) {
                error -= 2 * dx;
                at += yStep;
            }
            error += 2 * dy;
            at += xStep;
        }
    } else {
        int error = 2 * dx - dy;
        for (int i = 0; i <= dy; i++) {
            store(at);
            if (error >= 0) {
                error -= 2 * dy;
                at += xStep;
            }
            error += 2 * dx;
            at += yStep;
        }
    }
}

int Draw_Line(int x0, int y0, int x1, int y1, int color, unsigned char* dest_buffer, int lpitch) {
    unsigned char value = static_cast<unsigned char>(color);
    WalkLine(dest_buffer + x0 + y0 * lpitch, x0, y0, x1, y1, 1, lpitch, [value](unsigned char* at) { *at = value; });
    return 1;
}

int Draw_Line16(int x0, int y0, int x1, int y1, int color, unsigned char* dest_buffer, int lpitch) {
    WalkLine(dest_buffer + 2 * (x0 + y0 * (lpitch >> 1)), x0, y0, x1, y1, 2, WordRowBytes(lpitch),
             [color](unsigned char* at) { StoreWord(at, color); });
    return 1;
}

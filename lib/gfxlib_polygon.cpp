// Polygon records: outlines through the clipped lines, a two-chain scanline filler for convex
// polygons, and the bounding box of the vertex offsets.

#include <cstring>

#include "gfxlib.h"

namespace {

// Screen position of vertex k: the offset added to the reference point in float, truncated.
inline int ScreenX(const POLYGON2D_TYP* poly, int k) {
    return static_cast<int>(static_cast<float>(poly->pos_x) + poly->vertices[k].x);
}
inline int ScreenY(const POLYGON2D_TYP* poly, int k) {
    return static_cast<int>(static_cast<float>(poly->pos_y) + poly->vertices[k].y);
}

typedef int (*LineDrawer)(int, int, int, int, int, unsigned char*, int);

int DrawOutline(POLYGON2D_TYP* poly, unsigned char* dest_buffer, int lpitch, LineDrawer drawLine) {
    if (poly->state == 0) return 0;
    // The closing edge reads vertex 0: with no vertex there is nothing to draw.
    if (poly->vertex_count < 1 || !poly->vertices) return 0;
    int i = 0;
    for (; i < poly->vertex_count - 1; i++) {
        drawLine(ScreenX(poly, i), ScreenY(poly, i), ScreenX(poly, i + 1), ScreenY(poly, i + 1), poly->color,
                 dest_buffer, lpitch);
    }
    drawLine(ScreenX(poly, 0), ScreenY(poly, 0), ScreenX(poly, i), ScreenY(poly, i), poly->color, dest_buffer,
             lpitch);
    return 1;
}

// One edge of a chain, walked by an integer Bresenham stepper one row per pass.
struct ChainEdge {
    int step;      // -1 or +1 pixel in x
    int adx, ady;  // absolute extents
    bool xMajor;   // ady < adx: several x steps per row
    int counter;   // x steps (x-major) or rows (y-major) left
    int error;
};

ChainEdge SetUpEdge(int x, int y, int targetX, int targetY) {
    ChainEdge e;
    int dx = targetX - x;
    e.step = dx < 0 ? -1 : 1;
    e.adx = dx < 0 ? -dx : dx;
    int dy = targetY - y;
    e.ady = dy < 0 ? -dy : dy;
    e.xMajor = e.ady < e.adx;
    e.counter = e.xMajor ? e.adx : e.ady;
    e.error = 0;
    return e;
}

// A y-major edge's x step for the coming row, applied later only if the pass goes on.
int PrepareYMajorStep(ChainEdge& e) {
    if (e.xMajor) return 0;
    e.error += e.adx;
    if (e.error >= e.ady) {
        e.error -= e.ady;
        return e.step;
    }
    return 0;
}

// Walks an x-major edge along row y until its error reaches adx, storing each pixel but the last.
template <typename Plot>
void WalkXMajorRow(ChainEdge& e, int& x, int y, Plot plot) {
    while (e.error < e.adx && e.counter > 0) {
        e.error += e.ady;
        x += e.step;
        e.counter -= 1;
        if (e.error < e.adx) plot(x, y);
    }
}

inline void FinishRow(ChainEdge& e) {
    if (e.xMajor)
        e.error -= e.adx;
    else
        e.counter -= 1;
}

// The filler shared by both depths: plot stores one pixel, span fills a row between two x values
// (inclusive, left first).
template <typename Plot, typename Span>
void FillConvex(const POLYGON2D_TYP* poly, Plot plot, Span span) {
    int count = poly->vertex_count;
    if (count < 1 || !poly->vertices) return;

    // The earliest vertex whose offset lies above the truncated running minimum is the top.
    int top = 0;
    int yTop = static_cast<int>(poly->vertices[0].y);
    for (int k = 1; k < count; k++) {
        if (poly->vertices[k].y < static_cast<float>(yTop)) {
            top = k;
            yTop = static_cast<int>(poly->vertices[k].y);
        }
    }

    int remaining = count - 1;
    int backTarget = top - 1 < 0 ? count - 1 : top - 1;
    int foreTarget = top + 1 >= count ? 0 : top + 1;
    int xb = ScreenX(poly, top);
    int xf = xb;
    int y = ScreenY(poly, top);

    while (remaining > 0) {
        ChainEdge back = SetUpEdge(xb, y, ScreenX(poly, backTarget), ScreenY(poly, backTarget));
        ChainEdge fore = SetUpEdge(xf, y, ScreenX(poly, foreTarget), ScreenY(poly, foreTarget));
        bool backFinished;
        for (;;) {
            if (back.counter == 0) {
                backFinished = true;
                break;
            }
            int backStep = PrepareYMajorStep(back);
            int foreStep = PrepareYMajorStep(fore);
            if (fore.counter == 0) {
                backFinished = false;
                break;
            }
            xb += backStep;
            xf += foreStep;
            if (back.xMajor) WalkXMajorRow(back, xb, y, plot);
            if (fore.xMajor) WalkXMajorRow(fore, xf, y, plot);
            if (xb <= xf)
                span(xb, xf, y);
            else
                span(xf, xb, y);
            y += 1;
            FinishRow(back);
            FinishRow(fore);
        }
        if (backFinished) {
            backTarget = backTarget - 1 < 0 ? count - 1 : backTarget - 1;
            remaining -= 1;
            if (fore.counter == 0) {
                foreTarget = foreTarget + 1 >= count ? 0 : foreTarget + 1;
                remaining -= 1;
            }
        } else {
            foreTarget = foreTarget + 1 >= count ? 0 : foreTarget + 1;
            remaining -= 1;
        }
    }
}

inline void StoreWord(unsigned char* at, int color) {
    unsigned short word = static_cast<unsigned short>(color);
    std::memcpy(at, &word, sizeof word);
}

}  // namespace

int Draw_Polygon2D(POLYGON2D_TYP* poly, unsigned char* dest_buffer, int lpitch) {
    return DrawOutline(poly, dest_buffer, lpitch, Draw_Clip_Line);
}

int Draw_Polygon2D16(POLYGON2D_TYP* poly, unsigned char* dest_buffer, int lpitch) {
    return DrawOutline(poly, dest_buffer, lpitch, Draw_Clip_Line16);
}

void Draw_Filled_Polygon2D(POLYGON2D_TYP* poly, unsigned char* dest_buffer, int lpitch) {
    unsigned char value = static_cast<unsigned char>(poly->color);
    FillConvex(
        poly, [&](int x, int y) { dest_buffer[x + y * lpitch] = value; },
        [&](int left, int right, int y) {
            std::memset(dest_buffer + left + y * lpitch, value, static_cast<size_t>(right - left + 1));
        });
}

void Draw_Filled_Polygon2D16(POLYGON2D_TYP* poly, unsigned char* dest_buffer, int lpitch) {
    int color = poly->color;
    int rowWords = lpitch >> 1;
    FillConvex(
        poly, [&](int x, int y) { StoreWord(dest_buffer + 2 * (x + y * rowWords), color); },
        [&](int left, int right, int y) {
            unsigned char* at = dest_buffer + 2 * (left + y * rowWords);
            for (int x = left; x <= right; x++, at += 2) StoreWord(at, color);
        });
}

int Find_Bounding_Box_Poly2D(POLYGON2D_TYP* poly, float& min_x, float& max_x, float& min_y, float& max_y) {
    if (poly->vertex_count == 0) return 0;
    min_x = max_x = min_y = max_y = 0.0f;
    for (int k = 0; k < poly->vertex_count; k++) {
        const POLYVERTEX2D_TYP& v = poly->vertices[k];
        if (v.x > max_x) max_x = v.x;
        if (v.x < min_x) min_x = v.x;
        if (v.y > max_y) max_y = v.y;
        if (v.y < min_y) min_y = v.y;
    }
    return 1;
}

// Region-code line clipping against the module's clip rectangle, and the clipped line drawers.
// The first end point is cut with the rounded form, the second with the plain form on single edges.

#include "gfxlib.h"

static int RegionCode(int x, int y) {
    int code = 0;
    if (y < min_clip_y)
        code |= REGION_ABOVE;
    else if (y > max_clip_y)
        code |= REGION_BELOW;
    if (x < min_clip_x)
        code |= REGION_LEFT;
    else if (x > max_clip_x)
        code |= REGION_RIGHT;
    return code;
}

// s + n / d with the quotient truncated, then rounded through a double-precision half: one more than
// the plain form where s + q is negative.
static int RoundedCut(int s, int n, int d) {
    int q = n / d;
    return static_cast<int>(static_cast<double>(s) + 0.5 + q);
}

static int PlainCut(int s, int n, int d) { return s + n / d; }

static bool InsideX(int x) { return x >= min_clip_x && x <= max_clip_x; }
static bool InsideY(int y) { return y >= min_clip_y && y <= max_clip_y; }

// Where the segment from (sx, sy) towards (ox, oy) meets the horizontal clip edge edgeY.
static void CutAtRow(int sx, int sy, int ox, int oy, int edgeY, bool rounded, int& xc, int& yc) {
    yc = edgeY;
    int n = (edgeY - sy) * (ox - sx);
    xc = rounded ? RoundedCut(sx, n, oy - sy) : PlainCut(sx, n, oy - sy);
}

// Where the segment from (sx, sy) towards (ox, oy) meets the vertical clip edge edgeX.
static void CutAtColumn(int sx, int sy, int ox, int oy, int edgeX, bool rounded, int& xc, int& yc) {
    xc = edgeX;
    int n = (edgeX - sx) * (oy - sy);
    yc = rounded ? RoundedCut(sy, n, ox - sx) : PlainCut(sy, n, ox - sx);
}

// Moves the end point (sx, sy), whose region code is code, onto the clip edge it lies beyond. A
// corner point tries its horizontal edge first and falls back to its vertical edge when that cut
// lands outside the x range. singleEdgeRounded chooses the form for the four single-edge codes.
static void CutEndPoint(int code, int sx, int sy, int ox, int oy, bool singleEdgeRounded, int& xc, int& yc) {
    xc = sx;
    yc = sy;
    if (code == 0) return;
    bool vertical = (code & (REGION_ABOVE | REGION_BELOW)) != 0;
    bool horizontal = (code & (REGION_LEFT | REGION_RIGHT)) != 0;
    int edgeY = (code & REGION_ABOVE) ? min_clip_y : max_clip_y;
    int edgeX = (code & REGION_LEFT) ? min_clip_x : max_clip_x;
    if (vertical && horizontal) {
        CutAtRow(sx, sy, ox, oy, edgeY, true, xc, yc);
        if (!InsideX(xc)) CutAtColumn(sx, sy, ox, oy, edgeX, true, xc, yc);
    } else if (vertical) {
        CutAtRow(sx, sy, ox, oy, edgeY, singleEdgeRounded, xc, yc);
    } else {
        CutAtColumn(sx, sy, ox, oy, edgeX, singleEdgeRounded, xc, yc);
    }
}

int Clip_Line(int& x1, int& y1, int& x2, int& y2) {
    int code1 = RegionCode(x1, y1);
    int code2 = RegionCode(x2, y2);
    if (code1 & code2) return 0;
    if (code1 == 0 && code2 == 0) return 1;

    int xc1, yc1, xc2, yc2;
    CutEndPoint(code1, x1, y1, x2, y2, true, xc1, yc1);
    CutEndPoint(code2, x2, y2, x1, y1, false, xc2, yc2);

    // Neither point beyond a shared edge, yet the segment can still pass by the rectangle.
    if (!InsideX(xc1) || !InsideX(xc2) || !InsideY(yc1) || !InsideY(yc2)) return 0;

    x1 = xc1;
    y1 = yc1;
    x2 = xc2;
    y2 = yc2;
    return 1;
}

int Draw_Clip_Line(int x0, int y0, int x1, int y1, int color, unsigned char* dest_buffer, int lpitch) {
    int cx0 = x0, cy0 = y0, cx1 = x1, cy1 = y1;
    if (Clip_Line(cx0, cy0, cx1, cy1)) Draw_Line(cx0, cy0, cx1, cy1, color, dest_buffer, lpitch);
    return 1;
}

int Draw_Clip_Line16(int x0, int y0, int x1, int y1, int color, unsigned char* dest_buffer, int lpitch) {
    int cx0 = x0, cy0 = y0, cx1 = x1, cy1 = y1;
    if (Clip_Line(cx0, cy0, cx1, cy1)) Draw_Line16(cx0, cy0, cx1, cy1, color, dest_buffer, lpitch);
    return 1;
}

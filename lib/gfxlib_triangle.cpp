// Solid triangle fill into 8-bit frame buffers, clipped to the clip rectangle: a driver that sorts
// the vertices and splits the triangle at its middle row, and half-fillers that walk the two
// slanted edges one row at a time in float or in 16.16 fixed point.

#include <cstring>

#include "gfxlib.h"

namespace {

typedef void (*HalfFiller)(int, int, int, int, int, int, int, unsigned char*, int);

inline void Swap(int& a, int& b) {
    int t = a;
    a = b;
    b = t;
}

inline void FillSpan(unsigned char* dest_buffer, int lpitch, int y, int x, int length, int color) {
    if (length <= 0) return;  // edges that met or crossed by rounding: an empty span
    std::memset(dest_buffer + x + y * lpitch, color & 0xFF, static_cast<size_t>(length));
}

inline bool InsideClipX(int x) { return x >= min_clip_x && x <= max_clip_x; }

// Spans of the unclipped path are only trusted to lie inside the clip rectangle because their
// vertices do; float rounding can still start a span one pixel left of it (an edge summed to
// 45.9999 instead of 46), and the fixed-point length can end one pixel right of it. Such a span
// keeps its length but is held inside the rectangle.
inline void FillSpanInsideClipX(unsigned char* dest_buffer, int lpitch, int y, int x, int length, int color) {
    if (x < min_clip_x) x = min_clip_x;
    if (x + length - 1 > max_clip_x) length = max_clip_x - x + 1;
    FillSpan(dest_buffer, lpitch, y, x, length, color);
}

// The rows a half triangle from y1 down to y3 fills, cut to the clip rectangle; skipped counts the
// rows cut off at the top, by which both edges must be advanced first.
struct RowRange {
    int first;
    int last;
    int skipped;
};

RowRange ClipRows(int y1, int y3) {
    RowRange rows;
    rows.skipped = y1 < min_clip_y ? min_clip_y - y1 : 0;
    rows.first = y1 + rows.skipped;
    rows.last = y3 >= max_clip_y ? max_clip_y : y3;
    return rows;
}

// Cuts the span left_x..right_x to the clip rectangle; false when none of it is inside.
bool ClipSpan(int& left_x, int& right_x) {
    if (left_x < min_clip_x) {
        if (right_x < min_clip_x) return false;
        left_x = min_clip_x;
    }
    if (right_x > max_clip_x) {
        if (left_x > max_clip_x) return false;
        right_x = max_clip_x;
    }
    return true;
}

// Fills rows between a left edge starting at xs and a right edge starting at xe, in float.
void FillFloatEdges(float xs, float xe, float dx_left, float dx_right, int y1, int y3, bool unclipped, int color,
                    unsigned char* dest_buffer, int lpitch) {
    RowRange rows = ClipRows(y1, y3);
    if (rows.skipped > 0) {
        float d = static_cast<float>(rows.skipped);
        xs += dx_left * d;
        xe += dx_right * d;
    }
    if (unclipped) {
        for (int y = rows.first; y <= rows.last; y++) {
            unsigned int start = static_cast<unsigned int>(xs);
            unsigned int length = static_cast<unsigned int>(xe - xs + 1.0f);
            FillSpanInsideClipX(dest_buffer, lpitch, y, static_cast<int>(start), static_cast<int>(length), color);
            xs += dx_left;
            xe += dx_right;
        }
        return;
    }
    for (int y = rows.first; y <= rows.last; y++) {
        int left_x = static_cast<int>(xs);
        int right_x = static_cast<int>(xe);
        xs += dx_left;
        if (ClipSpan(left_x, right_x)) FillSpan(dest_buffer, lpitch, y, left_x, right_x - left_x + 1, color);
        xe += dx_right;
    }
}

// The same in 16.16 fixed point; spans round each edge to the nearest pixel. The edges are stepped in
// 64 bits: the same values wherever 32 bits hold them, and no overflow when a long edge steps past
// the 16.16 range (after its last row, or across skipped rows).
void FillFixedEdges(long long xs, long long xe, long long dx_left, long long dx_right, int y1, int y3,
                    bool unclipped, int color, unsigned char* dest_buffer, int lpitch) {
    RowRange rows = ClipRows(y1, y3);
    if (rows.first > rows.last) return;  // wholly above or below the clip rectangle
    if (rows.skipped > 0) {
        xs += dx_left * rows.skipped;
        xe += dx_right * rows.skipped;
    }
    if (unclipped) {
        for (int y = rows.first; y <= rows.last; y++) {
            int start = static_cast<int>((xs + 0x8000) >> 16);
            int length = static_cast<int>(((xe - xs + 0x8000) >> 16) + 1);
            FillSpanInsideClipX(dest_buffer, lpitch, y, start, length, color);
            xs += dx_left;
            xe += dx_right;
        }
        return;
    }
    for (int y = rows.first; y <= rows.last; y++) {
        int left_x = static_cast<int>((xs + 0x8000) >> 16);
        int right_x = static_cast<int>((xe + 0x8000) >> 16);
        if (ClipSpan(left_x, right_x)) FillSpan(dest_buffer, lpitch, y, left_x, right_x - left_x + 1, color);
        xs += dx_left;
        xe += dx_right;
    }
}

// Sorts the vertices by y, rejects what lies outside the clip rectangle and splits the rest into
// a flat-bottomed upper and a flat-topped lower half; row y2 belongs to both.
void DrawTriangle(int x1, int y1, int x2, int y2, int x3, int y3, int color, unsigned char* dest_buffer, int lpitch,
                  HalfFiller top, HalfFiller bottom) {
    if ((x1 == x2 && x2 == x3) || (y1 == y2 && y2 == y3)) return;
    if (y2 < y1) {
        Swap(x1, x2);
        Swap(y1, y2);
    }
    if (y3 < y1) {
        Swap(x1, x3);
        Swap(y1, y3);
    }
    if (y3 < y2) {
        Swap(x2, x3);
        Swap(y2, y3);
    }
    if (y3 < min_clip_y || y1 > max_clip_y) return;
    if (x1 < min_clip_x && x2 < min_clip_x && x3 < min_clip_x) return;
    if (x1 > max_clip_x && x2 > max_clip_x && x3 > max_clip_x) return;

    if (y1 == y2) {
        top(x1, y1, x2, y1, x3, y3, color, dest_buffer, lpitch);
    } else if (y2 == y3) {
        bottom(x1, y1, x2, y2, x3, y2, color, dest_buffer, lpitch);
    } else {
        float q = (static_cast<float>(y2 - y1) * static_cast<float>(x3 - x1)) / static_cast<float>(y3 - y1);
        int new_x = x1 + static_cast<int>(static_cast<double>(q) + 0.5);
        bottom(x1, y1, new_x, y2, x2, y2, color, dest_buffer, lpitch);
        top(x2, y2, new_x, y2, x3, y3, color, dest_buffer, lpitch);
    }
}

}  // namespace

void Draw_Top_Tri(int x1, int y1, int x2, int /*y2*/, int x3, int y3, int color, unsigned char* dest_buffer,
                  int lpitch) {
    if (x2 < x1) Swap(x1, x2);
    float height = static_cast<float>(y3 - y1);
    float dx_left = static_cast<float>(x3 - x1) / height;
    float dx_right = static_cast<float>(x3 - x2) / height;
    bool unclipped = InsideClipX(x1) && InsideClipX(x2) && InsideClipX(x3);
    FillFloatEdges(static_cast<float>(x1), static_cast<float>(x2) + 0.5f, dx_left, dx_right, y1, y3, unclipped, color,
                   dest_buffer, lpitch);
}

void Draw_Bottom_Tri(int x1, int y1, int x2, int /*y2*/, int x3, int y3, int color, unsigned char* dest_buffer,
                     int lpitch) {
    if (x3 < x2) Swap(x2, x3);
    float height = static_cast<float>(y3 - y1);
    float dx_left = static_cast<float>(x2 - x1) / height;
    float dx_right = static_cast<float>(x3 - x1) / height;
    bool unclipped = InsideClipX(x1) && InsideClipX(x2) && InsideClipX(x3);
    FillFloatEdges(static_cast<float>(x1), static_cast<float>(x1), dx_left, dx_right, y1, y3, unclipped, color,
                   dest_buffer, lpitch);
}

void Draw_Top_TriFP(int x1, int y1, int x2, int y2, int x3, int y3, int color, unsigned char* dest_buffer,
                    int lpitch) {
    if (y1 == y3 || y2 == y3) return;
    if (x2 < x1) Swap(x1, x2);
    int height = y3 - y1;
    int dx_left = ((x3 - x1) * 65536) / height;
    int dx_right = ((x3 - x2) * 65536) / height;
    bool unclipped = InsideClipX(x1) && InsideClipX(x2) && InsideClipX(x3);
    FillFixedEdges(x1 * 65536, x2 * 65536, dx_left, dx_right, y1, y3, unclipped, color, dest_buffer, lpitch);
}

void Draw_Bottom_TriFP(int x1, int y1, int x2, int y2, int x3, int y3, int color, unsigned char* dest_buffer,
                       int lpitch) {
    if (y1 == y2 || y1 == y3) return;
    if (x3 < x2) Swap(x2, x3);
    int height = y3 - y1;
    int dx_left = ((x2 - x1) * 65536) / height;
    int dx_right = ((x3 - x1) * 65536) / height;
    bool unclipped = InsideClipX(x1) && InsideClipX(x2) && InsideClipX(x3);
    FillFixedEdges(x1 * 65536, x1 * 65536, dx_left, dx_right, y1, y3, unclipped, color, dest_buffer, lpitch);
}

void Draw_Top_Tri16(int, int, int, int, int, int, int, unsigned char*, int) {}
void Draw_Bottom_Tri16(int, int, int, int, int, int, int, unsigned char*, int) {}

void Draw_Triangle_2D(int x1, int y1, int x2, int y2, int x3, int y3, int color, unsigned char* dest_buffer,
                      int lpitch) {
    DrawTriangle(x1, y1, x2, y2, x3, y3, color, dest_buffer, lpitch, Draw_Top_Tri, Draw_Bottom_Tri);
}

void Draw_TriangleFP_2D(int x1, int y1, int x2, int y2, int x3, int y3, int color, unsigned char* dest_buffer,
                        int lpitch) {
    DrawTriangle(x1, y1, x2, y2, x3, y3, color, dest_buffer, lpitch, Draw_Top_TriFP, Draw_Bottom_TriFP);
}

void Draw_Triangle_2D16(int x1, int y1, int x2, int y2, int x3, int y3, int color, unsigned char* dest_buffer,
                        int lpitch) {
    DrawTriangle(x1, y1, x2, y2, x3, y3, color, dest_buffer, lpitch, Draw_Top_Tri16, Draw_Bottom_Tri16);
}

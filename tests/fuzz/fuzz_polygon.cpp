// Fuzzes the polygon routines. The fillers (8- and 16-bit) get what their contract allows: convex
// polygons, in either winding and from any start vertex, whose vertices lie inside the clip rectangle;
// they must write nothing outside the vertices' box. The outlines get any vertex list within +-16000
// and must write nothing outside the clip rectangle. The bounding box must hold every vertex and (0, 0).

#include <algorithm>
#include <vector>

#include "FuzzSupport.h"

using namespace fuzzsupport;

namespace {

// Whole-pixel vertex position in the raster buffer; exact integers keep the turn test free of
// rounding.
struct IntPoint {
    int x, y;
};

// Cross product of o->a and o->b: its sign tells which way the path turns at a, and zero means the
// three points are collinear. With o (0,0), a (10,0) and b (0,10) it is 10*10 - 0*0 = 100. The
// products are formed in 64 bits.
long long Cross(const IntPoint& o, const IntPoint& a, const IntPoint& b) {
    return static_cast<long long>(a.x - o.x) * (b.y - o.y) - static_cast<long long>(a.y - o.y) * (b.x - o.x);
}

// Strictly convex hull (collinear points dropped), counter-clockwise in screen terms of the cross
// product, by the monotone chain.
std::vector<IntPoint> ConvexHull(std::vector<IntPoint> points) {
    std::sort(points.begin(), points.end(),
              [](const IntPoint& a, const IntPoint& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    // unique only drops neighbours, so it relies on the sort having put equal points side by side.
    points.erase(std::unique(points.begin(), points.end(),
                             [](const IntPoint& a, const IntPoint& b) { return a.x == b.x && a.y == b.y; }),
                 points.end());
    if (points.size() < 3) return points;
    // Each pass pushes a point at most once, so twice the point count is enough room for both
    // chains.
    std::vector<IntPoint> hull(2 * points.size());
    size_t k = 0;
    // First chain, left to right. A point is popped when the next one makes no strictly positive
    // turn, which also removes collinear points.
    for (size_t i = 0; i < points.size(); i++) {
        while (k >= 2 && Cross(hull[k - 2], hull[k - 1], points[i]) <= 0) k--;
        hull[k++] = points[i];
    }
    // Second chain, back from the last but one point. The bound lower keeps the rightmost point,
    // shared by both chains, from being popped.
    for (size_t i = points.size() - 1, lower = k + 1; i > 0; i--) {
        while (k >= lower && Cross(hull[k - 2], hull[k - 1], points[i - 1]) <= 0) k--;
        hull[k++] = points[i - 1];
    }
    // The second pass ends on the starting point again, so that duplicate is cut off. Collinear
    // input such as (0,0), (1,1), (2,2) shrinks to its two ends here.
    hull.resize(k - 1);
    return hull;
}

// Vertex offsets from the reference point whose screen positions come out exactly as the given points:
// a non-negative sum truncates to its integer part, so a fraction below one may be added.
std::vector<POLYVERTEX2D_TYP> OffsetsFor(const std::vector<IntPoint>& points, int posX, int posY,
                                         FuzzedDataProvider& in) {
    std::vector<POLYVERTEX2D_TYP> vertices;
    for (const IntPoint& p : points) {
        // Eighths are exact in a float, so the sum does not round up to the next pixel. For p.x
        // 10, posX 300 and fx 0.875 the offset is -289.125, and adding 300 gives 10.875, which
        // truncates to 10.
        float fx = static_cast<float>(in.ConsumeIntegralInRange<int>(0, 7)) / 8.0f;
        float fy = static_cast<float>(in.ConsumeIntegralInRange<int>(0, 7)) / 8.0f;
        vertices.push_back(POLYVERTEX2D_TYP{static_cast<float>(p.x - posX) + fx, static_cast<float>(p.y - posY) + fy});
    }
    return vertices;
}

void FuzzFiller(FuzzedDataProvider& in, const PixelBox& clip, GuardedRaster& raster8, GuardedRaster& raster16) {
    const int wanted = in.ConsumeIntegralInRange<int>(3, 24);
    std::vector<IntPoint> points;
    for (int i = 0; i < wanted; i++) {
        // Points come from inside the clip rectangle, and hull vertices are a subset of them, so
        // the filler's precondition holds. Braced initialisation evaluates left to right, so x is
        // consumed before y and an input replays identically.
        points.push_back(IntPoint{in.ConsumeIntegralInRange<int>(clip.left, clip.right),
                                  in.ConsumeIntegralInRange<int>(clip.top, clip.bottom)});
    }
    std::vector<IntPoint> hull = ConvexHull(points);
    // Coincident or collinear points leave no polygon with an area to fill.
    if (hull.size() < 3) return;
    if (in.ConsumeBool()) std::reverse(hull.begin(), hull.end());
    std::rotate(hull.begin(), hull.begin() + in.ConsumeIntegralInRange<size_t>(0, hull.size() - 1), hull.end());

    const int posX = in.ConsumeIntegralInRange<int>(-1000, 2000);
    const int posY = in.ConsumeIntegralInRange<int>(-1000, 2000);
    std::vector<POLYVERTEX2D_TYP> vertices = OffsetsFor(hull, posX, posY, in);
    POLYGON2D_TYP poly{};
    poly.state = 1;
    poly.vertex_count = static_cast<int>(vertices.size());
    poly.pos_x = posX;
    poly.pos_y = posY;
    poly.color = ChooseColor(in);
    // poly only borrows the array, so vertices must outlive the draw calls and must not be resized
    // before them.
    poly.vertices = vertices.data();

    // The allowed area is the hull's own box, usually tighter than the clip rectangle, so an
    // overshoot that stays within the clip is still caught.
    PixelBox box{hull[0].x, hull[0].y, hull[0].x, hull[0].y};
    for (const IntPoint& p : hull) {
        box.left = std::min(box.left, p.x);
        box.right = std::max(box.right, p.x);
        box.top = std::min(box.top, p.y);
        box.bottom = std::max(box.bottom, p.y);
    }

    int wx = 0, wy = 0;
    // The raster outlives the input, and Reset clears only rows the previous Scan recorded. The
    // order must stay Reset, draw, Scan, check.
    raster8.Reset();
    Draw_Filled_Polygon2D(&poly, raster8.Pixels(), raster8.Pitch());
    raster8.Scan();
    FUZZ_CHECK(raster8.UntouchedOutside(box, wx, wy),
               "Draw_Filled_Polygon2D of %d vertices (first (%d, %d)) wrote pixel (%d, %d) outside %d..%d x %d..%d",
               poly.vertex_count, hull[0].x, hull[0].y, wx, wy, box.left, box.right, box.top, box.bottom);
    raster16.Reset();
    Draw_Filled_Polygon2D16(&poly, raster16.Pixels(), raster16.Pitch());
    raster16.Scan();
    FUZZ_CHECK(raster16.UntouchedOutside(box, wx, wy),
               "Draw_Filled_Polygon2D16 of %d vertices (first (%d, %d)) wrote pixel (%d, %d) outside %d..%d x %d..%d",
               poly.vertex_count, hull[0].x, hull[0].y, wx, wy, box.left, box.right, box.top, box.bottom);
}

void FuzzOutlineAndBox(FuzzedDataProvider& in, const PixelBox& clip, GuardedRaster& raster8,
                       GuardedRaster& raster16) {
    const int count = in.ConsumeIntegralInRange<int>(1, 16);
    std::vector<POLYVERTEX2D_TYP> vertices;
    for (int i = 0; i < count; i++) {
        // Quarter-pixel offsets within +-8000. With the position halved to +-8000 below, the
        // screen coordinates stay within +-16000.
        vertices.push_back(POLYVERTEX2D_TYP{static_cast<float>(in.ConsumeIntegralInRange<int>(-32000, 32000)) / 4.0f,
                                            static_cast<float>(in.ConsumeIntegralInRange<int>(-32000, 32000)) / 4.0f});
    }
    POLYGON2D_TYP poly{};
    // State 0 must make the 8-bit outline return 0 and draw nothing; 1 and 2 must both return 1.
    poly.state = in.ConsumeIntegralInRange<int>(0, 2);
    poly.vertex_count = count;
    poly.pos_x = ChooseCoordinate(in, kRasterWidth) / 2;
    poly.pos_y = ChooseCoordinate(in, kRasterHeight) / 2;
    poly.color = ChooseColor(in);
    poly.vertices = vertices.data();

    int wx = 0, wy = 0;
    raster8.Reset();
    int drawn = Draw_Polygon2D(&poly, raster8.Pixels(), raster8.Pitch());
    raster8.Scan();
    FUZZ_CHECK(drawn == (poly.state != 0 ? 1 : 0), "Draw_Polygon2D returned %d for state %d", drawn, poly.state);
    FUZZ_CHECK(raster8.UntouchedOutside(clip, wx, wy), "Draw_Polygon2D of %d vertices wrote pixel (%d, %d)", count, wx,
               wy);
    if (poly.state == 0) FUZZ_CHECK(!raster8.AnyChanged(), "Draw_Polygon2D drew with state 0");
    raster16.Reset();
    Draw_Polygon2D16(&poly, raster16.Pixels(), raster16.Pitch());
    raster16.Scan();
    FUZZ_CHECK(raster16.UntouchedOutside(clip, wx, wy), "Draw_Polygon2D16 of %d vertices wrote pixel (%d, %d)", count,
               wx, wy);

    // Inverted start values: if the routine left them unset, the (0, 0) check below would fail.
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    FUZZ_CHECK(Find_Bounding_Box_Poly2D(&poly, minX, maxX, minY, maxY) == 1, "bounding box refused %d vertices",
               count);
    FUZZ_CHECK(minX <= 0.0f && maxX >= 0.0f && minY <= 0.0f && maxY >= 0.0f, "box %g..%g x %g..%g misses (0, 0)",
               minX, maxX, minY, maxY);
    // The box is compared with the raw offsets, without pos_x and pos_y, so it is relative to the
    // reference point.
    for (const POLYVERTEX2D_TYP& v : vertices) {
        FUZZ_CHECK(v.x >= minX && v.x <= maxX && v.y >= minY && v.y <= maxY, "box %g..%g x %g..%g misses (%g, %g)",
                   minX, maxX, minY, maxY, v.x, v.y);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Static, so the buffers are allocated once and carry their last Scan result into the next
    // input's Reset.
    static GuardedRaster raster8(kRasterWidth, kRasterHeight, 1);
    static GuardedRaster raster16(kRasterWidth, kRasterHeight, 2);

    FuzzedDataProvider in(data, size);
    // Exhausted input yields false and range minimums, so empty data takes the outline branch with
    // the one-pixel clip box (1, 0)-(1, 0).
    const bool filler = in.ConsumeBool();
    const PixelBox clip = ChooseClipBox(in);
    // Must be a named object: its destructor restores the clip globals, so they hold this input's
    // rectangle until the routines have finished.
    ClipRectangle scope(clip.left, clip.top, clip.right, clip.bottom);
    if (filler) {
        FuzzFiller(in, clip, raster8, raster16);
    } else {
        FuzzOutlineAndBox(in, clip, raster8, raster16);
    }
    return 0;
}

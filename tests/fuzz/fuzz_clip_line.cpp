// Fuzzes Clip_Line and the clipped line drawers. For any end points within +-16000 and any clip
// rectangle: a kept segment has both ends inside the rectangle and on the original segment (within the
// two pixels that the truncating and rounded intersections may lose), a refused one leaves its arguments alone,
// and Draw_Clip_Line / Draw_Clip_Line16 never write outside the rectangle.

#include <algorithm>
#include <cmath>

#include "FuzzSupport.h"

using namespace fuzzsupport;

namespace {

// Distance of (px, py) from the infinite line through the two end points (or from the point when
// the segment is a single point).
double DistanceFromLine(double px, double py, int x1, int y1, int x2, int y2) {
    double dx = x2 - x1, dy = y2 - y1;
    double length = std::sqrt(dx * dx + dy * dy);
    if (length == 0.0) return std::hypot(px - x1, py - y1);
    return std::fabs(dy * (px - x1) - dx * (py - y1)) / length;
}

void CheckClippedEnd(int x, int y, int x1, int y1, int x2, int y2, const PixelBox& clip) {
    FUZZ_CHECK(clip.Contains(x, y), "clipped end (%d, %d) of (%d, %d)-(%d, %d) is outside %d..%d x %d..%d", x, y,
               x1, y1, x2, y2, clip.left, clip.right, clip.top, clip.bottom);
    double off = DistanceFromLine(x, y, x1, y1, x2, y2);
    FUZZ_CHECK(off <= 2.0 + 1e-9, "clipped end (%d, %d) lies %.3f pixels off the line (%d, %d)-(%d, %d)", x, y,
               off, x1, y1, x2, y2);
    // On the segment, not only on its line: within the end points' box widened by those pixels.
    FUZZ_CHECK(x >= std::min(x1, x2) - 2 && x <= std::max(x1, x2) + 2 && y >= std::min(y1, y2) - 2 &&
                   y <= std::max(y1, y2) + 2,
               "clipped end (%d, %d) lies beyond the segment (%d, %d)-(%d, %d)", x, y, x1, y1, x2, y2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static GuardedRaster raster8(kRasterWidth, kRasterHeight, 1);
    static GuardedRaster raster16(kRasterWidth, kRasterHeight, 2);

    FuzzedDataProvider in(data, size);
    const PixelBox clip = ChooseClipBox(in);
    ClipRectangle scope(clip.left, clip.top, clip.right, clip.bottom);

    const int x1 = ChooseCoordinate(in, kRasterWidth), y1 = ChooseCoordinate(in, kRasterHeight);
    const int x2 = ChooseCoordinate(in, kRasterWidth), y2 = ChooseCoordinate(in, kRasterHeight);
    const int color = ChooseColor(in);

    int cx1 = x1, cy1 = y1, cx2 = x2, cy2 = y2;
    int kept = Clip_Line(cx1, cy1, cx2, cy2);
    FUZZ_CHECK(kept == 0 || kept == 1, "Clip_Line returned %d", kept);
    if (kept) {
        CheckClippedEnd(cx1, cy1, x1, y1, x2, y2, clip);
        CheckClippedEnd(cx2, cy2, x1, y1, x2, y2, clip);
        if (clip.Contains(x1, y1) && clip.Contains(x2, y2)) {
            FUZZ_CHECK(cx1 == x1 && cy1 == y1 && cx2 == x2 && cy2 == y2,
                       "a segment wholly inside was changed to (%d, %d)-(%d, %d)", cx1, cy1, cx2, cy2);
        }
    } else {
        FUZZ_CHECK(cx1 == x1 && cy1 == y1 && cx2 == x2 && cy2 == y2,
                   "a refused segment (%d, %d)-(%d, %d) was changed to (%d, %d)-(%d, %d)", x1, y1, x2, y2, cx1, cy1,
                   cx2, cy2);
        FUZZ_CHECK(!(clip.Contains(x1, y1) || clip.Contains(x2, y2)),
                   "segment (%d, %d)-(%d, %d) with an end inside the rectangle was refused", x1, y1, x2, y2);
    }

    int wx = 0, wy = 0;
    raster8.Reset();
    FUZZ_CHECK(Draw_Clip_Line(x1, y1, x2, y2, color, raster8.Pixels(), raster8.Pitch()) == 1,
               "Draw_Clip_Line did not return 1");
    raster8.Scan();
    FUZZ_CHECK(raster8.UntouchedOutside(clip, wx, wy), "Draw_Clip_Line (%d, %d)-(%d, %d) wrote pixel (%d, %d)", x1,
               y1, x2, y2, wx, wy);
    FUZZ_CHECK(raster8.AnyChanged() == (kept == 1), "Draw_Clip_Line drew %s for a %s segment",
               raster8.AnyChanged() ? "something" : "nothing", kept ? "kept" : "refused");

    raster16.Reset();
    FUZZ_CHECK(Draw_Clip_Line16(x1, y1, x2, y2, color, raster16.Pixels(), raster16.Pitch()) == 1,
               "Draw_Clip_Line16 did not return 1");
    raster16.Scan();
    FUZZ_CHECK(raster16.UntouchedOutside(clip, wx, wy), "Draw_Clip_Line16 (%d, %d)-(%d, %d) wrote pixel (%d, %d)",
               x1, y1, x2, y2, wx, wy);
    return 0;
}

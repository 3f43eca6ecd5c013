// Fuzzes the triangle fillers: the three drivers with any vertices within +-16000, and the four
// half-fillers called directly with flat-topped or flat-bottomed triangles as the drivers hand them
// (y3 > y1). Nothing may be written outside the clip rectangle, nor outside the triangle's box (one
// pixel of slack across for the accumulated edge steps); the 16-bit driver writes nothing at all.

#include <algorithm>

#include "FuzzSupport.h"

using namespace fuzzsupport;

namespace {

typedef void (*Filler)(int, int, int, int, int, int, int, unsigned char*, int);

struct Routine {
    const char* name;
    Filler fill;
    enum Shape { AnyVertices, FlatTop, FlatBottom } shape;
};

const Routine kRoutines[] = {
    {"Draw_Triangle_2D", Draw_Triangle_2D, Routine::AnyVertices},
    {"Draw_TriangleFP_2D", Draw_TriangleFP_2D, Routine::AnyVertices},
    {"Draw_Triangle_2D16", Draw_Triangle_2D16, Routine::AnyVertices},
    {"Draw_Top_Tri", Draw_Top_Tri, Routine::FlatTop},
    {"Draw_Bottom_Tri", Draw_Bottom_Tri, Routine::FlatBottom},
    {"Draw_Top_TriFP", Draw_Top_TriFP, Routine::FlatTop},
    {"Draw_Bottom_TriFP", Draw_Bottom_TriFP, Routine::FlatBottom},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static GuardedRaster raster(kRasterWidth, kRasterHeight, 1);

    FuzzedDataProvider in(data, size);
    const Routine& routine = kRoutines[in.ConsumeIntegralInRange<size_t>(0, sizeof kRoutines / sizeof kRoutines[0] - 1)];
    const PixelBox clip = ChooseClipBox(in);
    ClipRectangle scope(clip.left, clip.top, clip.right, clip.bottom);

    int x1 = ChooseCoordinate(in, kRasterWidth), y1 = ChooseCoordinate(in, kRasterHeight);
    int x2 = ChooseCoordinate(in, kRasterWidth), y2 = ChooseCoordinate(in, kRasterHeight);
    int x3 = ChooseCoordinate(in, kRasterWidth), y3 = ChooseCoordinate(in, kRasterHeight);
    const int color = ChooseColor(in);

    // The half-fillers' contract: a flat edge on one row and the third vertex strictly below the top.
    if (routine.shape == Routine::FlatTop) {
        if (y3 == y1) return 0;
        if (y3 < y1) std::swap(y1, y3);
        y2 = y1;
    } else if (routine.shape == Routine::FlatBottom) {
        if (y3 == y1) return 0;
        if (y3 < y1) std::swap(y1, y3);
        y2 = y3;
    }

    raster.Reset();
    routine.fill(x1, y1, x2, y2, x3, y3, color, raster.Pixels(), raster.Pitch());
    raster.Scan();

    const PixelBox box{std::min({x1, x2, x3}) - 1, std::min({y1, y2, y3}), std::max({x1, x2, x3}) + 1,
                       std::max({y1, y2, y3})};
    int wx = 0, wy = 0;
    FUZZ_CHECK(raster.UntouchedOutside(clip, wx, wy),
               "%s (%d, %d) (%d, %d) (%d, %d) wrote pixel (%d, %d) outside the clip rectangle %d..%d x %d..%d",
               routine.name, x1, y1, x2, y2, x3, y3, wx, wy, clip.left, clip.right, clip.top, clip.bottom);
    FUZZ_CHECK(raster.UntouchedOutside(box, wx, wy), "%s (%d, %d) (%d, %d) (%d, %d) wrote pixel (%d, %d) outside its box",
               routine.name, x1, y1, x2, y2, x3, y3, wx, wy);
    if (routine.fill == Draw_Triangle_2D16) {
        FUZZ_CHECK(!raster.AnyChanged(), "Draw_Triangle_2D16 wrote pixels");
    }
    return 0;
}

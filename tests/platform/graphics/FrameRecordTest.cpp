// Frame records and damage: the sequence match, the merge into disjoint rectangles, and the claim the
// design rests on, checked on a toy rasteriser: a frame repainted only inside the damage of its
// operations against the last frame's is the frame drawn in full. The bounds are checked against what
// the cairo canvas really draws.

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Host/Graphics.h"
#include "graphics/FrontEnd.h"
#include "graphics/FrameRecord.h"
#include "graphics/GraphicsInternal.h"

using namespace Host;
using namespace Host::Graphics;
using namespace Host::Graphics::detail;

namespace {

// Seal comes after the last field is set, as in the other builders here, so the sealed record
// reflects the finished operation. The toy rasteriser below paints with the record's hash.
DrawRecord Fill(uint32_t argb, int width, int height) {
    DrawRecord r;
    r.kind = DrawKind::kFill;
    r.argb = argb;
    r.bounds = DeviceRect(0, 0, width, height);
    r.Seal();
    return r;
}

// The stamp stands for the picture's content: two records with the same place but different stamps
// count as different drawing. The place is in canvas units, while the bounds are device pixels
// worked out from it at the given scale.
DrawRecord Picture(uint64_t stamp, int x, int y, int w, int h, double scale = 1.0) {
    DrawRecord r;
    r.kind = DrawKind::kPicture;
    r.pictureStamp = stamp;
    r.place = Rectangle(x, y, w, h);
    r.bounds = PictureBounds(r.place, scale);
    r.Seal();
    return r;
}

// The operations keep the order given, which is drawing order. Callers put a Fill first unless
// they are testing its absence.
FrameRecord Frame(std::vector<DrawRecord> ops, int width = 800, int height = 480, double scale = 1.0) {
    FrameRecord f;
    f.width = width;
    f.height = height;
    f.scale = scale;
    f.ops = std::move(ops);
    return f;
}

// Rectangles are half-open: the right and bottom edges are outside. DeviceRect(0, 0, 10, 10) holds
// x and y from 0 to 9.
bool Covers(const std::vector<DeviceRect>& rects, int x, int y) {
    for (const DeviceRect& r : rects)
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
    return false;
}

// Tests pixel by pixel, so several rectangles may cover the area between them with none holding it
// whole. An empty area counts as covered, which the random merge test relies on for inputs lying
// wholly off the surface.
bool Covers(const std::vector<DeviceRect>& rects, const DeviceRect& area) {
    for (int y = area.top; y < area.bottom; y++)
        for (int x = area.left; x < area.right; x++)
            if (!Covers(rects, x, y)) return false;
    return true;
}

::testing::AssertionResult Disjoint(const std::vector<DeviceRect>& rects) {
    // The inner loop starts at i + 1, so each pair is tested once and no rectangle is compared
    // with itself.
    for (size_t i = 0; i < rects.size(); i++)
        for (size_t j = i + 1; j < rects.size(); j++)
            if (Overlap(rects[i], rects[j])) return ::testing::AssertionFailure() << "rectangles " << i << " and " << j << " overlap";
    return ::testing::AssertionSuccess();
}

// ---- damage of typical frames --------------------------------------------------------------------------

TEST(Damage, NothingWhenTheFrameRepeats) {
    FrameRecord a = Frame({Fill(0xFF000000, 800, 480), Picture(1, 0, 0, 800, 480), Picture(2, 100, 100, 32, 32)});
    FrameRecord b = a;
    EXPECT_TRUE(Damage(&a, b).empty());
}

TEST(Damage, EverythingWithoutALastFrameOrWhenSizeOrScaleChanged) {
    FrameRecord a = Frame({Fill(0xFF000000, 800, 480)});
    const std::vector<DeviceRect> whole{DeviceRect(0, 0, 800, 480)};
    EXPECT_EQ(Damage(nullptr, a), whole);
    // The size and the scale double together here; the next case keeps 800 by 480 and changes the
    // scale alone, to show that a scale change is enough by itself.
    FrameRecord bigger = Frame({Fill(0xFF000000, 1600, 960)}, 1600, 960, 2.0);
    EXPECT_EQ(Damage(&a, bigger), std::vector<DeviceRect>{DeviceRect(0, 0, 1600, 960)});
    FrameRecord rescaled = Frame({Fill(0xFF000000, 800, 480)}, 800, 480, 1.5);
    EXPECT_EQ(Damage(&a, rescaled), whole);
    // Without a fill first, the pixels depend on what was there before the frame.
    FrameRecord noFill = Frame({Picture(1, 10, 10, 20, 20)});
    // The frame is compared with itself, so a plain comparison of operations would find nothing to
    // repaint. The missing fill must win over that match.
    EXPECT_EQ(Damage(&noFill, noFill), whole);
}

TEST(Damage, AMovedSpriteDamagesItsOldAndNewPlaceAsSeparateRectangles) {
    FrameRecord a = Frame({Fill(0xFF000000, 800, 480), Picture(1, 0, 0, 800, 480), Picture(2, 100, 100, 32, 32),
                           Picture(3, 600, 300, 32, 32)});
    FrameRecord b = a;
    // Before any margin, the old place spans x 600 to 632 and y 300 to 332, the new one x 610 to
    // 642 and y 290 to 322. They share a 22 by 22 square, so the merge has to join them.
    b.ops[3] = Picture(3, 610, 290, 32, 32);
    std::vector<DeviceRect> damage = Damage(&a, b);
    ASSERT_EQ(damage.size(), 1u) << "old and new place overlap: one rectangle";
    EXPECT_TRUE(Covers(damage, PictureBounds(Rectangle(600, 300, 32, 32), 1.0)));
    EXPECT_TRUE(Covers(damage, PictureBounds(Rectangle(610, 290, 32, 32), 1.0)));

    FrameRecord c = a;
    c.ops[2] = Picture(2, 120, 100, 32, 32);  // a small move of one sprite
    c.ops[3] = Picture(3, 620, 320, 32, 32);  // and of another far away
    damage = Damage(&a, c);
    EXPECT_EQ(damage.size(), 2u) << "far apart: not one box around both";
    EXPECT_TRUE(Disjoint(damage));
    long long area = 0;
    for (const DeviceRect& r : damage) area += r.Area();
    // Before margins, the sprites sweep 52 by 32 and 52 by 52 pixels, 4368 in total. One box
    // around both would be 552 by 252, or 139104, so the limit tells the two outcomes apart with
    // room for margins.
    EXPECT_LT(area, 10000);
}

// Only the stamp differs, 7 against 8. The damage must be exactly the picture's bounds, neither
// empty nor grown.
TEST(Damage, APictureDrawnIntoSinceCountsAsChangedAtTheSamePlace) {
    FrameRecord a = Frame({Fill(0xFF000000, 800, 480), Picture(7, 300, 200, 50, 40)});
    FrameRecord b = Frame({Fill(0xFF000000, 800, 480), Picture(8, 300, 200, 50, 40)});
    std::vector<DeviceRect> damage = Damage(&a, b);
    ASSERT_EQ(damage.size(), 1u);
    EXPECT_EQ(damage[0], PictureBounds(Rectangle(300, 200, 50, 40), 1.0));
}

TEST(Damage, AnOperationInsertedOrRemovedInTheMiddleDamagesOnlyItself) {
    std::vector<DrawRecord> ops{Fill(0xFF000000, 800, 480), Picture(1, 0, 0, 800, 480)};
    for (int i = 0; i < 8; i++) ops.push_back(Picture(10 + i, 80 * i, 50, 30, 30));
    FrameRecord a = Frame(ops);
    FrameRecord b = a;
    DrawRecord extra = Picture(99, 400, 400, 30, 30);
    // Inserting at index 5 shifts the pictures stamped 13 to 17 by one. Comparing the frames index
    // by index would report those as changed too; the sequence match has to line them up again.
    // Damage is then taken in both directions, so the same pair covers insertion and removal.
    b.ops.insert(b.ops.begin() + 5, extra);
    EXPECT_EQ(Damage(&a, b), std::vector<DeviceRect>{extra.bounds});
    EXPECT_EQ(Damage(&b, a), std::vector<DeviceRect>{extra.bounds});
}

TEST(Damage, TwoOperationsSwappedDamageWhereEitherWas) {
    // The later one is drawn over the earlier one: their order decides the pixels where they meet.
    FrameRecord a = Frame({Fill(0xFF000000, 800, 480), Picture(1, 100, 100, 40, 40), Picture(2, 120, 120, 40, 40)});
    FrameRecord b = Frame({Fill(0xFF000000, 800, 480), Picture(2, 120, 120, 40, 40), Picture(1, 100, 100, 40, 40)});
    std::vector<DeviceRect> damage = Damage(&a, b);
    EXPECT_FALSE(damage.empty());
    // The pictures span 100 to 140 and 120 to 160 on both axes and meet in the square from 120 to
    // 140. The match may keep either one in place, so the test demands just that shared square and
    // not an exact rectangle.
    EXPECT_TRUE(Covers(damage, DeviceRect(120, 120, 140, 140)));
}

TEST(Damage, ColourWidthFontAndTextEachCount) {
    // The place carries just the anchor point, with zero width and height. The area the text can
    // touch comes from TextBounds, which needs the size and string as well.
    auto text = [](uint32_t argb, int style, int size, const std::string& s) {
        DrawRecord r;
        r.kind = DrawKind::kText;
        r.argb = argb;
        r.fontStyle = style;
        r.fontSize = size;
        r.text = s;
        r.place = Rectangle(50, 50, 0, 0);
        r.bounds = TextBounds(Point(50, 50), size, s, 1.0);
        r.Seal();
        return r;
    };
    // Points go in pairs, two ends per segment, so a polyline repeats its inner points. The bounds
    // are taken from r.points because the parameter has been moved from by then.
    auto lines = [](uint32_t argb, int width, std::vector<Point> points) {
        DrawRecord r;
        r.kind = DrawKind::kLines;
        r.argb = argb;
        r.lineWidth = width;
        r.points = std::move(points);
        r.bounds = LineBounds(r.points, width, 1.0);
        r.Seal();
        return r;
    };
    const DrawRecord base[] = {text(0xFFFFFFFF, 2, 24, "12"), lines(0xFFFFFFFF, 2, {Point(10, 10), Point(90, 40)})};
    // Each entry departs from the base of its kind in one respect: colour, style, size or string
    // for text; colour, width, an end point or an added segment for lines. A property left out of
    // the comparison therefore fails on its own entry.
    const DrawRecord changed[] = {
        text(0xFFFFFF00, 2, 24, "12"), text(0xFFFFFFFF, 3, 24, "12"), text(0xFFFFFFFF, 2, 25, "12"),
        text(0xFFFFFFFF, 2, 24, "13"), lines(0xFFFF0000, 2, {Point(10, 10), Point(90, 40)}),
        lines(0xFFFFFFFF, 3, {Point(10, 10), Point(90, 40)}), lines(0xFFFFFFFF, 2, {Point(10, 10), Point(90, 41)}),
        lines(0xFFFFFFFF, 2, {Point(10, 10), Point(90, 40), Point(90, 40), Point(95, 45)})};
    for (const DrawRecord& c : changed) {
        const DrawRecord& b = base[c.kind == DrawKind::kText ? 0 : 1];
        // Checks the record comparison directly, then its effect through Damage, where a wrongly
        // matched operation would leave stale pixels.
        EXPECT_FALSE(SamePixels(b, c));
        FrameRecord a = Frame({Fill(0xFF000000, 800, 480), b});
        FrameRecord n = Frame({Fill(0xFF000000, 800, 480), c});
        EXPECT_FALSE(Damage(&a, n).empty()) << "text " << c.text << " width " << c.lineWidth;
    }
}

// ---- merging ----------------------------------------------------------------------------------------

TEST(MergeRects, KeepsFarRectanglesApartJoinsNearOnesAndCutsToTheSurface) {
    // The expected lists are compared element by element, so the order of the output counts too. A
    // joined rectangle is the box around its inputs and may hold pixels of neither: the
    // side-by-side case fills the gap from x 10 to 12, and the overlapping case the two empty
    // corners.
    struct Case {
        const char* what;
        std::vector<DeviceRect> in;
        std::vector<DeviceRect> out;
    };
    const Case cases[] = {
        {"far apart", {DeviceRect(0, 0, 10, 10), DeviceRect(500, 300, 510, 310)},
         {DeviceRect(0, 0, 10, 10), DeviceRect(500, 300, 510, 310)}},
        {"overlapping", {DeviceRect(0, 0, 100, 100), DeviceRect(50, 50, 150, 150)}, {DeviceRect(0, 0, 150, 150)}},
        {"side by side", {DeviceRect(0, 0, 10, 10), DeviceRect(12, 0, 20, 10)}, {DeviceRect(0, 0, 20, 10)}},
        {"inside another", {DeviceRect(0, 0, 100, 100), DeviceRect(10, 10, 20, 20)}, {DeviceRect(0, 0, 100, 100)}},
        {"past the edges", {DeviceRect(-5, -5, 10, 10), DeviceRect(790, 470, 900, 900)},
         {DeviceRect(0, 0, 10, 10), DeviceRect(790, 470, 800, 480)}},
        {"outside or empty", {DeviceRect(900, 0, 950, 10), DeviceRect(5, 5, 5, 50)}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(MergeRects(c.in, 800, 480), c.out) << c.what;
}

TEST(MergeRects, AlwaysGivesFewDisjointRectanglesCoveringTheInput) {
    // The fixed seed gives the same number sequence on each run, so a failing round can be
    // reproduced.
    std::mt19937 random(21);
    for (int round = 0; round < 200; round++) {
        std::vector<DeviceRect> in;
        int count = 1 + static_cast<int>(random() % 40);
        for (int i = 0; i < count; i++) {
            // Corners run from -10 to 209 and from -10 to 129 on a 200 by 120 surface, so some
            // inputs stick out over an edge and some miss the surface altogether.
            int x = static_cast<int>(random() % 220) - 10, y = static_cast<int>(random() % 140) - 10;
            int w = 1 + static_cast<int>(random() % 30), h = 1 + static_cast<int>(random() % 30);
            in.emplace_back(x, y, x + w, y + h);
        }
        std::vector<DeviceRect> out = MergeRects(in, 200, 120);
        ASSERT_LE(out.size(), kMaxDamageRects);
        ASSERT_TRUE(Disjoint(out)) << "round " << round;
        // Inputs are cut to the surface first, since the merge owes no cover beyond it. The next
        // check asks the reverse: an output equal to its own cut lies within the surface.
        for (const DeviceRect& r : in) ASSERT_TRUE(Covers(out, Intersection(r, DeviceRect(0, 0, 200, 120))));
        for (const DeviceRect& r : out) ASSERT_TRUE(Intersection(r, DeviceRect(0, 0, 200, 120)) == r);
    }
}

// ---- the claim, on a toy rasteriser ----------------------------------------------------------------------

// Each operation mixes its hash into every pixel of its bounds, in order: a different operation, order
// or place changes the pixels, as drawing does.
struct ToyTarget {
    int width, height;
    std::vector<uint64_t> pixels;
    ToyTarget(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h, 0) {}
    void Draw(const DrawRecord& op, const DeviceRect& clip) {
        // Cutting to the surface as well as to the clip keeps the index below in range for
        // pictures that hang over an edge.
        DeviceRect area = Intersection(Intersection(op.bounds, clip), DeviceRect(0, 0, width, height));
        for (int y = area.top; y < area.bottom; y++)
            for (int x = area.left; x < area.right; x++) {
                uint64_t& p = pixels[static_cast<size_t>(y) * width + x];
                // A fill discards the old value, so pixels after it depend on this frame alone.
                // For the rest, xor, multiplication by an odd number and addition can all be
                // undone modulo 2^64, so two pixels that differ before an operation still differ
                // after it, and a stale pixel can't be hidden by later drawing.
                p = op.kind == DrawKind::kFill ? op.hash : (p ^ op.hash) * 0x9E3779B97F4A7C15ull + 1;
            }
    }
    void DrawFrame(const FrameRecord& frame) {
        for (const DrawRecord& op : frame.ops) Draw(op, DeviceRect(0, 0, width, height));
    }
    // Within a rectangle the whole frame is replayed in its own order, clipped. The leading fill
    // wipes the old pixels there first; without it the new operations would mix into last frame's
    // values.
    void Repaint(const FrameRecord& frame, const std::vector<DeviceRect>& damage) {
        for (const DeviceRect& r : damage)
            for (const DrawRecord& op : frame.ops) Draw(op, r);
    }
};

// A random frame of a small field: a fill, then pictures at random places from a small set of stamps.
FrameRecord RandomFrame(std::mt19937& random, int width, int height) {
    FrameRecord f = Frame({Fill(0xFF000000, width, height)}, width, height);
    // Zero to 11 pictures, 4 to 23 pixels a side, starting up to 8 pixels left of or above the
    // field. With just five stamps repeats are common, which gives the sequence match look-alike
    // operations to choose between.
    int count = static_cast<int>(random() % 12);
    for (int i = 0; i < count; i++)
        f.ops.push_back(Picture(1 + random() % 5, static_cast<int>(random() % width) - 8,
                                static_cast<int>(random() % height) - 8, 4 + static_cast<int>(random() % 20),
                                4 + static_cast<int>(random() % 20)));
    return f;
}

// The next frame: some operations moved, removed, inserted, swapped or redrawn from a changed picture.
FrameRecord Edit(std::mt19937& random, const FrameRecord& last) {
    FrameRecord f = last;
    // Zero edits is a wanted outcome: the frame repeats and the damage must still give the right
    // pixels.
    int edits = static_cast<int>(random() % 4);
    for (int e = 0; e < edits; e++) {
        size_t n = f.ops.size();
        // The index starts at 1 so that the fill at 0 is not moved, removed or swapped. With the
        // fill alone, i is 1 and equals n: the i < n guards skip the edit, and just the insertion
        // can take effect.
        size_t i = 1 + (n > 1 ? random() % (n - 1) : 0);
        switch (random() % 5) {
            case 0:
                if (i < n) f.ops[i] = Picture(f.ops[i].pictureStamp, f.ops[i].place.x + static_cast<int>(random() % 7) - 3,
                                              f.ops[i].place.y + 2, f.ops[i].place.width, f.ops[i].place.height);
                break;
            case 1:
                if (i < n) f.ops.erase(f.ops.begin() + static_cast<long>(i));
                break;
            case 2:
                f.ops.insert(f.ops.begin() + static_cast<long>(std::min(i, n)),
                             Picture(6, static_cast<int>(random() % f.width), static_cast<int>(random() % f.height), 9, 9));
                break;
            case 3:
                // The last operation has no successor to swap with, hence i + 1 rather than i.
                if (i + 1 < n) std::swap(f.ops[i], f.ops[i + 1]);
                break;
            default:
                // Stamps 100 to 102 lie outside the range the other cases create, so this reads as
                // the same place drawn from changed content. A second redraw may pick the same
                // stamp again and change nothing.
                if (i < n) f.ops[i] = Picture(100 + random() % 3, f.ops[i].place.x, f.ops[i].place.y,
                                              f.ops[i].place.width, f.ops[i].place.height);
                break;
        }
    }
    return f;
}

TEST(Damage, RepaintingOnlyTheDamageGivesTheFullFrameAndDroppingARectangleIsCaught) {
    std::mt19937 random(2026);
    const int width = 96, height = 64;
    int dropsCaught = 0, dropsTried = 0;
    for (int round = 0; round < 300; round++) {
        FrameRecord last = RandomFrame(random, width, height);
        ToyTarget tracked(width, height);
        tracked.DrawFrame(last);
        for (int frame = 0; frame < 6; frame++) {
            FrameRecord now = Edit(random, last);
            std::vector<DeviceRect> damage = Damage(&last, now);
            // Copying the tracked target is as good as starting blank, because the full-size fill
            // overwrites it. The tracked one is carried on through six frames, so an error in one
            // repaint would stay visible in later ones.
            ToyTarget full = tracked;
            full.DrawFrame(now);
            // Taken before the repaint: it still shows the last frame and is the starting point
            // for the trials with a rectangle left out.
            ToyTarget before = tracked;
            tracked.Repaint(now, damage);
            ASSERT_EQ(tracked.pixels, full.pixels) << "round " << round << " frame " << frame;
            // The same frame with one damaged rectangle left out: wherever that rectangle's pixels really
            // changed, the comparison shows it.
            for (size_t skip = 0; skip < damage.size(); skip++) {
                ToyTarget missed = before;
                std::vector<DeviceRect> less = damage;
                less.erase(less.begin() + static_cast<long>(skip));
                missed.Repaint(now, less);
                bool changedThere = false;
                const DeviceRect& r = damage[skip];
                for (int y = r.top; y < r.bottom && !changedThere; y++)
                    for (int x = r.left; x < r.right && !changedThere; x++) {
                        size_t at = static_cast<size_t>(y) * width + x;
                        // Indexes the pixels straight from the damage rectangle, which must
                        // therefore lie within the surface.
                        changedThere = before.pixels[at] != full.pixels[at];
                    }
                // Damage may be larger than the real change: swapping two pictures that don't meet
                // alters no pixel. Leaving out such a rectangle can't be noticed, so it isn't
                // counted as a trial.
                if (!changedThere) continue;
                dropsTried++;
                // The damage rectangles are disjoint, so no other one repaints the pixels left out
                // and the difference has to remain.
                if (missed.pixels != full.pixels) dropsCaught++;
            }
            last = now;
        }
    }
    // Guards against an empty success: with no trials, the equality below would hold as 0 == 0.
    EXPECT_GT(dropsTried, 0);
    EXPECT_EQ(dropsCaught, dropsTried);
}

// ---- the bounds against the cairo canvas ----------------------------------------------------------------

// A transparent back buffer at scale, a canvas on it, and the device pixels the drawing touched.
struct DrawnPixels {
    // Declared before the canvas so that it is destroyed after it; the canvas draws on this
    // bitmap.
    Bitmap screen;
    std::unique_ptr<Canvas> canvas;
    explicit DrawnPixels(double scale) {
        screen.Construct(200, 120, BITMAP_PIXEL_FORMAT_ARGB8888);
        FitBackBuffer(screen, scale);
        canvas.reset(NewCanvasOnBitmap(screen));
    }
    // The touched pixels of area outside bounds: their count.
    int OutsideOf(const DeviceRect& bounds, DeviceRect area = DeviceRect(0, 0, 1 << 20, 1 << 20)) {
        // The canvas is released before the pixels are read, so drawing has to be finished by the
        // first call. Further calls are fine, as resetting an empty pointer does nothing.
        canvas.reset();
        cairo_surface_t* s = SurfaceOf(screen);
        // Cairo asks for a flush before the image data is read directly, so that pending drawing
        // has reached memory.
        cairo_surface_flush(s);
        int stride = cairo_image_surface_get_stride(s), outside = 0;
        const unsigned char* data = cairo_image_surface_get_data(s);
        // The default area is simply larger than the surface and is cut down here, as are tiles
        // that stick out past the right or bottom edge.
        area = Intersection(area, DeviceRect(0, 0, cairo_image_surface_get_width(s), cairo_image_surface_get_height(s)));
        for (int y = area.top; y < area.bottom; y++)
            for (int x = area.left; x < area.right; x++) {
                // The stride is in bytes and may exceed four times the width, so the row is found
                // on the byte pointer before it is read as 32-bit pixels.
                uint32_t p = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride)[x];
                bool inside = x >= bounds.left && x < bounds.right && y >= bounds.top && y < bounds.bottom;
                // With empty bounds nothing is inside, so each touched pixel of the area counts.
                // The tile test uses this where no line reaches.
                if (p != 0 && !inside) outside++;
            }
        return outside;
    }
    int WidthOf() const { return cairo_image_surface_get_width(SurfaceOf(screen)); }
    int HeightOf() const { return cairo_image_surface_get_height(SurfaceOf(screen)); }
};

// At 1.5 odd coordinates fall between device pixels, 11 becoming 16.5, so the bounds must round
// outwards there.
const double kScales[] = {1.0, 1.5, 2.0, 3.0};

TEST(Bounds, HoldEverythingTheCanvasDrawsForTextLinesAndPictures) {
    const char* texts[] = {"0:59", "WWW@%", "jgpqy", "x3 CLEAN!", "\xC3\x85\xC3\x89g"};
    for (double scale : kScales) {
        for (const char* text : texts) {
            for (int size : {14, 24, 36, 48}) {
                DrawnPixels drawn(scale);
                Font font;
                font.Construct(FONT_STYLE_BOLD, size);
                drawn.canvas->SetFont(font);
                drawn.canvas->DrawText(Point(20, 10), String(text));
                // The check is one-sided: bounds that are too large pass, bounds that cut off a
                // drawn pixel fail.
                EXPECT_EQ(drawn.OutsideOf(TextBounds(Point(20, 10), size, text, scale)), 0)
                    << text << " size " << size << " at scale " << scale;
            }
        }
        for (int width : {1, 2, 3, 6}) {
            DrawnPixels drawn(scale);
            drawn.canvas->SetLineWidth(width);
            // Three segments: a long one, one of a single diagonal step, and another long one. The
            // bounds cover them together, in one call.
            std::vector<Point> points{Point(10, 100), Point(60, 20), Point(60, 20), Point(61, 21), Point(61, 21),
                                      Point(190, 110)};
            for (size_t i = 0; i < points.size(); i += 2) drawn.canvas->DrawLine(points[i], points[i + 1]);
            EXPECT_EQ(drawn.OutsideOf(LineBounds(points, width, scale)), 0) << "width " << width << " at scale " << scale;
        }
        Bitmap picture;
        picture.Construct(37, 23, BITMAP_PIXEL_FORMAT_RGB565);  // opaque black: drawn pixels show
        // One place at the picture's own size, one stretched, and one that hangs over the left
        // edge and, ending at 130 of 120, the bottom.
        for (Rectangle place : {Rectangle(11, 7, 37, 23), Rectangle(3, 5, 61, 17), Rectangle(-5, 90, 40, 40)}) {
            DrawnPixels drawn(scale);
            drawn.canvas->Clear(Color(0, 0, 0, 0));
            Canvas* c = drawn.canvas.get();
            // The natural size goes through the point overload and other sizes through the scaling
            // one; both must stay within the same PictureBounds.
            if (place.width == 37 && place.height == 23)
                c->DrawBitmap(Point(place.x, place.y), picture);
            else
                c->DrawBitmap(place, picture);
            EXPECT_EQ(drawn.OutsideOf(PictureBounds(place, scale)), 0) << place.x << "," << place.y << " at scale " << scale;
        }
    }
}

// A curve of short lines, like the aim preview, reaches only part of the rectangles its bounds meet:
// whatever it draws inside a rectangle lies within the part ReachWithin gives.
TEST(Bounds, ALinesOperationChangesARectangleOnlyWhereItsOwnLinesReach) {
    for (double scale : kScales) {
        for (int width : {1, 2, 5}) {
            DrawnPixels drawn(scale);
            drawn.canvas->SetLineWidth(width);
            DrawRecord op;
            op.kind = DrawKind::kLines;
            op.lineWidth = width;
            Point from(12, 110);
            for (int t = 1; t <= 18; t++) {
                // The path climbs from y 110 to 49 at t = 11 and falls back to 74 at t = 18, so
                // its bounding box is mostly empty.
                Point to(12 + 10 * t, 110 - 11 * t + t * t / 2);
                drawn.canvas->DrawLine(from, to);
                // Both ends are stored for each step, matching the paired layout LineBounds is
                // given elsewhere, though neighbouring steps share a point.
                op.points.push_back(from);
                op.points.push_back(to);
                from = to;
            }
            op.bounds = LineBounds(op.points, width, scale);
            long long reached = 0;
            const int tile = 23;  // not a divisor of the lines' steps, so that tiles cut lines anywhere
            const int w = drawn.WidthOf(), h = drawn.HeightOf();
            for (int y = 0; y < h; y += tile)
                for (int x = 0; x < w; x += tile) {
                    DeviceRect r(x, y, x + tile, y + tile);
                    DeviceRect part = ReachWithin(op, r, scale);
                    reached += part.Area();
                    EXPECT_EQ(drawn.OutsideOf(part, r), 0) << "tile " << x << "," << y << " width " << width << " at scale " << scale;
                }
            // Returning the whole tile would pass the check above. This total is what demands a
            // tight answer: the parts together must stay under half the area of the operation's
            // bounds.
            EXPECT_LT(reached, op.bounds.Area() / 2) << "width " << width << " at scale " << scale;
        }
    }
}

}  // namespace

// Sprite records and the rectangle test of gfxlib: PtInRect's inclusive edges, Create_BOB's
// initial state, and the draw operations read back from an off-screen canvas.

#include <gtest/gtest.h>

#include "gfxlib.h"

namespace {

using Host::Graphics::Bitmap;
using Host::Graphics::Canvas;
using Host::Graphics::Color;

// Checks the rectangle test, the state a new sprite starts in, and what the draw calls put on a
// canvas. The drawing tests go through the global pDestCanvas, which their fixture points at its
// own white canvas before a test and clears afterwards. A black frame is drawn there, and reading
// the pixels back shows exactly which square was covered. Return values are checked too, because a
// hidden sprite counts as success while an empty slot or a canvas failure does not.
TEST(GfxlibPtInRect, AllFourEdgesAreInclusive) {
    struct Case {
        int x, y, left, top, width, height;
        int inside;
    };
    // Width and height are added to the corner and the sum still counts as inside, so a width of
    // 100 from 10 accepts x from 10 to 110, which is 101 columns. With negative corners, -10 + 5 =
    // -5 is still in.
    const Case cases[] = {
        {10, 20, 10, 20, 0, 0, 1},  // a size-0 rectangle still holds its corner
        {11, 20, 10, 20, 0, 0, 0},
        {10, 21, 10, 20, 0, 0, 0},
        {110, 50, 10, 20, 100, 40, 1},  // x = left + width
        {111, 50, 10, 20, 100, 40, 0},  // one beyond
        {9, 50, 10, 20, 100, 40, 0},
        {50, 60, 10, 20, 100, 40, 1},  // y = top + height
        {50, 61, 10, 20, 100, 40, 0},
        {50, 19, 10, 20, 100, 40, 0},
        {-5, -5, -10, -10, 5, 5, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PtInRect(c.x, c.y, c.left, c.top, c.width, c.height), c.inside)
            << "(" << c.x << ", " << c.y << ") in " << c.left << "," << c.top << " " << c.width << "x" << c.height;
    }
}

TEST(GfxlibCreateBob, ClearsEverySlot) {
    BOB bob;
    bob.user_ints[3] = 9;
    bob.user_floats[15] = 1.5f;
    bob.anim_seqs[2] = reinterpret_cast<int*>(&bob);  // left over from earlier use; not released
    // Like the sequence pointer above, this points at the sprite itself, not at a real bitmap. It
    // must only be overwritten with null; trying to delete it would be invalid.
    bob.frames[63] = reinterpret_cast<Bitmap*>(&bob);
    EXPECT_EQ(Create_BOB(&bob, 12, -7, 31, 29, 4, 49, 0, 0, 8), 1);
    EXPECT_EQ(bob.state, 1);
    EXPECT_EQ(bob.anim_done, 0);
    // The 49 passed in is the numeric value of these three bits together.
    EXPECT_EQ(bob.attributes, static_cast<unsigned int>(BOB_SINGLE_FRAME | BOB_VISIBLE | BOB_BOUNCE));
    EXPECT_EQ(bob.x, 12.0f);
    EXPECT_EQ(bob.y, -7.0f);
    EXPECT_EQ(bob.vel_x, 0.0f);
    EXPECT_EQ(bob.vel_y, 0.0f);
    EXPECT_EQ(bob.width, 31);
    EXPECT_EQ(bob.height, 29);
    EXPECT_EQ(bob.frame_count, 4);
    EXPECT_EQ(bob.bpp, 8);
    EXPECT_EQ(bob.user_ints[3], 0);
    EXPECT_EQ(bob.user_floats[15], 0.0f);
    EXPECT_EQ(bob.anim_seqs[2], nullptr);
    EXPECT_EQ(bob.frames[63], nullptr);
    EXPECT_EQ(bob.current_frame, 0);
    EXPECT_EQ(bob.anim_speed, 0);
}

TEST(GfxlibBobState, PlaceShowHideAndLoad) {
    BOB bob;
    Create_BOB(&bob, 0, 0, 8, 8, 1, BOB_VISIBLE, 0, 0, 8);
    EXPECT_EQ(Set_Pos_BOB(&bob, -3, 4), 1);
    EXPECT_EQ(bob.x, -3.0f);
    EXPECT_EQ(bob.y, 4.0f);
    EXPECT_EQ(Hide_BOB(&bob), 1);
    EXPECT_EQ(bob.attributes & BOB_VISIBLE, 0u);
    EXPECT_EQ(Show_BOB(&bob), 1);
    EXPECT_NE(bob.attributes & BOB_VISIBLE, 0u);
    // A local object, so this sprite must not go to Destroy_BOB, which deletes the frames of a
    // sprite that is not a clone.
    Bitmap frame;
    EXPECT_EQ(Load_Frame_BOB(&bob, &frame, 5), 1);
    EXPECT_EQ(bob.frames[5], &frame);
    EXPECT_NE(bob.attributes & BOB_FRAME_SET, 0u);

    EXPECT_EQ(Set_Pos_BOB(nullptr, 1, 1), 0);
    EXPECT_EQ(Hide_BOB(nullptr), 0);
    EXPECT_EQ(Show_BOB(nullptr), 0);
    EXPECT_EQ(Load_Frame_BOB(nullptr, &frame, 0), 0);
    EXPECT_EQ(Draw_BOB(nullptr, nullptr), 0);
    EXPECT_EQ(Draw_BOB16(nullptr, nullptr), 0);
    EXPECT_EQ(Draw_BOB2(nullptr, nullptr), 0);
}

// A white off-screen canvas as pDestCanvas, and a 31 x 31 opaque black sprite frame, so that what
// a draw covers reads back black.
class GfxlibDrawBob : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(canvas_.Construct(), Host::E_SUCCESS);
        ASSERT_EQ(canvas_.Clear(Color::COLOR_WHITE), Host::E_SUCCESS);
        ASSERT_EQ(frame_.Construct(31, 31, Host::Graphics::BITMAP_PIXEL_FORMAT_RGB565), Host::E_SUCCESS);
        // The draw calls take their target from this global and the tests pass null as the
        // surface, so it must be set before any draw.
        pDestCanvas = &canvas_;
        Create_BOB(&bob_, 0, 0, 31, 31, 1, BOB_SINGLE_FRAME | BOB_VISIBLE, 0, 0, 8);
        Load_Frame_BOB(&bob_, &frame_, 0);
        // Set directly because Create_BOB takes whole coordinates. The fractions .7 and .2 tell
        // truncation from rounding: 100.7 would round to 101.
        bob_.x = 100.7f;
        bob_.y = 50.2f;
    }
    // The canvas is a member and dies with the fixture, so the global must not keep pointing at
    // it.
    void TearDown() override { pDestCanvas = nullptr; }

    bool Covered(int x, int y) const {
        // Tested before GetPixel is called, so points off the canvas count as not covered. The
        // mask below drops the top byte and compares only the colour.
        bool onCanvas = x >= 0 && y >= 0 && x < canvas_.GetWidth() && y < canvas_.GetHeight();
        return onCanvas && (canvas_.GetPixel(x, y) & 0xFFFFFF) == 0;
    }

    // True when exactly the 31 x 31 square with its top-left at (left, top) is black.
    ::testing::AssertionResult DrawnFrom(int left, int top) const {
        // Looks two pixels beyond the square on each side, from top - 2 to top + 32, so a draw
        // that is shifted or too large fails as well as one that is too small.
        for (int y = top - 2; y <= top + 32; y++) {
            for (int x = left - 2; x <= left + 32; x++) {
                if (x < 0 || y < 0) continue;  // off the canvas
                bool inside = x >= left && x <= left + 30 && y >= top && y <= top + 30;
                if (Covered(x, y) != inside)
                    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is "
                                                         << (inside ? "white" : "black");
            }
        }
        return ::testing::AssertionSuccess();
    }

    bool NothingDrawn() const {
        for (int y = 0; y < canvas_.GetHeight(); y += 1)
            for (int x = 0; x < canvas_.GetWidth(); x += 1)
                if (Covered(x, y)) return false;
        return true;
    }

    Canvas canvas_;
    Bitmap frame_;
    BOB bob_;
};

TEST_F(GfxlibDrawBob, DrawBob2CentresOnThePosition) {
    EXPECT_EQ(Draw_BOB2(&bob_, nullptr), 1);
    // Half of 31 in whole numbers is 15, so the middle pixel of the square is column 85 + 15 = 100
    // and row 35 + 15 = 50.
    EXPECT_TRUE(DrawnFrom(85, 35));  // 100.7 - 15 and 50.2 - 15, truncated
}

TEST_F(GfxlibDrawBob, DrawBobPutsTheTopLeftCornerThere) {
    EXPECT_EQ(Draw_BOB(&bob_, nullptr), 1);
    EXPECT_TRUE(DrawnFrom(100, 50));
}

TEST_F(GfxlibDrawBob, DrawBob16IsDrawBob) {
    EXPECT_EQ(Draw_BOB16(&bob_, nullptr), 1);
    EXPECT_TRUE(DrawnFrom(100, 50));
}

TEST_F(GfxlibDrawBob, TruncatesTowardZero) {
    bob_.x = -0.9f;
    bob_.y = 10.9f;
    EXPECT_EQ(Draw_BOB(&bob_, nullptr), 1);
    // -0.9 becomes column 0; rounding down would give -1 and lose the first column of the sprite.
    EXPECT_TRUE(DrawnFrom(0, 10));
}

TEST_F(GfxlibDrawBob, HiddenSpriteDrawsNothingAndSucceeds) {
    Hide_BOB(&bob_);
    EXPECT_EQ(Draw_BOB(&bob_, nullptr), 1);
    EXPECT_EQ(Draw_BOB16(&bob_, nullptr), 1);
    EXPECT_EQ(Draw_BOB2(&bob_, nullptr), 1);
    EXPECT_TRUE(NothingDrawn());
}

TEST_F(GfxlibDrawBob, EmptyFrameSlotDrawsNothingAndFails) {
    // Slot 1 is null, because Create_BOB cleared the slots and SetUp loaded only slot 0.
    bob_.current_frame = 1;
    EXPECT_EQ(Draw_BOB(&bob_, nullptr), 0);
    EXPECT_EQ(Draw_BOB2(&bob_, nullptr), 0);
    EXPECT_TRUE(NothingDrawn());
}

TEST_F(GfxlibDrawBob, CanvasFailureIsReported) {
    Bitmap empty;  // never constructed: the canvas refuses to draw it
    Load_Frame_BOB(&bob_, &empty, 0);
    // The sprite is visible and its slot is filled, so the 0 comes from the canvas refusing the
    // bitmap, not from the sprite's own checks.
    EXPECT_EQ(Draw_BOB2(&bob_, nullptr), 0);
    EXPECT_TRUE(NothingDrawn());
}

}  // namespace

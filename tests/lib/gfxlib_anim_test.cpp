// Sprite animation, motion, collision, cloning and destruction of gfxlib.

#include <gtest/gtest.h>

#include <vector>

#include "RasterBuffer.h"
#include "gfxlib.h"

namespace {

// Builds sprites in memory and checks how gfxlib animates, moves, collides, clones and destroys
// them, without drawing to a canvas. Tests that need a sprite first set up bob_ through
// MakeSprite, then set fields directly or through the setters, make the call and compare the
// public fields. Wrap and bounce depend on the global clip rectangle, which the expected numbers
// take to be 0..799 by 0..479. A guard member puts that rectangle back after a test that changes
// it. Tests that load sequences or frames release them with Destroy_BOB.
class GfxlibSprite : public ::testing::Test {
protected:
    // Create_BOB clears the sequence and frame slots without releasing what they point to, so call
    // this again on the same sprite only when it owns nothing, or after Destroy_BOB.
    void MakeSprite(BOB& bob, int x, int y, int width, int height, int attributes, int frames = 1) {
        Create_BOB(&bob, x, y, width, height, frames, attributes, 0, 0, 8);
    }
    BOB bob_;
    // Constructed before the test body runs, so it holds the rectangle as it was before a test
    // calls ClipRectGuard::Set.
    ClipRectGuard restoreClip_;
};

TEST_F(GfxlibSprite, FrameCycleStepsEveryAnimSpeedCalls) {
    MakeSprite(bob_, 0, 0, 8, 8, BOB_FRAME_CYCLE | BOB_VISIBLE, 3);
    Set_Anim_Speed_BOB(&bob_, 2);
    // With speed 2 the frame changes on calls 2, 4, 6 and 8. The sixth call steps past frame 2,
    // the last of three, and returns to 0.
    const int expected[] = {0, 1, 1, 2, 2, 0, 0, 1};
    for (int call = 0; call < 8; call++) {
        EXPECT_EQ(Animate_BOB(&bob_), 1);
        EXPECT_EQ(bob_.current_frame, expected[call]) << "call " << call + 1;
    }
}

TEST_F(GfxlibSprite, SingleFrameWinsOverTheOtherBits) {
    MakeSprite(bob_, 0, 0, 8, 8, BOB_SINGLE_FRAME | BOB_FRAME_CYCLE, 3);
    // Frame 2 is a valid frame of the three, so finding 0 afterwards shows that the single-frame
    // bit resets the frame and does not merely leave it alone.
    bob_.current_frame = 2;
    Animate_BOB(&bob_);
    EXPECT_EQ(bob_.current_frame, 0);
    EXPECT_EQ(bob_.anim_tick, 0);

    MakeSprite(bob_, 0, 0, 8, 8, BOB_VISIBLE, 3);
    bob_.current_frame = 2;
    Animate_BOB(&bob_);
    EXPECT_EQ(bob_.current_frame, 2);  // no animation bit: nothing changes
}

TEST_F(GfxlibSprite, PlayOnceSequenceStopsOnItsLastFrame) {
    MakeSprite(bob_, 0, 0, 8, 8, BOB_SEQUENCES | BOB_PLAY_ONCE);
    int sequence[] = {3, 4, 5};
    ASSERT_EQ(Load_Animation_BOB(&bob_, 2, 3, sequence), 1);
    Set_Animation_BOB(&bob_, 2);
    // Selecting a sequence does not show its first element, so the first call already steps to
    // position 1 and gives 4, not 3. The second call gives 5. The third meets the end of the
    // sequence, keeps 5 and sets anim_done. The speed is still 0 from Create_BOB, which here means
    // a step on each call.
    const int frames[] = {4, 5, 5, 5, 5};
    const int done[] = {0, 0, 1, 1, 1};
    for (int call = 0; call < 5; call++) {
        Animate_BOB(&bob_);
        EXPECT_EQ(bob_.current_frame, frames[call]) << "call " << call + 1;
        EXPECT_EQ(bob_.anim_done, done[call]) << "call " << call + 1;
    }
    Destroy_BOB(&bob_);
}

TEST_F(GfxlibSprite, LoopingSequenceWrapsToItsFirstElement) {
    MakeSprite(bob_, 0, 0, 8, 8, BOB_SEQUENCES);
    int sequence[] = {7, 8, 9};
    ASSERT_EQ(Load_Animation_BOB(&bob_, 0, 3, sequence), 1);
    // The stored copy has one element more than was passed in: -1 after the last frame number
    // marks the end, so -1 cannot serve as a frame.
    EXPECT_EQ(bob_.anim_seqs[0][3], -1);
    Set_Anim_Speed_BOB(&bob_, 1);
    Set_Animation_BOB(&bob_, 0);
    // The sequence starts at position 0 (frame 7), so the calls give positions 1, 2, 0 and so on.
    // The wrap happens within a single call: 9 is followed directly by 7, and the -1 marker never
    // becomes the current frame.
    const int frames[] = {8, 9, 7, 8, 9, 7};
    for (int call = 0; call < 6; call++) {
        Animate_BOB(&bob_);
        EXPECT_EQ(bob_.current_frame, frames[call]) << "call " << call + 1;
    }
    EXPECT_EQ(bob_.anim_done, 0);
    Destroy_BOB(&bob_);
}

TEST_F(GfxlibSprite, EmptyOrMissingSequenceKeepsTheFrame) {
    MakeSprite(bob_, 0, 0, 8, 8, BOB_SEQUENCES | BOB_PLAY_ONCE);
    bob_.current_frame = 2;
    Animate_BOB(&bob_);  // no sequence loaded in slot 0
    EXPECT_EQ(bob_.current_frame, 2);

    // A count of 0 is accepted even with a null source. The slot then holds only the -1 marker,
    // which differs from an unloaded slot whose pointer is null.
    ASSERT_EQ(Load_Animation_BOB(&bob_, 0, 0, nullptr), 1);
    EXPECT_EQ(bob_.anim_seqs[0][0], -1);
    for (int call = 0; call < 3; call++) Animate_BOB(&bob_);
    EXPECT_EQ(bob_.current_frame, 2);
    EXPECT_EQ(bob_.anim_pos, 0);
    // An empty sequence never counts as finished, even with BOB_PLAY_ONCE set, so code that waits
    // for anim_done would wait forever.
    EXPECT_EQ(bob_.anim_done, 0);
    Destroy_BOB(&bob_);
}

TEST_F(GfxlibSprite, SetAnimationRestartsWithoutTouchingTheFrame) {
    MakeSprite(bob_, 0, 0, 8, 8, BOB_SEQUENCES);
    bob_.current_frame = 6;
    bob_.anim_pos = 2;
    // Slot 4 has no sequence loaded, yet selecting it succeeds: the call does not check the slot.
    EXPECT_EQ(Set_Animation_BOB(&bob_, 4), 1);
    EXPECT_EQ(bob_.current_anim, 4);
    EXPECT_EQ(bob_.anim_pos, 0);
    EXPECT_EQ(bob_.current_frame, 6);
}

TEST_F(GfxlibSprite, WrapsRoundTheClipRectangle) {
    struct Case {
        float x, vel_x, y, vel_y;
        float x_after, y_after;
    };
    const Case cases[] = {
        {799, 1, 100, 0, -32, 100},   // leaves right: reappears a width left of the left edge
        {-32, -1, 100, 0, 799, 100},  // leaves left
        {-31, -1, 100, 0, -32, 100},  // still touching: not yet
        {798, 1, 100, 0, 799, 100},       // on the edge: not beyond it
        {799, 0.5f, 100, 0, -32, 100},
        {10, 0, 479, 1, 10, -24},
        {10, 0, -24, -1, 10, 479},
    };
    for (const Case& c : cases) {
        MakeSprite(bob_, 0, 0, 32, 24, BOB_WRAP | BOB_BOUNCE);  // wrap is checked first
        bob_.x = c.x;
        bob_.y = c.y;
        bob_.vel_x = c.vel_x;
        bob_.vel_y = c.vel_y;
        // The velocity is added first and the result is then compared with the edges. 799 + 1 =
        // 800 lies beyond 799, so x becomes 0 - 32 = -32. Going left, -32 - 1 = -33 lies beyond
        // -32, so x becomes 799. The vertical case works alike with the height: 479 + 1 gives -24.
        EXPECT_EQ(Move_BOB(&bob_), 1);
        EXPECT_EQ(bob_.x, c.x_after) << c.x << " + " << c.vel_x;
        EXPECT_EQ(bob_.y, c.y_after) << c.y << " + " << c.vel_y;
        EXPECT_EQ(bob_.vel_x, c.vel_x);  // wrapping never bounces
        EXPECT_EQ(bob_.vel_y, c.vel_y);
    }
}

TEST_F(GfxlibSprite, BouncesOffTheClipEdgesWithoutMovingBack) {
    struct Case {
        float x, vel_x, y, vel_y;
        float vel_x_after, vel_y_after;
    };
    const Case cases[] = {
        {767.5f, 1, 100, 0, -1, 0},  // reaches 768.5 > 799 - 32
        {766, 1, 100, 0, 1, 0},      // reaches 767: not beyond
        {0.5f, -1, 100, 2, 1, 2},
        {100, 0, 455, 1, 0, -1},  // 456 > 479 - 24
        {100, 0, 0, -0.5f, 0, 0.5f},
    };
    for (const Case& c : cases) {
        MakeSprite(bob_, 0, 0, 32, 24, BOB_BOUNCE);
        bob_.x = c.x;
        bob_.y = c.y;
        bob_.vel_x = c.vel_x;
        bob_.vel_y = c.vel_y;
        Move_BOB(&bob_);
        // The sprite keeps the position that crossed the edge; only the velocity turns. From 0.5
        // with velocity -1 it ends at -0.5 and vel_x becomes 1, so the next move brings it back
        // inside. The other axis keeps its velocity.
        EXPECT_EQ(bob_.x, c.x + c.vel_x);
        EXPECT_EQ(bob_.y, c.y + c.vel_y);
        EXPECT_EQ(bob_.vel_x, c.vel_x_after) << c.x;
        EXPECT_EQ(bob_.vel_y, c.vel_y_after) << c.y;
    }
}

TEST_F(GfxlibSprite, MovesFreelyWithoutWrapOrBounce) {
    MakeSprite(bob_, 795, 0, 32, 24, BOB_VISIBLE);
    Set_Vel_BOB(&bob_, 10, -3);
    Move_BOB(&bob_);
    EXPECT_EQ(bob_.x, 805.0f);
    EXPECT_EQ(bob_.y, -3.0f);
}

TEST_F(GfxlibSprite, MotionFollowsAMovedClipRectangle) {
    // 199 + 2 = 201 passes the new right edge of 200, so x becomes 100 - 10 = 90. An edge fixed at
    // 799 would leave the sprite at 201.
    ClipRectGuard::Set(100, 200, 50, 150);
    MakeSprite(bob_, 199, 60, 10, 10, BOB_WRAP);
    Set_Vel_BOB(&bob_, 2, 0);
    Move_BOB(&bob_);
    EXPECT_EQ(bob_.x, 90.0f);  // min_clip_x - width
}

TEST_F(GfxlibSprite, CollideWhenInnerBoxesOverlap) {
    struct Case {
        float x2, y2;
        int result;
    };
    // Two 32 x 32 sprites: rx = ry = 16 - 4 = 12, so they overlap while the offsets stay below 24.
    const Case cases[] = {{23, 0, 1}, {24, 0, 0}, {-23, 0, 1}, {-24, 0, 0}, {0, 23, 1}, {0, 24, 0}, {23.9f, 0, 1}};
    BOB other;
    for (const Case& c : cases) {
        MakeSprite(bob_, 100, 100, 32, 32, BOB_VISIBLE);
        MakeSprite(other, 0, 0, 32, 32, BOB_VISIBLE);
        // Set directly because MakeSprite takes whole numbers, and the 23.9 case needs a fraction
        // to sit just under the limit of 24.
        other.x = 100 + c.x2;
        other.y = 100 + c.y2;
        EXPECT_EQ(Collision_BOBS(&bob_, &other), c.result) << c.x2 << "," << c.y2;
        EXPECT_EQ(Collision_BOBS(&other, &bob_), c.result) << c.x2 << "," << c.y2;
    }
    EXPECT_EQ(Collision_BOBS(&bob_, nullptr), 0);
    EXPECT_EQ(Collision_BOBS(nullptr, &bob_), 0);
}

// Counts its deletions, to see which frames Destroy_BOB releases.
class CountedBitmap : public Host::Graphics::Bitmap {
public:
    // Keeps a reference, so the counter must outlive the bitmap. The test declares its counter
    // before it creates any of them.
    explicit CountedBitmap(int& deleted) : deleted_(deleted) {}
    ~CountedBitmap() override { deleted_++; }

private:
    int& deleted_;
};

// Ownership rule: a clone holds the same frame and sequence pointers as its source, and BOB_CLONED
// tells Destroy_BOB to null them without releasing anything. Destroying the source deletes both
// bitmaps, in slots 0 and 3, so deleted goes from 0 to 2. The clone is destroyed first, while the
// shared data still exists.
TEST_F(GfxlibSprite, CloneSharesAndDestroyOfTheCloneOnlyForgets) {
    int deleted = 0;
    MakeSprite(bob_, 5, 6, 8, 8, BOB_SEQUENCES | BOB_VISIBLE);
    Load_Frame_BOB(&bob_, new CountedBitmap(deleted), 0);
    Load_Frame_BOB(&bob_, new CountedBitmap(deleted), 3);
    int sequence[] = {0, 3};
    Load_Animation_BOB(&bob_, 1, 2, sequence);
    bob_.user_floats[4] = 2.5f;
    bob_.vel_y = -1.5f;

    BOB clone;
    EXPECT_EQ(Clone_BOB(&bob_, &bob_), 0);
    EXPECT_EQ(Clone_BOB(nullptr, &clone), 0);
    EXPECT_EQ(Clone_BOB(&bob_, nullptr), 0);
    ASSERT_EQ(Clone_BOB(&bob_, &clone), 1);
    EXPECT_EQ(clone.attributes, bob_.attributes | BOB_CLONED);
    EXPECT_EQ(clone.frames[3], bob_.frames[3]);
    EXPECT_EQ(clone.anim_seqs[1], bob_.anim_seqs[1]);
    EXPECT_EQ(clone.user_floats[4], 2.5f);
    EXPECT_EQ(clone.vel_y, -1.5f);
    EXPECT_EQ(clone.x, 5.0f);

    EXPECT_EQ(Destroy_BOB(&clone), 1);
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(clone.frames[0], nullptr);
    EXPECT_EQ(clone.anim_seqs[1], nullptr);
    EXPECT_EQ(bob_.anim_seqs[1][1], 3);  // the source's sequence is still usable

    EXPECT_EQ(Destroy_BOB(&bob_), 1);
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(bob_.frames[0], nullptr);
    EXPECT_EQ(bob_.frames[3], nullptr);
    EXPECT_EQ(bob_.anim_seqs[1], nullptr);
}

TEST_F(GfxlibSprite, ScaledDrawsDrawNothing) {
    MakeSprite(bob_, 0, 0, 8, 8, BOB_VISIBLE);
    // A visible sprite gets 0 because scaling draws nothing, while a hidden one gets 1, since
    // there drawing nothing is the correct outcome.
    EXPECT_EQ(Draw_Scaled_BOB(&bob_, 16, 16, nullptr), 0);
    EXPECT_EQ(Draw_Scaled_BOB16(&bob_, 16, 16, nullptr), 0);
    Hide_BOB(&bob_);
    EXPECT_EQ(Draw_Scaled_BOB(&bob_, 16, 16, nullptr), 1);
    EXPECT_EQ(Draw_Scaled_BOB16(&bob_, 16, 16, nullptr), 1);
    EXPECT_EQ(Scroll_BOB(), 1);
}

TEST_F(GfxlibSprite, NullSpriteIsRefused) {
    // A valid sequence, so that the null sprite is the only reason left for Load_Animation_BOB to
    // refuse.
    int sequence[] = {1};
    EXPECT_EQ(Load_Animation_BOB(nullptr, 0, 1, sequence), 0);
    EXPECT_EQ(Draw_Scaled_BOB(nullptr, 1, 1, nullptr), 0);
    EXPECT_EQ(Draw_Scaled_BOB16(nullptr, 1, 1, nullptr), 0);
    EXPECT_EQ(Animate_BOB(nullptr), 0);
    EXPECT_EQ(Move_BOB(nullptr), 0);
    EXPECT_EQ(Set_Vel_BOB(nullptr, 1, 1), 0);
    EXPECT_EQ(Set_Anim_Speed_BOB(nullptr, 1), 0);
    EXPECT_EQ(Set_Animation_BOB(nullptr, 1), 0);
    EXPECT_EQ(Destroy_BOB(nullptr), 0);
}

}  // namespace

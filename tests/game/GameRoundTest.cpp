// The round update: baskets and their points, clean baskets, bonuses, balls leaving play, the pop-up
// pulse and the arc preview.

#include <algorithm>
#include <cmath>

#include "GameFixture.h"

namespace gametest {
namespace {

class RoundTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        ballWidth = game->m_pBmpBall->GetWidth();
        // A ball dropped at x 115 clears the rim (136) and the board's front (94) only when its
        // radius is under 21 pixels; the generated ball must be made so.
        ASSERT_LT(ballWidth / 2, 21) << "ball.png is too wide to drop cleanly through the hoop";
        SetRemaining(60000);
        SilenceAll();
    }
    int ballWidth = 0;
};

TEST_F(RoundTest, CleanBasketScoresAddsTimeAndShowsCleanPicture) {
    AddBallAboveHoop(0, 75);
    int frames = RunUntilScoreChanges();
    ASSERT_LE(frames, 40) << "the ball never scored";
    EXPECT_EQ(game->m_nScore, 75);
    EXPECT_EQ(game->m_llElapsed, 30000 - 8000);
    EXPECT_TRUE(game->m_bShowClean);
    EXPECT_TRUE(Playing(3));
    EXPECT_FALSE(Playing(2));
    EXPECT_EQ(Ball(0)->user_ints[7], 0);
    EXPECT_EQ(Ball(0)->user_ints[2], 0);
    EXPECT_EQ(Ball(0)->user_ints[3], 0);
    EXPECT_EQ(game->m_nLastScoredShot, 0);

    // The clean picture shows from the next frame on, at (54, 90), at full size.
    Frame();
    EXPECT_EQ(CountPictureMismatches(*canvas, *game->m_pBmpClean, 54, 90), 0);
    // The ball bounces on below the hoop and never scores again.
    Frames(60);
    EXPECT_EQ(game->m_nScore, 75);
}

TEST_F(RoundTest, NearSpotBasketScores50) {
    AddBallAboveHoop(0, 50);
    ASSERT_LE(RunUntilScoreChanges(), 40);
    EXPECT_EQ(game->m_nScore, 50);
}

TEST_F(RoundTest, BasketAfterARimTouchAddsNoTime) {
    BOB* ball = AddBallAboveHoop(0, 75);
    ball->user_ints[7] = 1;  // it has touched the rim earlier in its flight
    ASSERT_LE(RunUntilScoreChanges(), 40);
    EXPECT_EQ(game->m_nScore, 75);
    EXPECT_EQ(game->m_llElapsed, 30000);
    EXPECT_FALSE(game->m_bShowClean);
    EXPECT_TRUE(Playing(2));
    EXPECT_FALSE(Playing(3));
}

TEST_F(RoundTest, RimContactMarksTheBallAndSoundsTheRebound) {
    // Dropped just left of the rim's front point, the ball lands on it.
    BOB* ball = AddBall(136.0f - static_cast<float>(ballWidth / 2) + 4.0f, 120.0f, 0.0f, 0.0f, 0);
    bool rebounded = false;
    for (int i = 0; i < 30 && BallCount() == 1 && !rebounded; i++) {
        Frame();
        rebounded = Playing(1);
    }
    ASSERT_TRUE(rebounded);
    EXPECT_EQ(ball->user_ints[7], 1);
    EXPECT_EQ(ball->user_count1, 0);  // the rim is not the board
}

TEST_F(RoundTest, BallMissingTheHoopDoesNotScore) {
    AddBall(300.0f, 120.0f, 0.0f, 0.0f, 0);
    EXPECT_GT(RunUntilScoreChanges(30), 30);
    EXPECT_EQ(game->m_nScore, 0);
}

TEST_F(RoundTest, BallGoingUpThroughTheHoopScoresOnlyOnTheWayDown) {
    // From below the hoop straight up: it covers the lower point first, then the upper one, rises
    // above the hoop and falls back through it.
    BOB* ball = AddBall(115.0f, 300.0f, 0.0f, -20.0f, 0);
    Frame();
    int score = game->m_nScore;
    bool covered = false;
    for (int i = 0; i < 12 && ball->vel_y < 0.0f; i++) {
        Frame();
        covered = covered || ball->user_ints[2];
        EXPECT_EQ(game->m_nScore, score);
    }
    EXPECT_TRUE(covered);
    EXPECT_LE(RunUntilScoreChanges(40), 40);
    EXPECT_EQ(game->m_nScore, 75);
}

TEST_F(RoundTest, ConsecutiveShotsTurnOnX2AndTheBonusShotX3) {
    game->m_nShotCount = 7;  // balls 5 and 6 have been thrown before the second basket
    AddBallAboveHoop(4);
    ASSERT_LE(RunUntilScoreChanges(), 40);
    EXPECT_FALSE(game->m_bX2);
    game->m_ballList.RemoveAll(true);

    AddBallAboveHoop(3);
    ASSERT_LE(RunUntilScoreChanges(), 40);
    EXPECT_EQ(game->m_nScore, 150);  // the second basket is not doubled yet
    EXPECT_TRUE(game->m_bX2);
    EXPECT_TRUE(game->m_bShowWow);
    EXPECT_EQ(game->m_nBonusShot, 7);
    game->m_ballList.RemoveAll(true);

    Frame();  // the badge and the wow picture show
    EXPECT_EQ(CountPictureMismatches(*canvas, *game->m_pBmpX2, 210, 12), 0);

    AddBallAboveHoop(5);  // not the bonus shot: doubled, no x3
    ASSERT_LE(RunUntilScoreChanges(), 40);
    EXPECT_EQ(game->m_nScore, 300);
    EXPECT_FALSE(game->m_bX3);
    game->m_ballList.RemoveAll(true);

    SilenceAll();
    game->m_nShotCount = 9;
    AddBallAboveHoop(7);
    ASSERT_LE(RunUntilScoreChanges(), 40);
    EXPECT_EQ(game->m_nScore, 450);  // still doubled: x3 is armed by this basket
    EXPECT_TRUE(game->m_bX3);
    EXPECT_TRUE(game->m_bShowYehaa);
    EXPECT_FALSE(game->m_bShowWow);
    EXPECT_EQ(game->m_nBonusShot, 9);
    EXPECT_TRUE(Playing(4));
    game->m_ballList.RemoveAll(true);

    AddBallAboveHoop(8, 50);
    ASSERT_LE(RunUntilScoreChanges(), 40);
    EXPECT_EQ(game->m_nScore, 600);  // tripled
    Frame();
    EXPECT_EQ(CountPictureMismatches(*canvas, *game->m_pBmpX3, 274, 12), 0);
}

TEST_F(RoundTest, BonusesEndWhenABallAfterTheBonusShotLeavesPlay) {
    game->m_bX2 = true;
    game->m_bX3 = true;
    game->m_nBonusShot = 7;
    // Balls 5, 6 and 7 leave by the right edge: nothing ends.
    for (int shot : {5, 6, 7}) AddBall(795.0f, 100.0f + 60.0f * static_cast<float>(shot - 5), 10.0f, 0.0f, shot);
    Frame();
    EXPECT_EQ(BallCount(), 0);
    EXPECT_TRUE(game->m_bX2);
    EXPECT_TRUE(game->m_bX3);
    // Ball 8 leaving ends both.
    AddBall(795.0f, 200.0f, 10.0f, 0.0f, 8);
    Frame();
    EXPECT_FALSE(game->m_bX2);
    EXPECT_FALSE(game->m_bX3);
}

TEST_F(RoundTest, BallsLeavePlayAtTheEdges) {
    struct Case {
        const char* name;
        float x, y, vx, vy;
        bool leaves;
    } cases[] = {
        {"right edge reached", 790.0f, 200.0f, 10.0f, 0.0f, true},
        {"short of the right edge", 789.0f, 200.0f, 10.0f, 0.0f, false},
        {"left edge above the wall", 5.0f, -50.0f, -5.0f, 0.0f, true},
        {"above the screen stays", 400.0f, -200.0f, 0.0f, 0.0f, false},
    };
    for (const Case& c : cases) {
        game->m_ballList.RemoveAll(true);
        AddBall(c.x, c.y, c.vx, c.vy, 0);
        Frame();
        EXPECT_EQ(BallCount(), c.leaves ? 0 : 1) << c.name;
    }
}

TEST_F(RoundTest, BouncingBallIsRemovedAtItsFifthFloorContact) {
    game->m_bX2 = true;
    game->m_nBonusShot = 0;
    BOB* ball = AddBall(400.0f, 300.0f, 0.0f, 0.0f, 1);
    int frames = 0;
    while (BallCount() == 1 && frames < 400) {
        ASSERT_LE(ball->user_count2, 4);
        Frame();
        frames++;
    }
    EXPECT_EQ(BallCount(), 0);
    EXPECT_LT(frames, 400);
    EXPECT_FALSE(game->m_bX2);  // it left play after the bonus shot
}

TEST_F(RoundTest, BoardContactsAreCountedAndTheSeventiethRemovesTheBall) {
    game->m_bX2 = true;
    game->m_nBonusShot = 0;
    struct Case {
        int contactsBefore;
        bool removed;
    } cases[] = {{0, false}, {68, false}, {69, true}};
    for (const Case& c : cases) {
        game->m_ballList.RemoveAll(true);
        SilenceAll();
        // Thrown flat at the board's front edge from inside the hoop.
        BOB* ball = AddBall(115.0f, 150.0f, -10.0f, 0.0f, 5);
        ball->user_count1 = c.contactsBefore;
        Frame();
        EXPECT_EQ(BallCount(), c.removed ? 0 : 1) << c.contactsBefore;
        EXPECT_EQ(Playing(1), !c.removed) << c.contactsBefore;
        if (!c.removed) {
            EXPECT_EQ(ball->user_count1, c.contactsBefore + 1);
            EXPECT_EQ(ball->user_ints[7], 1);
            EXPECT_GT(ball->vel_x, 0.0f);  // bounced back off the board
        }
    }
    EXPECT_TRUE(game->m_bX2);  // removal from the board ends no bonus
}

TEST_F(RoundTest, BallsInTheListCollideWithEachOther) {
    BOB* a = AddBall(400.0f, 200.0f, 5.0f, 0.0f, 0);
    BOB* b = AddBall(400.0f + static_cast<float>(ballWidth) + 2.0f, 200.0f, 0.0f, 0.0f, 1);
    Frame();
    EXPECT_LT(a->vel_x, 5.0f);
    EXPECT_GT(b->vel_x, 0.0f);
}

TEST_F(RoundTest, TimeUpStateKeepsTheFieldRunningWithoutPoints) {
    game->m_nGameState = 2;
    SetRemaining(-100);
    AddBallAboveHoop(1);
    game->m_nLastScoredShot = 0;
    bool cleanShown = false;
    for (int i = 0; i < 40; i++) {
        Frame();
        cleanShown = cleanShown || game->m_bShowClean;
    }
    EXPECT_TRUE(cleanShown);
    EXPECT_EQ(game->m_nScore, 0);
    EXPECT_FALSE(game->m_bX2);
    EXPECT_EQ(game->m_nGameState, 2);
    EXPECT_EQ(game->m_llElapsed, 90100);  // no time bonus either
}

TEST_F(GameTest, CheckX2NeedsShotsOneApartInEitherOrder) {
    struct Case {
        int last, shot;
        bool x2;
    } cases[] = {{3, 4, true}, {4, 3, true}, {3, 5, false}, {-2, 0, false}, {-2, -1, true}, {2, 2, false}};
    for (const Case& c : cases) {
        game->GoToGameMain();
        game->m_nShotCount = 9;
        game->m_nLastScoredShot = c.last;
        BOB ball;
        Create_BOB(&ball, 0, 0, 0, 0, 1, 49, 0, 0, 8);
        ball.user_ints[5] = c.shot;
        game->CheckX2(&ball);
        EXPECT_EQ(game->m_bX2, c.x2) << c.last << " then " << c.shot;
        EXPECT_EQ(game->m_bShowWow, c.x2);
        EXPECT_EQ(game->m_nLastScoredShot, c.shot);
        if (c.x2) {
            EXPECT_EQ(game->m_nBonusShot, 9);
        }
    }
}

TEST_F(GameTest, PopUpPulsesFor61Frames) {
    Bitmap* picture = game->m_pBmpWow;
    int w = picture->GetWidth(), h = picture->GetHeight();
    bool showing = true;
    int frames = 0;
    for (int counter = 0; counter <= 60; counter++) {
        ASSERT_TRUE(showing) << counter;
        ASSERT_EQ(frames, counter);
        NewCanvas();
        game->DrawShowLittleBp(54, 180, picture, showing, frames);
        Reference expected;
        bool shrunk = counter % 10 > 5;
        if (shrunk) {
            expected.Scaled(picture, 58, 184, w - 8, h - 8);
        } else {
            expected.Picture(picture, 54, 180);
        }
        EXPECT_EQ(CountDifferentPixels(*canvas, expected.canvas), 0) << "counter " << counter;
    }
    EXPECT_FALSE(showing);
    EXPECT_EQ(frames, 0);

    // The two forms differ, so the comparison above tells them apart.
    Reference natural, small;
    natural.Picture(picture, 54, 180);
    small.Scaled(picture, 58, 184, w - 8, h - 8);
    EXPECT_GT(CountDifferentPixels(natural.canvas, small.canvas), 0);
}

TEST_F(GameTest, PreviewOfTheTapOnTheBallEndsAtTheApex) {
    game->TouchPressed(580, 318);
    Frame();
    EXPECT_NEAR(game->m_bobTarget.x, 494.8f, 0.05f);
    EXPECT_NEAR(game->m_bobTarget.y, 232.2f, 0.05f);
    // The marker sits at P(13): 13 segments (P(14) would lie past the apex).
    float k = static_cast<float>(120.0 / std::sqrt(2.0));
    float vy = -static_cast<float>(std::sqrt(static_cast<double>(2.0f * (318.0f - (317.0f - k)))));
    float vx = ((579.0f - k) - 580.0f) / -vy;
    EXPECT_EQ(game->m_bobTarget.x, 580.0f + vx * 13.0f);
    EXPECT_EQ(game->m_bobTarget.y, static_cast<float>(static_cast<double>(318.0f + vy * 13.0f) + 13.0 * 0.5 * 13.0));
    const BOB& marker = game->m_bobTarget;
    EXPECT_EQ(CountPictureMismatches(*canvas, *game->m_pBmpTarget,
                                     static_cast<int>(marker.x - static_cast<float>(marker.width / 2)),
                                     static_cast<int>(marker.y - static_cast<float>(marker.height / 2))),
              0);

    // The arc is drawn in white between the ball and the marker: around the middle of P(5)..P(6).
    auto at = [&](int t, bool wantX) {
        float x = 580.0f + vx * static_cast<float>(t);
        float y = static_cast<float>(static_cast<double>(318.0f + vy * static_cast<float>(t)) + t * 0.5 * t);
        return wantX ? static_cast<int>(x) : static_cast<int>(y);
    };
    int mx = (at(5, true) + at(6, true)) / 2, my = (at(5, false) + at(6, false)) / 2;
    auto whitest = [&]() {
        int best = 0;
        for (int y = my - 1; y <= my + 1; y++)
            for (int x = mx - 1; x <= mx + 1; x++) {
                uint32_t p = canvas->GetPixel(x, y);
                int m = std::min({int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)});
                best = std::max(best, m);
            }
        return best;
    };
    EXPECT_GE(whitest(), 0xF0);
    std::unique_ptr<Canvas> aiming = std::move(canvas);
    game->m_bAiming = false;
    Frame();
    EXPECT_GT(CountDifferentPixels(*aiming, *canvas, mx - 1, my - 1, mx + 2, my + 2), 0);
}

TEST_F(GameTest, PreviewMarkerWithoutAThrow) {
    struct Case {
        const char* name;
        int dragX, dragY;
        float markerX, markerY;
    } cases[] = {
        // Pull-back of 150: ey = 120 - 150 = -30, the marker is 30 below the ball.
        {"too long pull-back", 580, 468, 580.0f, 348.0f},
        {"right and above", 620, 250, 620.0f, 250.0f},
    };
    for (const Case& c : cases) {
        game->m_bAiming = true;
        game->m_bobBallStart.user_ints[0] = c.dragX;
        game->m_bobBallStart.user_ints[1] = c.dragY;
        Frame();
        EXPECT_EQ(game->m_bobTarget.x, c.markerX) << c.name;
        EXPECT_EQ(game->m_bobTarget.y, c.markerY) << c.name;
    }
}

TEST_F(GameTest, PreviewMarkerOffTheScreenIsNotDrawn) {
    // A pull-back far below the screen: the marker point lies below 480 and is not drawn.
    game->m_bAiming = true;
    game->m_bobBallStart.user_ints[0] = 580;
    game->m_bobBallStart.user_ints[1] = 318 + 600;
    Frame();
    EXPECT_EQ(game->m_bobTarget.y, 318.0f + 480.0f);
    Reference field;
    field.Field(*game, L"90.00", 538, Color::COLOR_WHITE, L"0", 714);
    EXPECT_EQ(CountDifferentPixels(*canvas, field.canvas), 0);
}

}  // namespace
}  // namespace gametest

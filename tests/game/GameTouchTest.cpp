// Touches: the drag point, the aim solution of throws, shot bookkeeping, and the press-and-release
// rules of every button.

#include <cmath>

#include "GameFixture.h"

namespace gametest {
namespace {

// Spot 0 is (580, 318), worth 75.
const float kSpotX = 580.0f, kSpotY = 318.0f;

TEST_F(GameTest, TapOnTheWaitingBallThrowsAlongTheDiagonal) {
    game->TouchPressed(580, 318);
    EXPECT_TRUE(game->m_bAiming);
    EXPECT_EQ(game->m_bobBallStart.user_ints[0], 579);
    EXPECT_EQ(game->m_bobBallStart.user_ints[1], 317);
    game->TouchReleased(580, 318);

    EXPECT_FALSE(game->m_bAiming);
    ASSERT_EQ(BallCount(), 1);
    BOB* ball = Ball(0);
    EXPECT_NEAR(ball->vel_x, -6.55f, 0.005f);
    EXPECT_NEAR(ball->vel_y, -13.10f, 0.005f);
    // Bit for bit: k = 120 / sqrt(2) in double, rounded; aim point drag + k * (-1, -1).
    float k = static_cast<float>(120.0 / std::sqrt(2.0));
    float ay = 317.0f + (-1.0f * k);
    float vy = -static_cast<float>(std::sqrt(static_cast<double>(2.0f * (kSpotY - ay))));
    float ax = 579.0f + (-1.0f * k);
    EXPECT_EQ(ball->vel_y, vy);
    EXPECT_EQ(ball->vel_x, (ax - kSpotX) / -vy);
    EXPECT_EQ(ball->x, kSpotX);
    EXPECT_EQ(ball->y, kSpotY);
    EXPECT_EQ(ball->width, game->m_pBmpBall->GetWidth());
    EXPECT_EQ(ball->frames[0], game->m_pBmpBall);
    EXPECT_EQ(ball->user_ints[4], 75);
    EXPECT_EQ(ball->user_ints[5], 0);
    EXPECT_EQ(ball->user_floats[0], 10.0f);
    EXPECT_EQ(ball->attributes & 0x31u, 0x31u);
}

TEST_F(GameTest, DragPointIsPinnedOnlyInsideTheWaitingBall) {
    const BOB& start = game->m_bobBallStart;
    int left = static_cast<int>(start.x - static_cast<float>(start.width / 2));
    int top = static_cast<int>(start.y - static_cast<float>(start.height / 2));
    game->TouchPressed(left + start.width, top + start.height);  // inclusive corner: on the ball
    EXPECT_EQ(start.user_ints[0], 579);
    EXPECT_EQ(start.user_ints[1], 317);
    game->TouchMoved(left + start.width + 1, top);
    EXPECT_EQ(start.user_ints[0], left + start.width + 1);
    EXPECT_EQ(start.user_ints[1], top);
}

struct AimCase {
    const char* name;
    int dx, dy;  // drag point relative to the waiting ball at (580, 318)
    bool throws;
    float velX, velY;
};

class AimTest : public GameTest, public ::testing::WithParamInterface<AimCase> {};

TEST_P(AimTest, ReleaseThrowsByTheDrag) {
    const AimCase& c = GetParam();
    int x = 580 + c.dx, y = 318 + c.dy;
    game->TouchPressed(x, y);
    game->TouchMoved(x, y);
    game->TouchReleased(x, y);
    if (!c.throws) {
        EXPECT_EQ(BallCount(), 0);
        EXPECT_FALSE(game->m_bClockRunning);
        EXPECT_EQ(game->m_nShotCount, 0);
        EXPECT_FALSE(game->m_bAiming);
        return;
    }
    ASSERT_EQ(BallCount(), 1);
    // Float steps (k rounded, then scaled) leave a few units in the last place.
    EXPECT_NEAR(Ball(0)->vel_x, c.velX, 1e-4f);
    EXPECT_NEAR(Ball(0)->vel_y, c.velY, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(
    Drags, AimTest,
    ::testing::Values(
        // 60 below: the aim point is 60 above the ball.
        AimCase{"PullBack60", 0, 60, true, 0.0f, -static_cast<float>(std::sqrt(120.0))},
        // 60 straight up: the aim point is 180 above.
        AimCase{"Forward60", 0, -60, true, 0.0f, -static_cast<float>(std::sqrt(360.0))},
        // 100 left, level: dy = 0 is neither quadrant.
        AimCase{"Level", -100, 0, false, 0, 0},
        AimCase{"PullBack119", 0, 119, true, 0.0f, -static_cast<float>(std::sqrt(2.0))},
        AimCase{"PullBack120", 0, 120, false, 0, 0}, AimCase{"PullBack150", 0, 150, false, 0, 0},
        AimCase{"RightAndAbove", 30, -40, false, 0, 0}, AimCase{"LeftAndBelow", -30, 40, false, 0, 0},
        // Pull-back down and right: (30, 40) is 50 long, so the aim point is (-42, -56) away.
        AimCase{"PullBackDiagonal", 30, 40, true, -42.0f / static_cast<float>(std::sqrt(112.0)),
                -static_cast<float>(std::sqrt(112.0))}),
    [](const ::testing::TestParamInfo<AimCase>& info) { return std::string(info.param.name); });

TEST_F(GameTest, ThrowsNumberShotsAndStartTheClockOnce) {
    long long t0 = 0;
    Host::System::SystemTime::GetTicks(t0);
    Tap(static_cast<int>(game->m_bobBallStart.x), static_cast<int>(game->m_bobBallStart.y));
    EXPECT_TRUE(game->m_bClockRunning);
    EXPECT_EQ(game->m_llLastTicks, t0);
    Host::System::VirtualClock::Advance(500);
    for (int i = 0; i < 3; i++) {
        int points = game->m_bobBallStart.user_ints[4];
        Tap(static_cast<int>(game->m_bobBallStart.x), static_cast<int>(game->m_bobBallStart.y));
        ASSERT_EQ(BallCount(), 2 + i);
        EXPECT_EQ(Ball(1 + i)->user_ints[5], 1 + i);
        EXPECT_EQ(Ball(1 + i)->user_ints[4], points);  // the value of the spot it left from
    }
    EXPECT_EQ(game->m_nShotCount, 4);
    EXPECT_EQ(game->m_llLastTicks, t0);  // later throws do not restart the clock
    EXPECT_EQ(Ball(0)->user_ints[5], 0);
}

TEST_F(GameTest, ThrowMovesTheWaitingBallToTheNextRandomSpot) {
    unsigned seed = SeedForSpot(0);
    srand(seed);
    rand();
    int next = rand() % 19;
    srand(seed);
    game->GoToGameMain();
    Tap(580, 318);
    float x = next < 7 ? BallPoses3[next][0] : BallPoses2[next - 7][0];
    float y = next < 7 ? BallPoses3[next][1] : BallPoses2[next - 7][1];
    EXPECT_EQ(game->m_bobBallStart.x, x);
    EXPECT_EQ(game->m_bobBallStart.y, y);
    EXPECT_EQ(game->m_bobBallStart.user_ints[4], next < 7 ? 75 : 50);
}

TEST_F(GameTest, SettingsButtonNeedsPressAndReleaseOnIt) {
    int w = game->m_pBmpSettings->GetWidth(), h = game->m_pBmpSettings->GetHeight();
    // Release on the button without a press there: an ordinary release (a throw from the drag point).
    game->m_bobBallStart.user_ints[0] = 579;
    game->m_bobBallStart.user_ints[1] = 317;
    game->TouchReleased(32, 6);
    EXPECT_EQ(game->m_nGameState, 1);
    EXPECT_EQ(BallCount(), 1);

    // Press on it, release off it: the flag stays and the release throws from the last drag point,
    // measured from the waiting ball's new spot.
    game->TouchPressed(32 + w, 6 + h);
    EXPECT_TRUE(game->m_bSettingsPressed);
    EXPECT_FALSE(game->m_bAiming);
    game->m_bobBallStart.user_ints[0] = static_cast<int>(game->m_bobBallStart.x) - 1;
    game->m_bobBallStart.user_ints[1] = static_cast<int>(game->m_bobBallStart.y) - 1;
    game->TouchReleased(32 + w + 1, 6);
    EXPECT_EQ(game->m_nGameState, 1);
    EXPECT_TRUE(game->m_bSettingsPressed);
    EXPECT_EQ(BallCount(), 2);

    // The flag left set lets a later release on the button open settings.
    game->TouchReleased(32, 6 + h);
    EXPECT_EQ(game->m_nGameState, 3);
    EXPECT_FALSE(game->m_bSettingsPressed);
}

TEST_F(GameTest, PlayAgainNeedsPressAndReleaseOnIt) {
    game->m_nGameState = 2;
    game->m_nScore = 300;
    int w = game->m_pBmpPlayAgain->GetWidth(), h = game->m_pBmpPlayAgain->GetHeight();
    game->TouchPressed(438, 310);
    EXPECT_TRUE(game->m_bPlayAgainPressed);
    game->TouchReleased(438 + w + 1, 310);  // off the button
    EXPECT_FALSE(game->m_bPlayAgainPressed);
    EXPECT_EQ(game->m_nGameState, 2);

    game->TouchReleased(438, 310);  // on it, but no press there
    EXPECT_EQ(game->m_nGameState, 2);

    game->TouchPressed(437, 310);  // just off: no press
    EXPECT_FALSE(game->m_bPlayAgainPressed);
    game->TouchMoved(438, 310);  // moves do nothing here
    EXPECT_FALSE(game->m_bPlayAgainPressed);

    game->TouchPressed(438 + w, 310 + h);
    game->TouchReleased(438 + w / 2, 310 + h / 2);
    EXPECT_EQ(game->m_nGameState, 1);
    EXPECT_EQ(game->m_nScore, 0);
}

class SettingsTouchTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        game->m_nGameState = 3;
        markW = game->m_pBmpCheckMark->GetWidth();
        markH = game->m_pBmpCheckMark->GetHeight();
    }
    int markW = 0, markH = 0;
    const int choiceLeft[4] = {188, 580, 248, 580};
    const int choiceTop[4] = {204, 204, 440, 440};
    Bitmap* Background(int i) const {
        Bitmap* b[4] = {game->m_pBmpBg1, game->m_pBmpBg2, game->m_pBmpBg3, game->m_pBmpBg4};
        return b[i];
    }
};

TEST_F(SettingsTouchTest, EachChoiceSelectsItsBackgroundAtOnceWithoutStoring) {
    for (int i : {2, 1, 3, 0}) {
        int x = choiceLeft[i] + markW, y = choiceTop[i] + markH;  // far corner is inside
        game->TouchPressed(x, y);
        EXPECT_TRUE(game->m_bBgPressed[i]);
        game->TouchReleased(choiceLeft[i], choiceTop[i]);
        EXPECT_EQ(game->m_nIndexOfBg, i);
        EXPECT_EQ(game->m_pBmpBg, Background(i));
        EXPECT_EQ(game->m_nGameState, 3);
        for (bool pressed : game->m_bBgPressed) EXPECT_FALSE(pressed);
    }
    int stored = -1;
    EXPECT_FALSE(ScoreDbManager::GetIndexOfBg(stored));
    EXPECT_EQ(stored, -1);
}

TEST_F(SettingsTouchTest, ReleaseOnAnotherChoiceChangesNothing) {
    game->TouchPressed(choiceLeft[1], choiceTop[1]);
    game->TouchReleased(choiceLeft[2], choiceTop[2]);
    EXPECT_EQ(game->m_nIndexOfBg, 0);
    EXPECT_EQ(game->m_pBmpBg, game->m_pBmpBg1);
    EXPECT_FALSE(game->m_bBgPressed[1]);
    // The picture above a mark is not a button.
    game->TouchPressed(200, 100);
    for (bool pressed : game->m_bBgPressed) EXPECT_FALSE(pressed);
    EXPECT_FALSE(game->m_bBackPressed);
}

TEST_F(SettingsTouchTest, BackStoresTheChoiceAndStartsANewRound) {
    game->m_nScore = 450;
    AddBall(300, 100, 1, 0, 0);
    game->TouchPressed(choiceLeft[3], choiceTop[3]);
    game->TouchReleased(choiceLeft[3], choiceTop[3]);
    int w = game->m_pBmpBack->GetWidth(), h = game->m_pBmpBack->GetHeight();

    game->TouchPressed(30, 428);
    EXPECT_TRUE(game->m_bBackPressed);
    game->TouchReleased(30 + w + 1, 428);  // off the button: nothing
    EXPECT_FALSE(game->m_bBackPressed);
    EXPECT_EQ(game->m_nGameState, 3);

    game->TouchPressed(30 + w, 428 + h);
    game->TouchReleased(30, 428);
    EXPECT_EQ(game->m_nGameState, 1);
    EXPECT_EQ(game->m_nScore, 0);
    EXPECT_EQ(BallCount(), 0);
    EXPECT_EQ(game->m_pBmpBg, game->m_pBmpBg4);
    int stored = -1;
    EXPECT_TRUE(ScoreDbManager::GetIndexOfBg(stored));
    EXPECT_EQ(stored, 3);
}

TEST_F(SettingsTouchTest, BackWithoutAChangeStillStoresAndRestarts) {
    game->TouchPressed(31, 429);
    game->TouchReleased(31, 429);
    EXPECT_EQ(game->m_nGameState, 1);
    int stored = -1;
    EXPECT_TRUE(ScoreDbManager::GetIndexOfBg(stored));
    EXPECT_EQ(stored, 0);
}

TEST_F(SettingsTouchTest, MovesAreIgnoredOffThePlayingScreen) {
    game->m_bobBallStart.user_ints[0] = 5;
    game->TouchMoved(100, 100);
    EXPECT_EQ(game->m_bobBallStart.user_ints[0], 5);
}

}  // namespace
}  // namespace gametest

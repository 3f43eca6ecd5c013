// Set-up and rounds: picture loading, start spots, the round reset, teardown and frames without a canvas.

#include "GameFixture.h"

namespace gametest {
namespace {

// The caller owns the returned bitmap and must delete it. A refused ending and a missing file both
// give nullptr, with no way to tell them apart.
TEST(GetBitmapNTest, DecodesKnownEndingsAndRefusesOthers) {
    Bitmap* png = GetBitmapN(L"ball.png");
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(png->GetPixelFormat(), Host::Graphics::BITMAP_PIXEL_FORMAT_ARGB8888);
    EXPECT_GT(png->GetWidth(), 0);
    delete png;

    EXPECT_EQ(GetBitmapN(L"ball.PNG"), nullptr);  // endings are case-sensitive
    EXPECT_EQ(GetBitmapN(L"ball.tga"), nullptr);
    EXPECT_EQ(GetBitmapN(L"missing.png"), nullptr);
}

// Uses a bare game object instead of the fixture, because the fixture's game is already
// initialised. State 0 is the state before Game_Init, and in it frames and touches must leave both
// the game and the canvas alone.
TEST(GameObjectTest, FrameAndTouchesBeforeInitDoNothing) {
    SwishmoGame game;
    Canvas c;
    c.Construct();
    pDestCanvas = &c;
    Canvas blank;
    blank.Construct();
    EXPECT_EQ(game.Game_Main(), 1);
    game.TouchPressed(400, 300);
    game.TouchReleased(400, 300);
    // The global must not keep pointing at the local canvas once this test returns.
    pDestCanvas = nullptr;
    EXPECT_EQ(game.m_nGameState, 0);
    EXPECT_EQ(game.m_ballList.GetCount(), 0);
    EXPECT_EQ(CountDifferentPixels(c, blank), 0);
    EXPECT_EQ(game.Game_ShutDown(), 1);
}

TEST_F(GameTest, InitLoadsEveryPictureAndStartsPlaying) {
    // m_pBmpBg is left out because it is no picture of its own: it points to one of the four
    // backgrounds, as checked below.
    const Bitmap* pictures[] = {game->m_pBmpBall,      game->m_pBmpBg1,        game->m_pBmpBg2,     game->m_pBmpBg3,
                                game->m_pBmpBg4,       game->m_pBmpBasket,     game->m_pBmpBoard,   game->m_pBmpX2,
                                game->m_pBmpX3,        game->m_pBmpWow,        game->m_pBmpYehaa,   game->m_pBmpClean,
                                game->m_pBmpSettings,  game->m_pBmpBack,       game->m_pBmpTimeUp,  game->m_pBmpPlayAgain,
                                game->m_pBmpBallStart, game->m_pBmpTarget,     game->m_pBmpCheckMark,
                                game->m_pBmpCheckUnmark, game->m_pBmpScore,    game->m_pBmpHighScore};
    for (const Bitmap* p : pictures) EXPECT_NE(p, nullptr);
    EXPECT_EQ(game->m_pBmpBg, game->m_pBmpBg1);  // nothing stored yet: background 1
    EXPECT_EQ(game->m_nIndexOfBg, 0);
    EXPECT_EQ(game->m_nGameState, 1);
    EXPECT_EQ(game->m_bobBallStart.width, game->m_pBmpBallStart->GetWidth());
    EXPECT_EQ(game->m_bobBallStart.height, game->m_pBmpBallStart->GetHeight());
    EXPECT_EQ(game->m_bobBallStart.frames[0], game->m_pBmpBallStart);
    EXPECT_EQ(game->m_bobTarget.width, game->m_pBmpTarget->GetWidth());
    EXPECT_EQ(game->m_bobTarget.frames[0], game->m_pBmpTarget);
    EXPECT_TRUE(game->m_audioPlay.bOpened);
}

// The fixture's game read the database before this value was stored, so a second game is needed to
// see it. The index counts from zero: 2 selects m_pBmpBg3.
TEST_F(GameTest, InitReadsTheStoredBackground) {
    ScoreDbManager::UpdateIndexOfBg(2);
    SwishmoGame second;
    second.Game_Init();
    EXPECT_EQ(second.m_nIndexOfBg, 2);
    EXPECT_EQ(second.m_pBmpBg, second.m_pBmpBg3);
}

// Valid indexes run from 0 to 3. The index itself is corrected along with the picture, so the
// settings screen has a valid choice to mark.
TEST_F(GameTest, StoredBackgroundOutOfRangeFallsBackToTheFirst) {
    ScoreDbManager::UpdateIndexOfBg(7);
    SwishmoGame second;
    second.Game_Init();
    EXPECT_EQ(second.m_nIndexOfBg, 0);
    EXPECT_EQ(second.m_pBmpBg, second.m_pBmpBg1);
}

// The roll r runs from 0 to 18: 0 to 6 pick from the 75-point table and 7 to 18 from the 50-point
// one, at r - 7. The cases take both ends of each table, where an off-by-one would show, and r =
// 12, which is entry 5 of the second table.
TEST_F(GameTest, StartSpotsComeFromTheTables) {
    struct Case {
        int r;
        float x, y;
        int points;
    } cases[] = {{0, 580, 318, 75}, {6, 564, 256, 75}, {7, 382, 342, 50}, {12, 496, 282, 50}, {18, 530, 380, 50}};
    for (const Case& c : cases) {
        StartRoundAt(c.r);
        EXPECT_EQ(game->m_bobBallStart.x, c.x) << "r = " << c.r;
        EXPECT_EQ(game->m_bobBallStart.y, c.y) << "r = " << c.r;
        EXPECT_EQ(game->m_bobBallStart.user_ints[4], c.points) << "r = " << c.r;
    }
}

// Each seed starts one round and so tries one spot. With 1999 seeds over 19 spots, about a hundred
// tries fall on each, so a spot left unseen points to a roll that cannot reach it rather than to
// bad luck.
TEST_F(GameTest, EverySpotIsReachable) {
    bool seen[19] = {};
    for (unsigned seed = 1; seed < 2000; seed++) {
        srand(seed);
        game->GoToGameMain();
        const BOB& b = game->m_bobBallStart;
        for (int i = 0; i < 7; i++)
            if (b.x == BallPoses3[i][0] && b.y == BallPoses3[i][1] && b.user_ints[4] == 75) seen[i] = true;
        // Spots from the second table follow the first seven, so entry i is recorded at 7 + i.
        // Comparing the points as well ties each position to the value of its own table.
        for (int i = 0; i < 12; i++)
            if (b.x == BallPoses2[i][0] && b.y == BallPoses2[i][1] && b.user_ints[4] == 50) seen[7 + i] = true;
    }
    for (int i = 0; i < 19; i++) EXPECT_TRUE(seen[i]) << "spot " << i;
}

// Each field is first given a value the reset would not leave, so a field that GoToGameMain
// forgets shows up below. A field added to the round's state belongs in both halves of this test.
TEST_F(GameTest, NewRoundClearsTheRoundButKeepsTheBackground) {
    game->m_pBmpBg = game->m_pBmpBg3;
    game->m_nIndexOfBg = 2;
    game->m_nScore = 900;
    game->m_nShotCount = 7;
    game->m_bX2 = game->m_bX3 = true;
    game->m_bShowWow = game->m_bShowYehaa = game->m_bShowClean = true;
    game->m_nWowFrames = game->m_nYehaaFrames = game->m_nCleanFrames = 12;
    game->m_llElapsed = 5000;
    game->m_bClockRunning = true;
    game->m_bAiming = true;
    game->m_nLastScoredShot = 4;
    game->m_nGameState = 2;
    game->m_bobBallStart.user_ints[0] = 11;
    game->m_bobBallStart.user_ints[1] = 22;
    AddBall(300, 100, 1, 0, 3);
    AddBall(400, 100, 1, 0, 4);

    game->GoToGameMain();

    EXPECT_EQ(game->m_nGameState, 1);
    EXPECT_EQ(game->m_nScore, 0);
    EXPECT_EQ(game->m_nShotCount, 0);
    EXPECT_EQ(BallCount(), 0);
    EXPECT_FALSE(game->m_bX2 || game->m_bX3 || game->m_bShowWow || game->m_bShowYehaa || game->m_bShowClean);
    EXPECT_EQ(game->m_nWowFrames + game->m_nYehaaFrames + game->m_nCleanFrames, 0);
    EXPECT_EQ(game->m_llElapsed, 0);
    EXPECT_FALSE(game->m_bClockRunning);
    EXPECT_FALSE(game->m_bAiming);
    // Shots one apart count as consecutive, so -1 would let shot 0 turn on the x2 bonus with its
    // first basket. From -2 the distance is 2 and it does not.
    EXPECT_EQ(game->m_nLastScoredShot, -2);
    EXPECT_EQ(game->m_pBmpBg, game->m_pBmpBg3);
    EXPECT_EQ(game->m_nIndexOfBg, 2);
    EXPECT_EQ(game->m_bobBallStart.user_ints[0], 11);  // the drag point outlives rounds
    EXPECT_EQ(game->m_bobBallStart.user_ints[1], 22);
}

TEST_F(GameTest, DestroyingTheGameWithBallsInFlightReleasesThem) {
    // Run under the sanitizers this shows leaks or double frees; here it must simply not crash.
    AddBall(300, 100, 1, 0, 0);
    AddBall(400, 100, 1, 0, 1);
    // The balls are still in the list and no shutdown is called first, so releasing them is left
    // to the game's own destruction.
    game.reset();
    SUCCEED();
}

TEST_F(GameTest, FramesWithoutACanvasKeepTheLogicRunning) {
    // The global is cleared before the canvas is freed, so it never points to a dead one.
    // Game_Main is called directly below because Frame() would make a new canvas.
    pDestCanvas = nullptr;
    canvas.reset();
    BOB* ball = AddBall(300.0f, 100.0f, 2.0f, 0.0f, 0);
    // Aiming and a pop-up are switched on so that the frame also runs the preview and pop-up paths
    // with nothing to draw on.
    game->m_bAiming = true;
    game->m_bShowWow = true;
    game->Game_Main();
    EXPECT_EQ(ball->x, 302.0f);
    EXPECT_EQ(ball->vel_y, 1.0f);
    EXPECT_EQ(game->m_nWowFrames, 1);
    // The other two screens have no values to check; getting through their frames without a crash
    // is the test.
    game->m_nGameState = 2;
    game->Game_Main();
    game->m_nGameState = 3;
    game->Game_Main();
}

TEST_F(GameTest, MissingPicturesAreSkippedWhenDrawing) {
    // A round whose pictures failed to load still draws the rest of the frame and plays.
    delete game->m_pBmpBoard;
    // The pointer must be cleared after the delete, or the game would go on to use a freed
    // picture.
    game->m_pBmpBoard = nullptr;
    delete game->m_pBmpSettings;
    game->m_pBmpSettings = nullptr;
    game->m_bShowClean = true;
    // This picture is only set aside and put back later, so the game still holds it at teardown
    // and it is not leaked.
    Bitmap* clean = game->m_pBmpClean;
    game->m_pBmpClean = nullptr;
    Frame();
    // The pop-up's counter advances even without its picture, so a missing file cannot leave the
    // pop-up switched on forever.
    EXPECT_EQ(game->m_nCleanFrames, 1);
    EXPECT_EQ(CountPictureMismatches(*canvas, *game->m_pBmpBasket, 94, 186), 0);
    game->m_pBmpClean = clean;
    // The settings button is now a zero-sized button at (32, 6): only its corner holds it.
    game->TouchPressed(32, 6);
    game->TouchReleased(32, 6);
    EXPECT_EQ(game->m_nGameState, 3);
}

}  // namespace
}  // namespace gametest

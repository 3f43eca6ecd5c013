// The frame dispatch and the two menu screens: the results screen over the running field, play
// again, and the settings screen with its marks.

#include "GameFixture.h"

namespace gametest {
namespace {

// The round lasts 90 seconds from the first throw, so the test moves the virtual clock by exactly
// that span. It then checks three stages in turn: the stored best, the four result pictures, and
// the clean field after Play again. The score is set by hand, since a single frame cannot carry
// the thrown ball to the hoop.
TEST_F(GameTest, TimeUpShowsTheResultsAndPlayAgainStartsAFreshRound) {
    game->m_nScore = 1250;
    Tap(580, 318);  // the first throw starts the clock
    Host::System::VirtualClock::Advance(90000);
    Frame();
    ASSERT_EQ(game->m_nGameState, 2);
    // The best score is already stored after the frame that ends the round, before the results
    // screen is first drawn.
    EXPECT_EQ(StoredBest(), 1250);

    Frame();  // the first frame of the results screen
    // The entries stand in drawing order, later ones on top. The coverage check below relies on
    // it, so a new picture must go in at the place where the game draws it.
    struct Placed {
        const Bitmap* picture;
        int x, y;
    } placed[] = {{game->m_pBmpTimeUp, 200, 70},
                  {game->m_pBmpScore, 218, 206},
                  {game->m_pBmpHighScore, 110, 260},
                  {game->m_pBmpPlayAgain, 438, 310}};
    // A picture without a fully opaque pixel would give zero mismatches below whatever was drawn,
    // so that case is ruled out first.
    for (const Placed& p : placed) {
        ASSERT_NE(p.picture, nullptr);
        ASSERT_GT(CountOpaquePixels(*p.picture), 0);
    }
    // Each picture shows wherever no later picture covers it.
    for (size_t i = 0; i < 4; i++) {
        const Bitmap& pic = *placed[i].picture;
        int mismatches = 0;
        for (int y = 0; y < pic.GetHeight(); y++)
            for (int x = 0; x < pic.GetWidth(); x++) {
                uint32_t want = pic.GetPixel(x, y);
                // A partly transparent pixel blends with the field beneath it and cannot equal the
                // picture's own value, so only alpha 0xFF is compared.
                if ((want >> 24) != 0xFF) continue;
                int cx = placed[i].x + x, cy = placed[i].y + y;
                bool covered = false;
                // Coverage goes by whole rectangles, transparent parts included. This skips some
                // pixels that do show, but never blames a picture for a pixel a later one painted.
                for (size_t j = i + 1; j < 4; j++)
                    covered = covered || (cx >= placed[j].x && cx < placed[j].x + placed[j].picture->GetWidth() &&
                                          cy >= placed[j].y && cy < placed[j].y + placed[j].picture->GetHeight());
                if (!covered && canvas->GetPixel(cx, cy) != want) mismatches++;
            }
        EXPECT_EQ(mismatches, 0) << "picture " << i;
    }

    // Play again: a fresh round with the background unchanged.
    Bitmap* background = game->m_pBmpBg;
    int w = game->m_pBmpPlayAgain->GetWidth(), h = game->m_pBmpPlayAgain->GetHeight();
    game->TouchPressed(438 + w / 2, 310 + h / 2);
    game->TouchReleased(438 + w / 2, 310 + h / 2);
    EXPECT_EQ(game->m_nGameState, 1);
    EXPECT_EQ(game->m_nScore, 0);
    EXPECT_EQ(BallCount(), 0);
    EXPECT_EQ(game->m_pBmpBg, background);
    // The clock starts with a throw, not with the round: a second passes here without one, and the
    // field must still show 90.00.
    Host::System::VirtualClock::Advance(1000);
    Frame();
    Reference field;
    field.Field(*game, L"90.00", 538, Color::COLOR_WHITE, L"0", 714);
    EXPECT_EQ(CountDifferentPixels(*canvas, field.canvas), 0);
}

TEST_F(GameTest, ResultsScreenShowsTheScoreAndTheStoredBest) {
    ScoreDbManager::UpdateHighestScore(4321);
    game->m_nGameState = 2;
    game->m_nScore = 175;
    game->m_bClockRunning = true;
    SetRemaining(-1000);
    Frame();

    // A reference with the same field and texts at their places, under the same pictures.
    Reference expected;
    // The remaining time of -1000 shows as 0.00, not as a negative number. Texts start 6 pixels
    // further left for each extra character: the score "0" stands at 714 and "175" at 702, the
    // time "0.00" at 544 and "90.00" at 538.
    expected.Field(*game, L"0.00", 544, Color::COLOR_RED, L"175", 702);
    // Each value starts 10 pixels right of its label and 16 below the label's top. The score label
    // at (218, 206) gives x = 218 + width + 10 = width + 228 and y = 222; the best label at (110,
    // 260) gives width + 120 and 276.
    expected.Text(32, Color::COLOR_WHITE, game->m_pBmpScore->GetWidth() + 228, 222, L"175");
    expected.Text(32, Color::COLOR_WHITE, game->m_pBmpHighScore->GetWidth() + 120, 276, L"4321");
    expected.Picture(game->m_pBmpTimeUp, 200, 70);
    expected.Picture(game->m_pBmpScore, 218, 206);
    expected.Picture(game->m_pBmpHighScore, 110, 260);
    expected.Picture(game->m_pBmpPlayAgain, 438, 310);
    EXPECT_EQ(CountDifferentPixels(*canvas, expected.canvas), 0);

    // A different best shows differently: the screen reads the database every frame.
    ScoreDbManager::UpdateHighestScore(9999);
    Frame();
    EXPECT_GT(CountDifferentPixels(*canvas, expected.canvas), 0);
}

// Nothing is written to the database here, so the missing best has to appear as "0" rather than as
// a blank.
TEST_F(GameTest, ResultsScreenWithNoStoredBestShowsZero) {
    game->m_nGameState = 2;
    game->m_nScore = 0;
    SetRemaining(-1000);
    Frame();
    Reference expected;
    expected.Field(*game, L"0.00", 544, Color::COLOR_RED, L"0", 714);
    expected.Text(32, Color::COLOR_WHITE, game->m_pBmpScore->GetWidth() + 228, 222, L"0");
    expected.Text(32, Color::COLOR_WHITE, game->m_pBmpHighScore->GetWidth() + 120, 276, L"0");
    expected.Picture(game->m_pBmpTimeUp, 200, 70);
    expected.Picture(game->m_pBmpScore, 218, 206);
    expected.Picture(game->m_pBmpHighScore, 110, 260);
    expected.Picture(game->m_pBmpPlayAgain, 438, 310);
    EXPECT_EQ(CountDifferentPixels(*canvas, expected.canvas), 0);
}

TEST_F(GameTest, BallsKeepFlyingUnderTheResultsScreen) {
    game->m_nGameState = 2;
    SetRemaining(-1000);
    BOB* ball = AddBall(400.0f, 100.0f, 3.0f, 0.0f, 0);
    Frame();
    // One step adds the velocity to the position, 400 + 3 = 403, and gravity adds 1 to vel_y, so
    // the two values show that exactly one step ran.
    EXPECT_EQ(ball->x, 403.0f);
    EXPECT_EQ(ball->vel_y, 1.0f);
}

class SettingsScreenTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        // The marks must be told apart for the checks below to mean anything.
        const Bitmap& mark = *game->m_pBmpCheckMark;
        const Bitmap& unmark = *game->m_pBmpCheckUnmark;
        int differ = 0;
        for (int y = 0; y < mark.GetHeight(); y++)
            for (int x = 0; x < mark.GetWidth(); x++)
                if ((mark.GetPixel(x, y) >> 24) == 0xFF && mark.GetPixel(x, y) != unmark.GetPixel(x, y)) differ++;
        ASSERT_GT(differ, 0);
        ASSERT_GT(CountOpaquePixels(unmark), 0);
    }

    /// Index of the choice whose mark is checked, checking every other shows the unchecked mark.
    int CheckedChoice() {
        int checked = -1;
        for (int i = 0; i < 4; i++) {
            bool isMark = CountPictureMismatches(*canvas, *game->m_pBmpCheckMark, left[i], top[i]) == 0;
            bool isUnmark = CountPictureMismatches(*canvas, *game->m_pBmpCheckUnmark, left[i], top[i]) == 0;
            // Exactly one of the two pictures must match. Neither matching means the mark is
            // missing or misplaced; both matching would make the answer meaningless.
            EXPECT_NE(isMark, isUnmark) << "choice " << i;
            if (isMark) {
                EXPECT_EQ(checked, -1) << "two checked marks";
                checked = i;
            }
        }
        return checked;
    }

    // Presses and releases on the same mark, one pixel inside its corner, because a choice needs
    // both on it. It draws nothing itself.
    void Choose(int i) {
        game->TouchPressed(left[i] + 1, top[i] + 1);
        game->TouchReleased(left[i] + 1, top[i] + 1);
    }

    // Top left corners of the marks, indexed like the stored background number. The third stands
    // at x 248, not under the first at 188, so the positions cannot be worked out from a regular
    // grid.
    const int left[4] = {188, 580, 248, 580};
    const int top[4] = {204, 204, 440, 440};
};

TEST_F(SettingsScreenTest, ShowsThePreviewsTheMarksAndBack) {
    game->m_nGameState = 3;
    Frame();
    EXPECT_EQ(CheckedChoice(), 0);
    EXPECT_EQ(CountPictureMismatches(*canvas, *game->m_pBmpBack, 30, 428), 0);

    Reference expected;
    const Bitmap* backgrounds[4] = {game->m_pBmpBg1, game->m_pBmpBg2, game->m_pBmpBg3, game->m_pBmpBg4};
    // Previews are 376 by 188. The second column starts at 16 + 376 + 16 = 408, and each mark lies
    // 8 below its preview: 8 + 188 + 8 = 204 and 244 + 188 + 8 = 440.
    const int previewLeft[4] = {16, 408, 16, 408}, previewTop[4] = {8, 8, 244, 244};
    for (int i = 0; i < 4; i++) expected.Scaled(backgrounds[i], previewLeft[i], previewTop[i], 376, 188);
    for (int i = 0; i < 4; i++) expected.Picture(i == 0 ? game->m_pBmpCheckMark : game->m_pBmpCheckUnmark, left[i], top[i]);
    expected.Picture(game->m_pBmpBack, 30, 428);
    // The whole canvas is compared, so anything of the playing field showing between the previews
    // would fail here.
    EXPECT_EQ(CountDifferentPixels(*canvas, expected.canvas), 0);
}

TEST_F(SettingsScreenTest, MarkMovesAtOnceAndTheChoiceIsStoredOnBack) {
    game->TouchPressed(32, 6);
    game->TouchReleased(32, 6);
    ASSERT_EQ(game->m_nGameState, 3);
    // The screen opens with choice 0 checked, and each choice here differs from the one before it,
    // so a mark that failed to move would be noticed.
    for (int i : {2, 3, 1}) {
        Choose(i);
        Frame();
        EXPECT_EQ(CheckedChoice(), i);
    }
    Choose(2);
    Frame();
    EXPECT_EQ(CheckedChoice(), 2);
    int stored = -1;
    // The lookup returns false while nothing is stored, which shows that choosing alone writes
    // nothing. Only the release on Back below does.
    EXPECT_FALSE(ScoreDbManager::GetIndexOfBg(stored));

    game->TouchPressed(35, 430);
    game->TouchReleased(35, 430);
    ASSERT_EQ(game->m_nGameState, 1);
    EXPECT_TRUE(ScoreDbManager::GetIndexOfBg(stored));
    EXPECT_EQ(stored, 2);

    // The next start reads it back.
    SwishmoGame restarted;
    restarted.Game_Init();
    EXPECT_EQ(restarted.m_pBmpBg, restarted.m_pBmpBg3);
}

// Had the field kept running, three frames would have taken the ball to 400 + 3 * 3 = 409 and
// advanced the pop-up's frame counter.
TEST_F(SettingsScreenTest, FieldStandsStillOnTheSettingsScreen) {
    BOB* ball = AddBall(400.0f, 100.0f, 3.0f, 0.0f, 0);
    game->m_bShowClean = true;
    game->m_nGameState = 3;
    Frames(3);
    EXPECT_EQ(ball->x, 400.0f);
    EXPECT_EQ(game->m_nCleanFrames, 0);
}

// The background is left unchanged, so a visit to settings alone costs the player the round. The
// checks come after Back, so they do not fix whether the balls and score go on entering or on
// leaving.
TEST_F(SettingsScreenTest, LeavingSettingsAbandonsTheRound) {
    game->m_nScore = 600;
    AddBall(400.0f, 100.0f, 3.0f, 0.0f, 0);
    game->TouchPressed(33, 7);
    game->TouchReleased(33, 7);
    game->TouchPressed(30, 428);
    game->TouchReleased(30, 428);
    EXPECT_EQ(game->m_nGameState, 1);
    EXPECT_EQ(game->m_nScore, 0);
    EXPECT_EQ(BallCount(), 0);
}

}  // namespace
}  // namespace gametest

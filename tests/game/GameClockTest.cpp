// The round clock and the score display: texts, colours and places, the countdown pips, time up, and
// the clock pause while the program is in the background.

#include "GameFixture.h"

namespace gametest {
namespace {

class ClockTest : public GameTest {
protected:
    /// The rendered frame equals the playing field with this clock and score.
    void ExpectField(const wchar_t* clock, int clockX, const Color& clockColor, const wchar_t* score = L"0",
                     int scoreX = 714) {
        // The whole canvas must match, so a ball in flight or a pop-up fails the check just as a
        // wrong digit does. It compares the canvas of the latest Frame call, so draw a frame
        // first.
        Reference expected;
        expected.Field(*game, clock, clockX, clockColor, score, scoreX);
        EXPECT_EQ(CountDifferentPixels(*canvas, expected.canvas), 0)
            << "clock " << Host::Base::String(clock).ToUtf8() << " at " << clockX;
    }
};

TEST_F(ClockTest, WaitsAt9000BeforeTheFirstThrow) {
    Host::System::VirtualClock::Advance(5000);
    Frame();
    ExpectField(L"90.00", 538, Color::COLOR_WHITE);
    EXPECT_EQ(game->m_llElapsed, 0);

    // The comparison is sensitive to place and colour.
    Reference shifted, red;
    shifted.Field(*game, L"90.00", 544, Color::COLOR_WHITE, L"0", 714);
    red.Field(*game, L"90.00", 538, Color::COLOR_RED, L"0", 714);
    EXPECT_GT(CountDifferentPixels(*canvas, shifted.canvas), 0);
    EXPECT_GT(CountDifferentPixels(*canvas, red.canvas), 0);
}

TEST_F(ClockTest, ShowsSecondsAndHundredthsRightAligned) {
    // Hundredths are cut off, not rounded: 89966 ms shows 89.96 and 1 ms shows 00.00. Red starts
    // below 10000, so 10000 is white and 9999 is red.
    struct Case {
        long long remain;
        const wchar_t* text;
        // Left edge of the text. Five characters from 538 and six from 532 both end at 568, at 6
        // pixels a character.
        int x;
        bool red;
    } cases[] = {
        {89966, L"89.96", 538, false}, {89050, L"89.05", 538, false}, {10000, L"10.00", 538, false},
        {9999, L"09.99", 538, true},   {5432, L"05.43", 538, true},   {500, L"00.50", 538, true},
        {1, L"00.00", 538, true},      {100125, L"100.12", 532, false},
    };
    for (const Case& c : cases) {
        // This sets the last tick to now, so the frame adds no elapsed time and shows exactly this
        // remainder.
        SetRemaining(c.remain);
        Frame();
        ExpectField(c.text, c.x, c.red ? Color::COLOR_RED : Color::COLOR_WHITE);
        EXPECT_EQ(game->m_nGameState, 1);
    }
}

TEST_F(ClockTest, CountsTheTicksBetweenFrames) {
    Tap(580, 318);  // the first throw starts the clock
    // The reference picture has no balls in flight, so the thrown one must go before the frames
    // are compared.
    game->m_ballList.RemoveAll(true);
    Host::System::VirtualClock::Advance(34);
    Frame();
    EXPECT_EQ(game->m_llElapsed, 34);
    // 34 + 916 = 950 ms elapsed leaves 89050 ms, shown as 89.05.
    Host::System::VirtualClock::Advance(916);
    Frame();
    EXPECT_EQ(game->m_llElapsed, 950);
    ExpectField(L"89.05", 538, Color::COLOR_WHITE);
}

TEST_F(ClockTest, ScoreIsRightAlignedAt720) {
    struct Case {
        int score;
        const wchar_t* text;
        // Each digit takes 6 pixels, so 1250 starts at 720 - 24 = 696.
        int x;
    } cases[] = {{0, L"0", 714}, {75, L"75", 708}, {1250, L"1250", 696}};
    for (const Case& c : cases) {
        game->m_nScore = c.score;
        Frame();
        ExpectField(L"90.00", 538, Color::COLOR_WHITE, c.text, c.x);
    }
}

TEST_F(ClockTest, PipsOnceASecondInTheRedZone) {
    SetRemaining(10500);
    // The remaining time runs 10500, 9900, 9500, 9000, 8501, 8500, 6500. Turning red at 9900 is
    // silent; the first pip comes at 9500, a full 1000 ms below the start. At 8501 the next is
    // still 1 ms away.
    struct Step {
        long long advance;
        bool pip;
    } steps[] = {{0, false}, {600, false}, {400, true}, {500, false}, {499, false}, {1, true}, {2000, true}};
    for (const Step& s : steps) {
        SilenceAll();
        Host::System::VirtualClock::Advance(s.advance);
        Frame();
        EXPECT_EQ(Playing(6), s.pip) << "remaining " << 90000 - game->m_llElapsed;
    }
}

TEST_F(ClockTest, CleanBasketTakesTheClockOutOfTheRedZone) {
    SetRemaining(5000);
    Frame();
    // Elapsed time drops from 85000 to 77000, which puts the remaining time at 13000.
    game->m_llElapsed -= 8000;  // as a clean basket does
    SilenceAll();
    Frame();
    ExpectField(L"13.00", 538, Color::COLOR_WHITE);
    EXPECT_EQ(game->m_llLastPipRemain, 13000);
    EXPECT_FALSE(Playing(6));
}

TEST_F(ClockTest, TimeUpEndsTheRoundOnce) {
    game->m_nScore = 1250;
    SetRemaining(100);
    Frame();
    SilenceAll();
    // Brings the remaining time to exactly 0, which already counts as time up.
    Host::System::VirtualClock::Advance(100);
    Frame();
    EXPECT_EQ(game->m_nGameState, 2);
    EXPECT_TRUE(Playing(5));
    EXPECT_FALSE(Playing(6));
    EXPECT_EQ(StoredBest(), 1250);

    SilenceAll();
    game->m_nScore = 2000;  // no second store and no second horn
    Host::System::VirtualClock::Advance(500);
    Frame();
    EXPECT_FALSE(Playing(5));
    EXPECT_FALSE(Playing(6));
    EXPECT_EQ(StoredBest(), 1250);
    EXPECT_EQ(game->m_llElapsed, 90500);  // it goes on counting
}

TEST_F(ClockTest, LowerScoreDoesNotReplaceTheBest) {
    ScoreDbManager::UpdateHighestScore(900);
    game->m_nScore = 300;
    SetRemaining(0);
    Frame();
    EXPECT_EQ(game->m_nGameState, 2);
    EXPECT_EQ(StoredBest(), 900);
}

TEST_F(ClockTest, TimeInTheBackgroundDoesNotCount) {
    SetRemaining(50000);
    Host::System::VirtualClock::Advance(1000);
    Frame();
    EXPECT_EQ(game->m_llElapsed, 41000);
    game->m_bClockPaused = true;  // the shell sends the program to the background
    Host::System::VirtualClock::Advance(60000);
    Frame();
    EXPECT_EQ(game->m_llElapsed, 41000);
    EXPECT_FALSE(game->m_bClockPaused);
    // The paused frame must also have taken the current tick as its new base; otherwise this frame
    // would add the 60000 ms spent in the background to its own 34.
    Host::System::VirtualClock::Advance(34);
    Frame();
    EXPECT_EQ(game->m_llElapsed, 41034);
}

TEST_F(ClockTest, SettingsScreenStopsTheClock) {
    SetRemaining(50000);
    // SetRemaining has left the clock's running flag set, so the state alone has to keep the 5000
    // ms from counting.
    game->m_nGameState = 3;
    Host::System::VirtualClock::Advance(5000);
    Frame();
    EXPECT_EQ(game->m_llElapsed, 40000);
}

}  // namespace
}  // namespace gametest

// The application shell with the real game: HostMain's exit code, the frame timer's rhythm, background
// and foreground, touch routing, the side-key volume steps and their gate, and the ignored events.

#include <gtest/gtest.h>

#include "Host/App.h"
#include "Host/Media.h"
#include "app/Form1.h"
#include "app/LaunchOptions.h"
#include "app/Swishmo2.h"
#include "sound/AudioPlay.h"

// Declared by hand with C linkage, so the linker matches it by name alone. The parameter and
// return types here must stay in step with the definition, as a mismatch would still link.
extern "C" int HostMain(int argc, char* argv[]);

using namespace Host;

namespace {

// Gives each test its own running session around the real game, driven by simulated time and
// input. The tests read results through the global pForm1, so Game() and Audio() may be used only
// while the session has a form.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(session.Start(Swishmo2::CreateInstance), E_SUCCESS); }
    void TearDown() override {
        // A failed assertion in SetUp skips the test body but TearDown still runs, possibly with
        // no session to end.
        if (session.IsRunning()) session.End();
    }
    SwishmoGame& Game() { return pForm1->game; }
    AudioPlay& Audio() { return pForm1->game.m_audioPlay; }
    // Sets the six global volumes and makes no call on the players themselves.
    void SetAllVolumes(int v) {
        player1Volume = player2Volume = player3Volume = player4Volume = player5Volume = player6Volume = v;
    }
    App::Session session;
};

TEST_F(ShellTest, InitialisationAttachesTheFormAndArmsTheTimer) {
    ASSERT_NE(pForm1, nullptr);
    EXPECT_EQ(pForm1->pButtonOk, nullptr);  // the form resource has no button
    ASSERT_NE(pForm1->pTimer, nullptr);
    EXPECT_TRUE(pForm1->pTimer->IsArmed());
    EXPECT_EQ(Game().m_nGameState, 1);
}

TEST_F(ShellTest, FirstFrameAfter100msThenEvery34ms) {
    // Counts are compared with this starting value, so frames already counted during start-up
    // don't matter.
    int before = session.GetFrameCount();
    session.Advance(99);
    EXPECT_EQ(session.GetFrameCount(), before);
    session.Advance(1);
    EXPECT_EQ(session.GetFrameCount(), before + 1);
    session.Advance(33);
    EXPECT_EQ(session.GetFrameCount(), before + 1);
    session.Advance(1);
    EXPECT_EQ(session.GetFrameCount(), before + 2);
    // 340 ms is ten periods of 34 ms. One long advance must deliver all ten frames, taking the
    // count from 2 to 12 past the start.
    session.Advance(340);
    EXPECT_EQ(session.GetFrameCount(), before + 12);
}

TEST_F(ShellTest, BackgroundPausesAndForegroundRestartsAt100ms) {
    // The first frame at 100 ms plus five more at 34 ms, so the form is in its steady rhythm
    // before the throw.
    session.Advance(100 + 34 * 5);
    // A throw starts the round clock.
    int bx = static_cast<int>(Game().m_bobBallStart.x), by = static_cast<int>(Game().m_bobBallStart.y);
    // The drag has to begin on the waiting ball, so the press point is read from the game and the
    // pull is relative to it.
    session.Press(bx, by);
    session.Move(bx - 150, by - 140);
    session.Release(bx - 150, by - 140);
    ASSERT_TRUE(Game().m_bClockRunning);
    session.Advance(34 * 10);
    long long elapsedBefore = Game().m_llElapsed;

    // A sound playing when the application leaves is paused and stays paused on return.
    Audio().AudioPlayerPlay(Audio().pPlayer6);
    ASSERT_EQ(Audio().pPlayer6->GetState(), Media::PLAYER_STATE_PLAYING);

    session.Background();
    EXPECT_TRUE(Game().m_bClockPaused);
    EXPECT_FALSE(pForm1->pTimer->IsArmed());
    EXPECT_EQ(Audio().pPlayer6->GetState(), Media::PLAYER_STATE_PAUSED);
    int frames = session.GetFrameCount();
    // With the timer disarmed, even a minute of simulated time must yield no frame.
    session.Advance(60000);
    EXPECT_EQ(session.GetFrameCount(), frames);

    session.Foreground();
    EXPECT_TRUE(pForm1->pTimer->IsArmed());
    session.Advance(99);
    EXPECT_EQ(session.GetFrameCount(), frames);
    session.Advance(1);
    EXPECT_EQ(session.GetFrameCount(), frames + 1);
    // 102 ms gives three frames at the short period, four since the return. In all 202 ms have
    // passed in the foreground, well inside the limit of 1000 checked below.
    session.Advance(34 * 3);
    EXPECT_EQ(session.GetFrameCount(), frames + 4);
    EXPECT_EQ(Audio().pPlayer6->GetState(), Media::PLAYER_STATE_PAUSED);
    // The minute away does not count against the round: only the frames since returning do.
    EXPECT_LT(Game().m_llElapsed - elapsedBefore, 1000);
    EXPECT_EQ(Game().m_nGameState, 1);
}

TEST_F(ShellTest, TouchesReachTheGameAndIgnoredEventsDoNothing) {
    session.Advance(100);
    const Graphics::Point point(300, 200);
    const Ui::TouchEventInfo info;
    // These handlers are called directly on the form, so the check covers their own bodies and not
    // the delivery of events. The tests after them show that no aim began and no ball was added.
    pForm1->OnTouchLongPressed(*pForm1, point, info);
    pForm1->OnTouchDoublePressed(*pForm1, point, info);
    pForm1->OnTouchFocusIn(*pForm1, point, info);
    pForm1->OnTouchFocusOut(*pForm1, point, info);
    pForm1->OnActionPerformed(*pForm1, 101);
    EXPECT_FALSE(Game().m_bAiming);
    EXPECT_EQ(Game().m_ballList.GetCount(), 0);

    session.Press(300, 200);
    EXPECT_TRUE(Game().m_bAiming);
    // user_ints holds the touch position, x at 0 and y at 1, and must follow both the press and
    // the move.
    EXPECT_EQ(Game().m_bobBallStart.user_ints[0], 300);
    EXPECT_EQ(Game().m_bobBallStart.user_ints[1], 200);
    session.Move(310, 190);
    EXPECT_EQ(Game().m_bobBallStart.user_ints[0], 310);
    EXPECT_EQ(Game().m_bobBallStart.user_ints[1], 190);
    session.Release(310, 190);
    EXPECT_FALSE(Game().m_bAiming);
}

TEST_F(ShellTest, DrawWithoutACanvasDrawsNothing) {
    Form1 loose;  // never attached: no back buffer, so no canvas
    // Cleared first because the pointer is global and the running session may have set it. If it
    // is still null afterwards, OnDraw did not supply a canvas.
    pDestCanvas = nullptr;
    EXPECT_EQ(loose.OnDraw(), E_SUCCESS);
    EXPECT_EQ(pDestCanvas, nullptr);
}

// One key press: every volume starts at before and must end at after.
struct VolumeCase {
    Ui::KeyCode key;
    int before;
    int after;
};

class VolumeStepTest : public ShellTest, public ::testing::WithParamInterface<VolumeCase> {};

TEST_P(VolumeStepTest, StepsEveryPlayerByFiveWithinBounds) {
    const VolumeCase& c = GetParam();
    SetAllVolumes(c.before);
    session.Key(c.key);
    int* volumes[] = {&player1Volume, &player2Volume, &player3Volume,
                      &player4Volume, &player5Volume, &player6Volume};
    for (int* v : volumes) EXPECT_EQ(*v, c.after);
    // The globals alone don't prove that the sound changed, so the first and last players are
    // asked for their volume too.
    EXPECT_EQ(Audio().pPlayer1->GetVolume(), c.after);
    EXPECT_EQ(Audio().pPlayer6->GetVolume(), c.after);
}

// A step that would leave the range is dropped, not shortened: 91 stays 91 rather than becoming
// 95, and 4 stays 4 rather than becoming 0. The last steps that count are 90 to 95 and 5 to 0.
INSTANTIATE_TEST_SUITE_P(SideKeys, VolumeStepTest,
                         ::testing::Values(VolumeCase{Ui::KEY_SIDE_UP, 90, 95}, VolumeCase{Ui::KEY_SIDE_UP, 95, 95},
                                           VolumeCase{Ui::KEY_SIDE_UP, 0, 5}, VolumeCase{Ui::KEY_SIDE_UP, 91, 91},
                                           VolumeCase{Ui::KEY_SIDE_DOWN, 5, 0}, VolumeCase{Ui::KEY_SIDE_DOWN, 4, 4},
                                           VolumeCase{Ui::KEY_SIDE_DOWN, 1, 1}, VolumeCase{Ui::KEY_SIDE_DOWN, 0, 0},
                                           VolumeCase{Ui::KEY_SIDE_DOWN, 50, 45}));

// Each volume is judged by itself: in one key press 93 stays put while 10 moves to 15, so a player
// at its limit doesn't hold back the others.
TEST_F(ShellTest, VolumesStepFromTheirOwnValues) {
    player1Volume = 10;
    player2Volume = 93;
    player3Volume = 3;
    player4Volume = 50;
    player5Volume = 90;
    player6Volume = 95;
    session.Key(Ui::KEY_SIDE_UP);
    EXPECT_EQ(player1Volume, 15);
    EXPECT_EQ(player2Volume, 93);
    EXPECT_EQ(player3Volume, 8);
    EXPECT_EQ(player4Volume, 55);
    EXPECT_EQ(player5Volume, 95);
    EXPECT_EQ(player6Volume, 95);
}

TEST_F(ShellTest, OtherKeysChangeNoVolume) {
    SetAllVolumes(50);
    for (Ui::KeyCode key : {Ui::KEY_OK, Ui::KEY_LEFT, Ui::KEY_CLEAR, Ui::KEY_OTHER}) session.Key(key);
    EXPECT_EQ(player1Volume, 50);
    EXPECT_EQ(player6Volume, 50);
    // The same key that steps the volume when pressed must do nothing on release or on a long
    // press, or one push would count more than once.
    pForm1->OnKeyReleased(*pForm1, Ui::KEY_SIDE_UP);
    pForm1->OnKeyLongPressed(*pForm1, Ui::KEY_SIDE_UP);
    EXPECT_EQ(player1Volume, 50);
}

TEST_F(ShellTest, NoStepUnlessEveryClipIsOpen) {
    // Confirms that player 4 starts in the state range this test takes as open, so closing it is a
    // real change. One closed clip must block the step for all six volumes.
    ASSERT_EQ(Audio().pPlayer4->GetState() >= 2 && Audio().pPlayer4->GetState() <= 6, true);
    Audio().pPlayer4->Close();
    SetAllVolumes(50);
    session.Key(Ui::KEY_SIDE_UP);
    session.Key(Ui::KEY_SIDE_DOWN);
    EXPECT_EQ(player1Volume, 50);
    EXPECT_EQ(player6Volume, 50);
}

// HostMain through a headless run whose script ends the application with a chosen code.
struct ExitCase {
    long long code;
    int expected;
};

// Not built on ShellTest, because HostMain starts and ends the application itself.
class ExitCodeTest : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ExitCodeTest, KeepsTheLow16BitsOfANonZeroResult) {
    App::detail::LaunchOptions options;
    options.headless = true;
    options.hasScript = true;
    App::detail::ScriptEvent quit;
    quit.time = 200;
    quit.action = App::detail::ScriptAction::Quit;
    quit.exitCode = GetParam().code;
    options.script.push_back(quit);
    // The options are global and HostMain gets no other word of the script, so they must be set
    // before the call. They are put back to defaults at the end so that later tests don't inherit
    // the quit event.
    App::detail::SetLaunchOptions(options);
    // A writable array, since argv takes char* and a string literal is const.
    char name[] = "swishmo";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(HostMain(1, argv), GetParam().expected);
    EXPECT_EQ(HostMain(0, argv), GetParam().expected);  // no arguments at all
    App::detail::SetLaunchOptions(App::detail::LaunchOptions());
}

// 65537 is 0x10001 and keeps 1; 65536 is 0x10000 and keeps 0, so a non-zero code can still come
// out as zero. 0xABCD has its bit 15 set and must stay positive, not be sign-extended.
INSTANTIATE_TEST_SUITE_P(Masking, ExitCodeTest,
                         ::testing::Values(ExitCase{0, 0}, ExitCase{1, 1}, ExitCase{65537, 1}, ExitCase{65536, 0},
                                           ExitCase{0x1ABCD, 0xABCD}));

}  // namespace

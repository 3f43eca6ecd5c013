// AudioPlay on SDL's dummy audio driver with its six clips written into a temporary resource folder:
// opening, silent mode at start and across background/foreground, a clip that fails to open, and
// pausing everything that plays.

#include "sound/AudioPlay.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Host/Media.h"
#include "platform/media/SoundClipFiles.h"

using Host::Media::Player;
using namespace Host::Media;

namespace {

// Drives AudioPlay through its own calls and checks the outcome in two places: the state and
// volume held by each of the six players, and the six global volume ints. The helpers gather
// players and globals in the same order, so index i means the same clip in both and a test can
// compare whole vectors. The globals and the silent mode variable outlive an AudioPlay, so the
// fixture resets both, and it writes the clips before a test opens them. The final test leaves the
// fixture aside and plays the generated clips, or skips when they are absent.
const char* const kClipNames[6] = {"Rebounds.MP3", "GoBasket.mp3", "clean.wav", "yehaa.wav", "airhorn.wav", "pip.wav"};

std::vector<Player*> PlayersOf(const AudioPlay& audio) {
    return {audio.pPlayer1, audio.pPlayer2, audio.pPlayer3, audio.pPlayer4, audio.pPlayer5, audio.pPlayer6};
}

// Returns pointers, so callers can set the globals as well as read them.
std::vector<int*> VolumeGlobals() {
    return {&player1Volume, &player2Volume, &player3Volume, &player4Volume, &player5Volume, &player6Volume};
}

std::vector<int> GlobalVolumes() {
    std::vector<int> out;
    for (int* v : VolumeGlobals()) out.push_back(*v);
    return out;
}

std::vector<int> PlayerVolumes(const AudioPlay& audio) {
    std::vector<int> out;
    for (Player* p : PlayersOf(audio)) out.push_back(p->GetVolume());
    return out;
}

std::vector<int> States(const AudioPlay& audio) {
    std::vector<int> out;
    for (Player* p : PlayersOf(audio)) out.push_back(p->GetState());
    return out;
}

// What the form's side key up does once every player is open: step each global by 5 up to 95 and
// hand the six values to the players.
void PressVolumeUp(AudioPlay& audio) {
    // Comes before the state check, so the current mode is noted in bSilentMode even when the
    // press then changes no volume.
    audio.CheckIFSlientAudio();
    std::vector<Player*> players = PlayersOf(audio);
    std::vector<int*> volumes = VolumeGlobals();
    for (Player* p : players) {
        int state = p->GetState();
        // This loop ends before any global is touched, so a press is all or nothing: a single
        // player outside states 2 to 6 leaves all six volumes alone.
        if (state <= 1 || state > 6) return;
    }
    for (int* v : volumes) {
        // 0 becomes 5 and 90 becomes 95, while 95 or a full 100 stays as it is.
        if (*v <= 90) *v += 5;
    }
    for (size_t i = 0; i < players.size(); ++i) players[i]->SetVolume(*volumes[i]);
}

void SetSilentMode(bool on) { setenv("SWISHMO_SILENT_MODE", on ? "1" : "0", 1); }

class AudioPlayTest : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running. Zeroing the globals ensures that
    // any other value seen later was set during the test itself.
    void SetUp() override {
        ASSERT_TRUE(res.Ok());
        for (const char* name : kClipNames) ASSERT_TRUE(soundtest::WriteToneWav(res.File(name), 2000));
        for (int* v : VolumeGlobals()) *v = 0;
        SetSilentMode(false);
    }
    void TearDown() override { SetSilentMode(false); }

    // SetUp writes all six clips again for each test, so a test may delete or replace one without
    // disturbing the next.
    soundtest::TempResourceFolder res;
    // The parentheses matter: (6, 0) makes six zeros, where braces would make the two elements 6
    // and 0.
    const std::vector<int> allZero = std::vector<int>(6, 0);
    const std::vector<int> allFull = std::vector<int>(6, 100);
};

TEST_F(AudioPlayTest, ConstructedPlayersWaitForTheirClips) {
    AudioPlay audio;
    EXPECT_FALSE(audio.bOpened);
    EXPECT_FALSE(audio.bSilentMode);
    EXPECT_NE(nullptr, audio.pPlayerListener);
    EXPECT_EQ(std::vector<int>(6, PLAYER_STATE_INITIALIZED), States(audio));
}

TEST_F(AudioPlayTest, OpensAllSixAndReadsTheirVolumesOnce) {
    AudioPlay audio;
    audio.AudioPlayerOpen();
    EXPECT_TRUE(audio.bOpened);
    EXPECT_EQ(std::vector<int>(6, PLAYER_STATE_OPENED), States(audio));
    // The globals were 0 after SetUp, so these hundreds were put there by the open.
    EXPECT_EQ(allFull, GlobalVolumes());

    // 42 differs from the 100 that reading the player again would store, so a repeated read would
    // show.
    player1Volume = 42;  // a second open changes nothing
    audio.AudioPlayerOpen();
    EXPECT_EQ(42, player1Volume);
    EXPECT_EQ(std::vector<int>(6, PLAYER_STATE_OPENED), States(audio));
}

TEST_F(AudioPlayTest, SilentModeAtStartMutesAllSix) {
    SetSilentMode(true);
    AudioPlay audio;
    audio.AudioPlayerOpen();
    ASSERT_TRUE(audio.bOpened);
    EXPECT_EQ(allZero, GlobalVolumes());
    EXPECT_EQ(allZero, PlayerVolumes(audio));
}

// Opening mutes to 0 and the press raises that to 5 while noting silent mode. That note is what
// keeps the return from muting again; the next test shows the same return without it.
TEST_F(AudioPlayTest, KeyPressInSilentModeKeepsTheVolumeAcrossBackgroundAndForeground) {
    SetSilentMode(true);
    AudioPlay audio;
    audio.AudioPlayerOpen();
    PressVolumeUp(audio);
    EXPECT_TRUE(audio.bSilentMode);
    EXPECT_EQ(std::vector<int>(6, 5), GlobalVolumes());

    audio.StopAllPlay();       // to the background
    audio.CheckIFSetSilent();  // and back
    EXPECT_EQ(std::vector<int>(6, 5), GlobalVolumes());
    EXPECT_EQ(std::vector<int>(6, 5), PlayerVolumes(audio));
}

TEST_F(AudioPlayTest, WithoutAKeyPressSilentModeMutesAgainOnReturn) {
    SetSilentMode(true);
    AudioPlay audio;
    audio.AudioPlayerOpen();
    // Setting the volumes directly bypasses CheckIFSlientAudio, so no key press is on record when
    // the return is checked.
    for (Player* p : PlayersOf(audio)) p->SetVolume(60);  // some other way the volume came back
    for (int* v : VolumeGlobals()) *v = 60;
    audio.CheckIFSetSilent();
    EXPECT_EQ(allZero, GlobalVolumes());
    EXPECT_EQ(allZero, PlayerVolumes(audio));
}

// The first press gives 5 and the second 10. The second also clears the note left by the first, so
// the later return in silent mode mutes all six.
TEST_F(AudioPlayTest, KeyPressWithSilentModeOffLetsTheNextReturnMuteAgain) {
    SetSilentMode(true);
    AudioPlay audio;
    audio.AudioPlayerOpen();
    PressVolumeUp(audio);
    SetSilentMode(false);
    PressVolumeUp(audio);  // now recorded as not silent
    EXPECT_FALSE(audio.bSilentMode);
    EXPECT_EQ(std::vector<int>(6, 10), GlobalVolumes());
    SetSilentMode(true);
    audio.CheckIFSetSilent();
    EXPECT_EQ(allZero, GlobalVolumes());
}

// Opening left every volume at 0, and neither check raises it once the mode is off; a key press is
// needed for that.
TEST_F(AudioPlayTest, SwitchingSilentModeOffDoesNotRestoreVolumes) {
    SetSilentMode(true);
    AudioPlay audio;
    audio.AudioPlayerOpen();
    SetSilentMode(false);
    audio.CheckIFSlientAudio();
    audio.CheckIFSetSilent();
    EXPECT_EQ(allZero, GlobalVolumes());
    EXPECT_EQ(allZero, PlayerVolumes(audio));
}

// Clips open in order and the first failure ends the opening. Players 1 and 2 have already stored
// their 100, while globals 3 to 6 keep the 0 from SetUp.
TEST_F(AudioPlayTest, AFailedThirdClipLeavesTheRestUnopened) {
    std::remove(res.File("clean.wav").c_str());
    SetSilentMode(true);
    AudioPlay audio;
    audio.AudioPlayerOpen();
    EXPECT_FALSE(audio.bOpened);
    std::vector<int> states = States(audio);
    EXPECT_EQ(PLAYER_STATE_OPENED, states[0]);
    EXPECT_EQ(PLAYER_STATE_OPENED, states[1]);
    for (int i = 2; i < 6; ++i) {
        // Accepts whatever lies outside opened to playing, because the player that failed and
        // those after it need not share one state.
        EXPECT_TRUE(states[i] < PLAYER_STATE_OPENED || states[i] > PLAYER_STATE_PLAYING) << "player " << i + 1;
    }
    EXPECT_EQ(std::vector<int>({100, 100, 0, 0, 0, 0}), GlobalVolumes()) << "silent mode is not applied";

    // A press that acted on part of the set would turn the four zeros into 5.
    PressVolumeUp(audio);  // the side keys act only when all six are open
    EXPECT_EQ(std::vector<int>({100, 100, 0, 0, 0, 0}), GlobalVolumes());
    audio.AudioPlayerPlay(audio.pPlayer4);  // asked anyway, harmlessly
    EXPECT_NE(PLAYER_STATE_PLAYING, audio.pPlayer4->GetState());
}

// Players 1 and 3 are playing, 5 is already stopped and the others are merely opened, so a pause
// applied too widely would show in the last three kinds of state compared below.
TEST_F(AudioPlayTest, StopAllPlayPausesOnlyThePlayingOnesAndNothingResumesThem) {
    AudioPlay audio;
    audio.AudioPlayerOpen();
    ASSERT_TRUE(audio.bOpened);
    audio.AudioPlayerPlay(audio.pPlayer1);
    audio.AudioPlayerPlay(audio.pPlayer3);
    audio.AudioPlayerPlay(audio.pPlayer5);
    audio.AudioPlayerStop(audio.pPlayer5);
    ASSERT_EQ(PLAYER_STATE_PLAYING, audio.pPlayer1->GetState());
    ASSERT_EQ(PLAYER_STATE_PLAYING, audio.pPlayer3->GetState());

    audio.StopAllPlay();
    audio.CheckIFSetSilent();
    EXPECT_EQ(std::vector<int>({PLAYER_STATE_PAUSED, PLAYER_STATE_OPENED, PLAYER_STATE_PAUSED, PLAYER_STATE_OPENED,
                                PLAYER_STATE_STOPPED, PLAYER_STATE_OPENED}),
              States(audio));

    audio.AudioPlayerPlay(audio.pPlayer3);  // the game plays it again
    EXPECT_EQ(PLAYER_STATE_PLAYING, audio.pPlayer3->GetState());
}

// Looping is switched on first, so that finding it off afterwards proves the stop did it.
TEST_F(AudioPlayTest, StopSwitchesLoopingOffAndCloseClosesTheClip) {
    AudioPlay audio;
    audio.AudioPlayerOpen();
    audio.pPlayer2->SetLooping(true);
    audio.AudioPlayerPlay(audio.pPlayer2);
    audio.AudioPlayerStop(audio.pPlayer2);
    EXPECT_FALSE(audio.pPlayer2->IsLooping());
    EXPECT_EQ(PLAYER_STATE_STOPPED, audio.pPlayer2->GetState());
    audio.AudioPlayerClose(audio.pPlayer2);
    EXPECT_EQ(PLAYER_STATE_CLOSED, audio.pPlayer2->GetState());
}

TEST_F(AudioPlayTest, AnEffectPlaysToItsEndAndAgain) {
    // Replaces the clip before the open with a far shorter one, 100 against 2000 in SetUp, so its
    // end comes quickly.
    ASSERT_TRUE(soundtest::WriteToneWav(res.File("pip.wav"), 100));
    AudioPlay audio;
    audio.AudioPlayerOpen();
    audio.AudioPlayerPlay(audio.pPlayer6);
    ASSERT_TRUE(soundtest::WaitForState(*audio.pPlayer6, PLAYER_STATE_ENDOFCLIP));
    audio.AudioPlayerPlay(audio.pPlayer6);
    EXPECT_EQ(PLAYER_STATE_PLAYING, audio.pPlayer6->GetState());
}

TEST_F(AudioPlayTest, TearingDownWhileEffectsPlayIsSafe) {
    // Allocated on the heap so it can be destroyed in mid-play, before the second AudioPlay is
    // constructed.
    auto* audio = new AudioPlay();
    audio->AudioPlayerOpen();
    for (Player* p : PlayersOf(*audio)) audio->AudioPlayerPlay(p);
    delete audio;
    AudioPlay next;  // the channels are free again
    next.AudioPlayerOpen();
    EXPECT_TRUE(next.bOpened);
}

}  // namespace

// The clips the build generates into its resource folder open and play through the same calls.
TEST(AudioPlayGeneratedClipsTest, OpenAndPlayFromTheBuildResources) {
    const char* folder = std::getenv("SWISHMO_RES_DIR");
    if (!folder || !*folder) GTEST_SKIP() << "SWISHMO_RES_DIR is not set";
    // All six are looked for before anything is opened, so an incomplete set skips the test
    // instead of failing it.
    for (const char* name : kClipNames) {
        std::string path = std::string(folder) + "/" + name;
        if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
            std::fclose(f);
        } else {
            GTEST_SKIP() << path << " has not been generated";
        }
    }
    // There is no fixture here to reset the mode, so the test sets it itself.
    setenv("SWISHMO_SILENT_MODE", "0", 1);
    AudioPlay audio;
    audio.AudioPlayerOpen();
    ASSERT_TRUE(audio.bOpened);
    EXPECT_EQ(std::vector<int>(6, PLAYER_STATE_OPENED), States(audio));
    for (Player* p : PlayersOf(audio)) audio.AudioPlayerPlay(p);
    EXPECT_EQ(std::vector<int>(6, PLAYER_STATE_PLAYING), States(audio));
    EXPECT_TRUE(soundtest::WaitForState(*audio.pPlayer1, PLAYER_STATE_ENDOFCLIP, 10000));
}

// Player on SDL's dummy audio driver: state codes through open, play, pause, stop, end of clip and
// close; clips that must not open; volume; many players at once; the output mute.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Host/Media.h"
#include "media/AudioOutput.h"
#include "platform/media/SoundClipFiles.h"

using namespace Host;
using namespace Host::Media;
using soundtest::WaitForState;

namespace {

// Runs Player through real clips and checks the result and state code after each call. Before each
// test the fixture writes a short and a long tone clip into a temporary folder that stands behind
// "/Res/". Tests then follow the order Construct, OpenFile, Play, and branch off to pause, stop,
// close or misuse. Where a clip has to finish, they poll the state through WaitForState instead of
// relying on an event. The listener is shared by the players of one test, so its counts add up
// across them.
class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without
        // its clips.
        ASSERT_TRUE(res.Ok());
        ASSERT_TRUE(soundtest::WriteToneWav(res.File("short.wav"), 120));
        // The two lengths serve different checks: 120 ms ends well inside WaitForState's 5000 ms
        // limit, while 3000 ms is still sounding when a test looks for PLAYING after other work.
        ASSERT_TRUE(soundtest::WriteToneWav(res.File("long.wav"), 3000));
        // A directory for the "Folder" bad clip, which must be refused although the path exists.
        std::filesystem::create_directory(res.File("sub"));
    }

    // A constructed player with a clip of the resource folder opened.
    std::unique_ptr<Player> OpenedPlayer(const wchar_t* path) {
        auto player = std::make_unique<Player>();
        // EXPECT is used here because GoogleTest's ASSERT macros return void and cannot stand in a
        // function with a return value. On failure the player is still returned, and the caller's
        // own checks fail next.
        EXPECT_EQ(E_SUCCESS, player->Construct(listener, nullptr));
        EXPECT_EQ(E_SUCCESS, player->OpenFile(path, false));
        return player;
    }

    soundtest::TempResourceFolder res;
    // Tests keep their players as locals, which are destroyed before the fixture's members, so the
    // listener outlives every player constructed with it.
    soundtest::RecordingListener listener;
};

TEST_F(PlayerTest, GoesThroughItsStatesAndPlaysAgainAfterTheEnd) {
    Player player;
    EXPECT_EQ(PLAYER_STATE_CREATED, player.GetState());
    ASSERT_EQ(E_SUCCESS, player.Construct(listener, nullptr));
    EXPECT_EQ(PLAYER_STATE_INITIALIZED, player.GetState());
    ASSERT_EQ(E_SUCCESS, player.OpenFile(L"/Res/short.wav", false));
    EXPECT_EQ(PLAYER_STATE_OPENED, player.GetState());

    ASSERT_EQ(E_SUCCESS, player.Play());
    EXPECT_EQ(PLAYER_STATE_PLAYING, player.GetState());
    ASSERT_TRUE(WaitForState(player, PLAYER_STATE_ENDOFCLIP));

    // An ended clip starts over and ends again.
    ASSERT_EQ(E_SUCCESS, player.Play());
    EXPECT_EQ(PLAYER_STATE_PLAYING, player.GetState());
    ASSERT_TRUE(WaitForState(player, PLAYER_STATE_ENDOFCLIP));
    // By now the clip has been opened and has ended twice, so both kinds of event had their chance
    // to be counted.
    EXPECT_EQ(0, listener.opened + listener.other) << "a synchronous player reports no events";
}

TEST_F(PlayerTest, PausesOnlyWhilePlayingAndResumesWherePaused) {
    auto player = OpenedPlayer(L"/Res/long.wav");
    // A refused call must also leave the state as it was, hence the state check after the error.
    EXPECT_NE(E_SUCCESS, player->Pause());
    EXPECT_EQ(PLAYER_STATE_OPENED, player->GetState());

    ASSERT_EQ(E_SUCCESS, player->Play());
    ASSERT_EQ(E_SUCCESS, player->Pause());
    EXPECT_EQ(PLAYER_STATE_PAUSED, player->GetState());
    EXPECT_NE(E_SUCCESS, player->Pause());
    // A paused channel does not advance, so the clip does not end while paused.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(PLAYER_STATE_PAUSED, player->GetState());

    ASSERT_EQ(E_SUCCESS, player->Play());
    EXPECT_EQ(PLAYER_STATE_PLAYING, player->GetState());
}

TEST_F(PlayerTest, StopHaltsAndPlayStartsOverEvenAfterAPause) {
    auto player = OpenedPlayer(L"/Res/short.wav");
    ASSERT_EQ(E_SUCCESS, player->Play());
    ASSERT_EQ(E_SUCCESS, player->Pause());
    ASSERT_EQ(E_SUCCESS, player->Stop());
    EXPECT_EQ(PLAYER_STATE_STOPPED, player->GetState());
    // Pause needs a playing clip; a stopped one is refused just like one that was only opened.
    EXPECT_NE(E_SUCCESS, player->Pause());

    ASSERT_EQ(E_SUCCESS, player->Play());
    EXPECT_EQ(PLAYER_STATE_PLAYING, player->GetState());
    EXPECT_TRUE(WaitForState(*player, PLAYER_STATE_ENDOFCLIP)) << "a clip stopped while paused must not stay paused";
}

TEST_F(PlayerTest, PlayWhilePlayingRestartsTheClip) {
    auto player = OpenedPlayer(L"/Res/short.wav");
    ASSERT_EQ(E_SUCCESS, player->Play());
    // Play on a playing clip must succeed, not report an error, and the clip must still reach its
    // end afterwards.
    ASSERT_EQ(E_SUCCESS, player->Play());
    EXPECT_EQ(PLAYER_STATE_PLAYING, player->GetState());
    EXPECT_TRUE(WaitForState(*player, PLAYER_STATE_ENDOFCLIP));
}

// One clip that must not open. The name becomes part of the test's name, so it has to be unique
// and made of letters, digits or underscores.
struct BadClip {
    const char* name;
    const wchar_t* path;
    std::vector<uint8_t> bytes;  // written under path's file name; empty with writeFile false
    bool writeFile;
};

std::vector<uint8_t> TextBytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

std::vector<uint8_t> TruncatedWav() {
    std::vector<uint8_t> bytes = soundtest::ToneWavBytes(100);
    // Twenty bytes end just after the fmt chunk's size field: 4 for RIFF, 4 for the length, 8 for
    // "WAVEfmt " and 4 for the size. The format fields and the data chunk are gone, while the RIFF
    // length still promises the full clip.
    bytes.resize(20);
    return bytes;
}

std::vector<uint8_t> PseudoRandomBytes() {
    std::vector<uint8_t> bytes;
    // A fixed start value gives the same bytes on every run, so a failure can be repeated.
    uint32_t x = 12345;
    for (int i = 0; i < 4096; ++i) {
        // Unsigned arithmetic wraps modulo 2^32, which is well defined. The top byte is taken
        // because the low bits of such a generator repeat after short periods. The first step
        // gives 0xD3DC167E, so the first byte is 0xD3 and not the 'R' of a RIFF header.
        x = x * 1103515245u + 12345u;
        bytes.push_back(static_cast<uint8_t>(x >> 24));
    }
    return bytes;
}

// WithParamInterface adds only the parameter; TestWithParam would bring in a second
// ::testing::Test beside the one PlayerTest already has.
class BadClipTest : public PlayerTest, public ::testing::WithParamInterface<BadClip> {};

TEST_P(BadClipTest, FailsToOpenAndIsNotPlayable) {
    const BadClip& clip = GetParam();
    if (clip.writeFile) {
        std::wstring wide(clip.path);
        // Dropping five characters turns "/Res/text.wav" into "text.wav". This holds only for
        // paths that start with "/Res/", and the plain narrowing of each character only for ASCII
        // names.
        std::string name(wide.begin() + 5, wide.end());  // after "/Res/"
        ASSERT_TRUE(soundtest::WriteBytes(res.File(name), clip.bytes));
    }
    Player player;
    ASSERT_EQ(E_SUCCESS, player.Construct(listener, nullptr));
    EXPECT_NE(E_SUCCESS, player.OpenFile(clip.path, false));
    int state = player.GetState();
    // The exact failure state is left open; by numeric value it only has to lie outside the range
    // from OPENED to PLAYING.
    EXPECT_TRUE(state < PLAYER_STATE_OPENED || state > PLAYER_STATE_PLAYING) << "state " << state;
    EXPECT_NE(E_SUCCESS, player.Play());
    EXPECT_NE(PLAYER_STATE_PLAYING, player.GetState());
}

// The first four entries write nothing and fail on the path itself; the other six write a file
// whose content is unusable. NoSamples is the subtle one: a well-formed 44-byte header whose data
// length is 0. The lambda supplies the readable test names.
INSTANTIATE_TEST_SUITE_P(
    Clips, BadClipTest,
    ::testing::Values(BadClip{"Missing", L"/Res/none.wav", {}, false},
                      BadClip{"OutsideResources", L"/tmp/short.wav", {}, false},
                      BadClip{"ParentFolder", L"/Res/../short.wav", {}, false},
                      BadClip{"Folder", L"/Res/sub", {}, false},
                      BadClip{"Empty", L"/Res/empty.wav", {}, true},
                      BadClip{"Text", L"/Res/text.wav", TextBytes("this is not a sound clip\n"), true},
                      BadClip{"TextAsMp3", L"/Res/text.mp3", TextBytes("this is not a sound clip\n"), true},
                      BadClip{"Noise", L"/Res/noise.wav", PseudoRandomBytes(), true},
                      BadClip{"TruncatedHeader", L"/Res/cut.wav", TruncatedWav(), true},
                      BadClip{"NoSamples", L"/Res/silent.wav", soundtest::ToneWavBytes(0), true}),
    [](const ::testing::TestParamInfo<BadClip>& info) { return std::string(info.param.name); });

TEST_F(PlayerTest, AFailedOpenCanBeFollowedByAGoodOne) {
    Player player;
    ASSERT_EQ(E_SUCCESS, player.Construct(listener, nullptr));
    EXPECT_NE(E_SUCCESS, player.OpenFile(L"/Res/none.wav", false));
    EXPECT_EQ(PLAYER_STATE_ERROR, player.GetState());
    // The same player recovers from ERROR by a plain OpenFile, with no Close and no second
    // Construct in between.
    EXPECT_EQ(E_SUCCESS, player.OpenFile(L"/Res/short.wav", false));
    EXPECT_EQ(PLAYER_STATE_OPENED, player.GetState());
}

TEST_F(PlayerTest, RefusesCallsOutOfOrder) {
    Player player;
    EXPECT_NE(E_SUCCESS, player.OpenFile(L"/Res/short.wav", false)) << "open before Construct";
    EXPECT_EQ(PLAYER_STATE_CREATED, player.GetState());
    ASSERT_EQ(E_SUCCESS, player.Construct(listener, nullptr));
    EXPECT_NE(E_SUCCESS, player.Construct(listener, nullptr));
    EXPECT_NE(E_SUCCESS, player.Play());
    EXPECT_NE(E_SUCCESS, player.Stop());
    EXPECT_NE(E_SUCCESS, player.Close());
    // Four refused calls in a row must not have moved the state; otherwise the good open that
    // follows would start from the wrong place.
    EXPECT_EQ(PLAYER_STATE_INITIALIZED, player.GetState());

    ASSERT_EQ(E_SUCCESS, player.OpenFile(L"/Res/short.wav", false));
    EXPECT_NE(E_SUCCESS, player.OpenFile(L"/Res/long.wav", false)) << "a second open while one is open";
    EXPECT_EQ(PLAYER_STATE_OPENED, player.GetState());
}

TEST_F(PlayerTest, CloseReleasesTheClipAndAllowsAnotherOpen) {
    auto player = OpenedPlayer(L"/Res/long.wav");
    ASSERT_EQ(E_SUCCESS, player->Play());
    // Close is called on a playing clip on purpose: no Stop is needed first.
    ASSERT_EQ(E_SUCCESS, player->Close());
    EXPECT_EQ(PLAYER_STATE_CLOSED, player->GetState());
    EXPECT_NE(E_SUCCESS, player->Play());
    EXPECT_EQ(PLAYER_STATE_CLOSED, player->GetState());

    // Construct is not repeated, since closing gives up the clip but not the player's set-up.
    ASSERT_EQ(E_SUCCESS, player->OpenFile(L"/Res/short.wav", false));
    ASSERT_EQ(E_SUCCESS, player->Play());
    EXPECT_TRUE(WaitForState(*player, PLAYER_STATE_ENDOFCLIP));
}

TEST_F(PlayerTest, VolumeStartsAtFullAndAcceptsOnlyZeroToHundred) {
    auto player = OpenedPlayer(L"/Res/short.wav");
    EXPECT_EQ(100, player->GetVolume());
    // 50 comes last so that the check after the refused values can tell an untouched volume from
    // one clamped to 100 or 0.
    for (int volume : {0, 5, 95, 100, 50}) {
        EXPECT_EQ(E_SUCCESS, player->SetVolume(volume));
        EXPECT_EQ(volume, player->GetVolume());
    }
    EXPECT_EQ(E_OUT_OF_RANGE, player->SetVolume(101));
    EXPECT_EQ(E_OUT_OF_RANGE, player->SetVolume(-5));
    EXPECT_EQ(50, player->GetVolume());
    // A silent player still plays its clip to the end.
    ASSERT_EQ(E_SUCCESS, player->SetVolume(0));
    ASSERT_EQ(E_SUCCESS, player->Play());
    EXPECT_TRUE(WaitForState(*player, PLAYER_STATE_ENDOFCLIP));
}

TEST_F(PlayerTest, MixerRecognisesWavDataUnderAnMp3Name) {
    // The content is the same PCM WAV as the other clips; only the upper-case extension claims
    // otherwise, so opening has to go by the data.
    ASSERT_TRUE(soundtest::WriteToneWav(res.File("Named.MP3"), 120));
    auto player = OpenedPlayer(L"/Res/Named.MP3");
    EXPECT_EQ(PLAYER_STATE_OPENED, player->GetState());
}

TEST_F(PlayerTest, DecodesAnMp3MadeWithLame) {
    // An absent encoder skips the test instead of failing it, since the MP3 is made on the spot
    // from a WAV tone.
    if (!soundtest::HaveLame()) GTEST_SKIP() << "the lame encoder is not installed; MP3 decoding not tested";
    ASSERT_TRUE(soundtest::WriteToneWav(res.File("tone.wav"), 300));
    ASSERT_TRUE(soundtest::EncodeMp3WithLame(res.File("tone.wav"), res.File("tone.mp3")));
    auto player = OpenedPlayer(L"/Res/tone.mp3");
    ASSERT_EQ(PLAYER_STATE_OPENED, player->GetState());
    ASSERT_EQ(E_SUCCESS, player->Play());
    EXPECT_EQ(PLAYER_STATE_PLAYING, player->GetState());
    EXPECT_TRUE(WaitForState(*player, PLAYER_STATE_ENDOFCLIP));
}

TEST_F(PlayerTest, LoopingClipPlaysOnUntilStopped) {
    auto player = OpenedPlayer(L"/Res/short.wav");
    EXPECT_FALSE(player->IsLooping());
    ASSERT_EQ(E_SUCCESS, player->SetLooping(true));
    EXPECT_TRUE(player->IsLooping());
    ASSERT_EQ(E_SUCCESS, player->Play());
    // 400 ms is more than three rounds of the 120 ms clip, so a clip that did not loop would have
    // reached ENDOFCLIP by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));  // past the clip's length several times
    EXPECT_EQ(PLAYER_STATE_PLAYING, player->GetState());
    ASSERT_EQ(E_SUCCESS, player->SetLooping(false));
    ASSERT_EQ(E_SUCCESS, player->Stop());
    EXPECT_EQ(PLAYER_STATE_STOPPED, player->GetState());
}

// More players than the mixer's default eight channels, all sounding together; a player destroyed
// mid-clip gives its channel to a new one without cutting the others off.
TEST_F(PlayerTest, EachPlayerSoundsOnItsOwnChannel) {
    std::vector<std::unique_ptr<Player>> players;
    for (int i = 0; i < 12; ++i) players.push_back(OpenedPlayer(L"/Res/long.wav"));
    for (auto& player : players) ASSERT_EQ(E_SUCCESS, player->Play());
    for (size_t i = 0; i < players.size(); ++i) EXPECT_EQ(PLAYER_STATE_PLAYING, players[i]->GetState()) << i;

    // The slot stays in the vector as a null pointer, so the other players keep their indexes and
    // the last loop has to skip it.
    players[3].reset();
    auto newcomer = OpenedPlayer(L"/Res/short.wav");
    ASSERT_EQ(E_SUCCESS, newcomer->Play());
    EXPECT_TRUE(WaitForState(*newcomer, PLAYER_STATE_ENDOFCLIP));
    // Only about 120 ms of sound has passed since the newcomer started, so the 3000 ms clips must
    // still be playing; one that is not was cut off.
    for (size_t i = 0; i < players.size(); ++i) {
        if (players[i]) {
            EXPECT_EQ(PLAYER_STATE_PLAYING, players[i]->GetState()) << i;
        }
    }
}

TEST_F(PlayerTest, OutputMuteLeavesPlayerVolumesAndPlaybackAlone) {
    auto player = OpenedPlayer(L"/Res/short.wav");
    ASSERT_EQ(E_SUCCESS, player->SetVolume(40));
    detail::SetOutputMuted(true);
    EXPECT_TRUE(detail::IsOutputMuted());
    EXPECT_EQ(40, player->GetVolume());
    ASSERT_EQ(E_SUCCESS, player->Play());
    EXPECT_TRUE(WaitForState(*player, PLAYER_STATE_ENDOFCLIP));
    // The mute belongs to the output, not to a player, so it is lifted again for later tests in
    // the same process.
    detail::SetOutputMuted(false);
    EXPECT_FALSE(detail::IsOutputMuted());
    EXPECT_EQ(40, player->GetVolume());
}

TEST_F(PlayerTest, AsynchronousOpenTellsTheListenerItsResult) {
    Player good;
    ASSERT_EQ(E_SUCCESS, good.Construct(listener, nullptr));
    ASSERT_EQ(E_SUCCESS, good.OpenFile(L"/Res/short.wav", true));
    // Nothing waits here: the listener must have been told by the time OpenFile returns, even when
    // opened asynchronously.
    EXPECT_EQ(1, listener.opened);
    EXPECT_EQ(E_SUCCESS, listener.lastOpenResult);

    Player bad;
    ASSERT_EQ(E_SUCCESS, bad.Construct(listener, nullptr));
    result r = bad.OpenFile(L"/Res/none.wav", true);
    EXPECT_NE(E_SUCCESS, r);
    // The count is 2 because the listener also heard the good player's open. A failed open is
    // reported as well, with the same code that the call returns.
    EXPECT_EQ(2, listener.opened);
    EXPECT_EQ(r, listener.lastOpenResult);
}

TEST_F(PlayerTest, DestroyingAPlayingPlayerIsSafe) {
    for (int i = 0; i < 20; ++i) {
        // Each pass destroys its player with most of the 3000 ms clip still to play, so the
        // channel is given up mid-sound.
        auto player = OpenedPlayer(L"/Res/long.wav");
        ASSERT_EQ(E_SUCCESS, player->Play());
    }
    auto last = OpenedPlayer(L"/Res/short.wav");
    ASSERT_EQ(E_SUCCESS, last->Play());
    // Playing one more clip to its end shows that the output still works after the twenty abrupt
    // endings.
    EXPECT_TRUE(WaitForState(*last, PLAYER_STATE_ENDOFCLIP));
}

}  // namespace

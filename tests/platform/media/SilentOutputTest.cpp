// With no usable audio device the output falls back to SDL's silent driver: players still open, play
// and end, and exactly one line on stderr says that sound is off. Runs in a fresh process, because the
// output opens once per process.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "Host/Media.h"
#include "media/AudioOutput.h"
#include "platform/media/SoundClipFiles.h"

using namespace Host;
using namespace Host::Media;

namespace {

// Exit codes of the child, one per failed step, so a failure says where it happened.
enum ChildFailure { kNoResFolder = 10, kOpenFailed, kNotSilent, kNotPlaying, kNeverEnded };

void PlayOnAMissingDriver() {
    setenv("SDL_AUDIODRIVER", "no-such-audio-driver", 1);
    soundtest::TempResourceFolder res;
    if (!res.Ok() || !soundtest::WriteToneWav(res.File("short.wav"), 100)) std::exit(kNoResFolder);
    soundtest::RecordingListener listener;
    Player player;
    player.Construct(listener, nullptr);
    if (player.OpenFile(L"/Res/short.wav", false) != E_SUCCESS) std::exit(kOpenFailed);
    if (!detail::IsOutputSilent()) std::exit(kNotSilent);
    player.Play();
    if (player.GetState() != PLAYER_STATE_PLAYING) std::exit(kNotPlaying);
    if (!soundtest::WaitForState(player, PLAYER_STATE_ENDOFCLIP)) std::exit(kNeverEnded);
    // A second player shares the already open output and announces nothing more.
    Player second;
    second.Construct(listener, nullptr);
    if (second.OpenFile(L"/Res/short.wav", false) != E_SUCCESS) std::exit(kOpenFailed);
    std::fflush(stderr);
    std::exit(0);
}

TEST(SilentOutputTest, MissingDeviceFallsBackToSilenceWithOneLineOnStderr) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(PlayOnAMissingDriver(), ::testing::ExitedWithCode(0), "^Sound is off[^\n]*\n$");
}

}  // namespace

// The one audio output that every Player mixes into: opened on first use with SDL2_mixer, falling back to
// SDL's silent "dummy" driver when no device works, with a pool of mixer channels and a whole-output mute.
// Internal to libhost; depends on SDL2 and SDL2_mixer.
#pragma once

namespace Host {
namespace Media {
namespace detail {

/// Mixer settings: 44100 Hz stereo, 16-bit, 1024 sample frames per buffer (about 23 ms).
constexpr int kOutputFrequency = 44100;
constexpr int kOutputChannels = 2;
constexpr int kOutputBufferFrames = 1024;

/// Opens the output the first time it is called (a real device, else the silent driver, announced by one
/// line on stderr). True while a mixer is open; false only when even the silent driver failed.
bool EnsureOutputOpen();

/// True when the output runs on the silent fallback instead of a sound device.
bool IsOutputSilent();

/// A mixer channel for one player's exclusive use, growing the mixer's channel count when all are taken;
/// -1 when no output is open.
int AcquireChannel();

/// Halts the channel and hands it back to the pool.
void ReleaseChannel(int channel);

/// Mutes or unmutes the whole output without changing any player's own volume. Remembered when the
/// output is not open yet and applied when it opens.
void SetOutputMuted(bool muted);
bool IsOutputMuted();

}  // namespace detail
}  // namespace Media
}  // namespace Host

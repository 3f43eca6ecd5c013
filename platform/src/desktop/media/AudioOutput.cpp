// The shared audio output of all players: device opening with a silent fallback, the channel pool and
// the whole-output mute.

#include "media/AudioOutput.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace Host {
namespace Media {
namespace detail {

namespace {

// Channels are added in blocks so that a handful of new players do not resize the mixer each time.
constexpr int kChannelBlock = 8;

struct OutputState {
    std::mutex lock;
    bool attempted = false;  // the device is opened (or given up on) once per process
    bool open = false;
    bool silent = false;
    bool muted = false;
    std::vector<bool> channelInUse;
};

OutputState& Output() {
    static OutputState* state = new OutputState();  // never destroyed: the mixer thread may outlive statics
    return *state;
}

// Sound libraries probed by SDL (ALSA above all) print their own diagnostics while looking for a device.
// They are held back during the probe, so that a missing device is reported by one line of ours.
class QuietStderr {
public:
    QuietStderr() {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && devNull >= 0) dup2(devNull, STDERR_FILENO);
        if (devNull >= 0) close(devNull);
    }
    ~QuietStderr() {
        std::fflush(stderr);
        if (saved_ >= 0) {
            dup2(saved_, STDERR_FILENO);
            close(saved_);
        }
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_ = -1;
};

std::string OneLine(const char* text) {
    std::string s = (text && *text) ? text : "unknown reason";
    for (char& c : s) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return s;
}

bool OpenMixer() {
    return Mix_OpenAudio(kOutputFrequency, AUDIO_S16SYS, kOutputChannels, kOutputBufferFrames) == 0;
}

bool OpenOnDefaultDriver(std::string& whyNot) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        whyNot = OneLine(SDL_GetError());
        return false;
    }
    if (!OpenMixer()) {
        whyNot = OneLine(Mix_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    return true;
}

// SDL's dummy driver consumes the mix in real time and outputs nothing, so clips still play and end.
bool OpenOnSilentDriver(std::string& whyNot) {
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        whyNot = OneLine(SDL_GetError());
        return false;
    }
    // Another part of the program may hold the audio subsystem open on the failing driver.
    const char* current = SDL_GetCurrentAudioDriver();
    if (!current || std::strcmp(current, "dummy") != 0) {
        if (SDL_AudioInit("dummy") != 0) {
            whyNot = OneLine(SDL_GetError());
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
    }
    if (!OpenMixer()) {
        whyNot = OneLine(Mix_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    return true;
}

bool IsOnDummyDriver() {
    const char* current = SDL_GetCurrentAudioDriver();
    return current && std::strcmp(current, "dummy") == 0;
}

void ApplyMute(const OutputState& out) { Mix_MasterVolume(out.muted ? 0 : MIX_MAX_VOLUME); }

void OpenOutputOnce(OutputState& out) {
    out.attempted = true;
    std::string whyNot;
    bool opened = false;
    {
        QuietStderr quiet;
        opened = OpenOnDefaultDriver(whyNot);
    }
    if (opened) {
        out.open = true;
        out.silent = IsOnDummyDriver();
    } else {
        std::string whyNotSilent;
        if (OpenOnSilentDriver(whyNotSilent)) {
            out.open = true;
            out.silent = true;
            std::fprintf(stderr, "Sound is off: no usable audio device (%s).\n", whyNot.c_str());
        } else {
            std::fprintf(stderr, "Sound is off: no audio output could be opened (%s; %s).\n", whyNot.c_str(),
                         whyNotSilent.c_str());
        }
    }
    if (!out.open) return;
    // MP3 support is loaded on demand by the mixer; asking for it up front is harmless when it is missing.
    Mix_Init(MIX_INIT_MP3);
    int channels = Mix_AllocateChannels(-1);
    out.channelInUse.assign(static_cast<size_t>(channels > 0 ? channels : 0), false);
    Mix_ReserveChannels(channels);  // no automatic channel choice may take a player's channel
    ApplyMute(out);
}

}  // namespace

bool EnsureOutputOpen() {
    OutputState& out = Output();
    std::lock_guard<std::mutex> guard(out.lock);
    if (!out.attempted) OpenOutputOnce(out);
    return out.open;
}

bool IsOutputSilent() {
    OutputState& out = Output();
    std::lock_guard<std::mutex> guard(out.lock);
    return out.silent;
}

int AcquireChannel() {
    OutputState& out = Output();
    std::lock_guard<std::mutex> guard(out.lock);
    if (!out.open) return -1;
    for (size_t i = 0; i < out.channelInUse.size(); ++i) {
        if (!out.channelInUse[i]) {
            out.channelInUse[i] = true;
            return static_cast<int>(i);
        }
    }
    int first = static_cast<int>(out.channelInUse.size());
    int total = Mix_AllocateChannels(first + kChannelBlock);
    if (total <= first) return -1;
    Mix_ReserveChannels(total);
    out.channelInUse.resize(static_cast<size_t>(total), false);
    out.channelInUse[static_cast<size_t>(first)] = true;
    return first;
}

void ReleaseChannel(int channel) {
    OutputState& out = Output();
    std::lock_guard<std::mutex> guard(out.lock);
    if (!out.open || channel < 0 || channel >= static_cast<int>(out.channelInUse.size())) return;
    Mix_HaltChannel(channel);
    Mix_Resume(channel);
    Mix_Volume(channel, MIX_MAX_VOLUME);
    out.channelInUse[static_cast<size_t>(channel)] = false;
}

void SetOutputMuted(bool muted) {
    OutputState& out = Output();
    std::lock_guard<std::mutex> guard(out.lock);
    out.muted = muted;
    if (out.open) ApplyMute(out);
}

bool IsOutputMuted() {
    OutputState& out = Output();
    std::lock_guard<std::mutex> guard(out.lock);
    return out.muted;
}

}  // namespace detail
}  // namespace Media
}  // namespace Host

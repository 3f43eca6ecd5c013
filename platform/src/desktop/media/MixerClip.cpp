// The desktop's clips for Host::Media::Player, on SDL2_mixer: each player holds one fully decoded clip
// and a mixer channel of its own. The mixer is only asked (Mix_Playing) whether the clip still sounds,
// so nothing runs on the mixer's thread and no callback touches a player.
// Depends on SDL2, SDL2_mixer, media/AudioOutput.h, media/ClipBackend.h.

#include <SDL.h>
#include <SDL_mixer.h>

#include <memory>
#include <string>

#include "media/AudioOutput.h"
#include "media/ClipBackend.h"

namespace Host {
namespace Media {
namespace detail {

namespace {

constexpr int kMaxVolume = 100;

int MixerVolume(int volume) { return (volume * MIX_MAX_VOLUME + kMaxVolume / 2) / kMaxVolume; }

class MixerClip final : public ClipBackend {
public:
    ~MixerClip() override {
        ReleaseChunk();
        if (channel_ >= 0) ReleaseChannel(channel_);
    }

    void Attach(int volume) override {
        volume_ = volume;
        // The first player opens the output; a missing channel is retried when a clip is opened.
        EnsureChannel();
    }

    result Open(const std::string& realPath) override {
        if (!EnsureChannel()) return E_SYSTEM;
        return Decode(realPath);
    }

    void Close() override { ReleaseChunk(); }

    result Start(bool looping) override {
        if (Mix_PlayChannel(channel_, chunk_, looping ? -1 : 0) < 0) return E_SYSTEM;
        if (Mix_Paused(channel_)) Mix_Resume(channel_);  // a channel stopped while paused stays paused
        return E_SUCCESS;
    }

    // The channel keeps the looping it was started with.
    void Resume(bool) override { Mix_Resume(channel_); }

    void Pause() override { Mix_Pause(channel_); }

    void Stop() override { Mix_HaltChannel(channel_); }

    void SetVolume(int volume) override {
        volume_ = volume;
        if (channel_ >= 0) Mix_Volume(channel_, MixerVolume(volume));
    }

    // A paused clip still counts as playing on its channel; one that is gone has played to its end.
    bool HasEnded() override { return channel_ < 0 || Mix_Playing(channel_) == 0; }

private:
    bool EnsureChannel() {
        if (channel_ >= 0) return true;
        if (!EnsureOutputOpen()) return false;
        channel_ = AcquireChannel();
        if (channel_ < 0) return false;
        Mix_Volume(channel_, MixerVolume(volume_));
        return true;
    }

    // Decodes the whole file into a chunk in the output's format; the mixer recognises the format by content.
    result Decode(const std::string& realPath) {
        SDL_RWops* rw = SDL_RWFromFile(realPath.c_str(), "rb");
        if (!rw) return E_FILE_NOT_FOUND;
        chunk_ = Mix_LoadWAV_RW(rw, 1);
        if (!chunk_) return E_INVALID_FORMAT;
        if (chunk_->alen == 0) {  // a header with no sound is not a usable clip
            Mix_FreeChunk(chunk_);
            chunk_ = nullptr;
            return E_INVALID_FORMAT;
        }
        return E_SUCCESS;
    }

    void ReleaseChunk() {
        if (channel_ >= 0) Mix_HaltChannel(channel_);
        if (chunk_) Mix_FreeChunk(chunk_);
        chunk_ = nullptr;
    }

    Mix_Chunk* chunk_ = nullptr;
    int channel_ = -1;
    int volume_ = 100;
};

}  // namespace

std::unique_ptr<ClipBackend> NewClipBackend() { return std::make_unique<MixerClip>(); }

}  // namespace detail
}  // namespace Media
}  // namespace Host

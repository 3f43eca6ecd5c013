// Host::Media::Player on SDL2_mixer: each player holds one fully decoded clip and a mixer channel of
// its own. The state is kept here and refreshed from the mixer (Mix_Playing) when asked, so nothing
// runs on the mixer's thread and no callback touches a player.

#include "Host/Media.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <sys/stat.h>

#include <string>

#include "io/VirtualPath.h"
#include "media/AudioOutput.h"

namespace Host {
namespace Media {

IPlayerEventListener::~IPlayerEventListener() = default;

void IPlayerEventListener::OnPlayerSeekCompleted(unsigned long) {}

namespace detail {

struct PlayerData {
    IPlayerEventListener* listener = nullptr;
    int state = PLAYER_STATE_CREATED;
    Mix_Chunk* chunk = nullptr;
    int channel = -1;
    int volume = 100;  // a fresh player plays at full volume
    bool looping = false;
};

}  // namespace detail

namespace {

using detail::PlayerData;

constexpr int kMaxVolume = 100;

int MixerVolume(int volume) { return (volume * MIX_MAX_VOLUME + kMaxVolume / 2) / kMaxVolume; }

bool IsOpenState(int state) { return state >= PLAYER_STATE_OPENED && state <= PLAYER_STATE_PLAYING; }

bool CanOpen(int state) {
    return state == PLAYER_STATE_INITIALIZED || state == PLAYER_STATE_CLOSED || state == PLAYER_STATE_ERROR;
}

// A clip that was playing and is no longer on its channel has played to its end.
void RefreshFromMixer(PlayerData& d) {
    bool sounding = d.state == PLAYER_STATE_PLAYING || d.state == PLAYER_STATE_PAUSED;
    if (sounding && (d.channel < 0 || Mix_Playing(d.channel) == 0)) d.state = PLAYER_STATE_ENDOFCLIP;
}

bool IsRegularFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool EnsureChannel(PlayerData& d) {
    if (d.channel >= 0) return true;
    if (!detail::EnsureOutputOpen()) return false;
    d.channel = detail::AcquireChannel();
    if (d.channel < 0) return false;
    Mix_Volume(d.channel, MixerVolume(d.volume));
    return true;
}

// Decodes the whole file into a chunk in the output's format; the mixer recognises the format by content.
result DecodeClip(const std::string& realPath, Mix_Chunk*& chunk) {
    SDL_RWops* rw = SDL_RWFromFile(realPath.c_str(), "rb");
    if (!rw) return E_FILE_NOT_FOUND;
    chunk = Mix_LoadWAV_RW(rw, 1);
    if (!chunk) return E_INVALID_FORMAT;
    if (chunk->alen == 0) {  // a header with no sound is not a usable clip
        Mix_FreeChunk(chunk);
        chunk = nullptr;
        return E_INVALID_FORMAT;
    }
    return E_SUCCESS;
}

void ReleaseClip(PlayerData& d) {
    if (d.channel >= 0) Mix_HaltChannel(d.channel);
    if (d.chunk) Mix_FreeChunk(d.chunk);
    d.chunk = nullptr;
}

result OpenClip(PlayerData& d, const String& path) {
    std::string realPath;
    result r = Io::detail::MapVirtualPath(path, realPath);
    if (IsFailed(r)) return r;
    if (!IsRegularFile(realPath)) return E_FILE_NOT_FOUND;
    if (!EnsureChannel(d)) return E_SYSTEM;
    return DecodeClip(realPath, d.chunk);
}

}  // namespace

Player::Player() : data_(new PlayerData()) {}

Player::~Player() {
    ReleaseClip(*data_);
    if (data_->channel >= 0) detail::ReleaseChannel(data_->channel);
    delete data_;
}

result Player::Construct(IPlayerEventListener& listener, const Graphics::Bitmap* pVideoBuffer) {
    if (pVideoBuffer) return E_INVALID_ARG;
    if (data_->state != PLAYER_STATE_CREATED) return E_INVALID_STATE;
    data_->listener = &listener;
    data_->state = PLAYER_STATE_INITIALIZED;
    // The first player opens the output; a missing channel is retried when a clip is opened.
    EnsureChannel(*data_);
    return E_SUCCESS;
}

result Player::OpenFile(const String& path, bool isAsync) {
    PlayerData& d = *data_;
    if (!CanOpen(d.state)) return E_INVALID_STATE;
    result r = OpenClip(d, path);
    d.state = IsFailed(r) ? PLAYER_STATE_ERROR : PLAYER_STATE_OPENED;
    // An asynchronous open finishes at once; its listener hears the outcome before OpenFile returns.
    if (isAsync && d.listener) d.listener->OnPlayerOpened(r);
    return r;
}

result Player::Close() {
    PlayerData& d = *data_;
    if (!IsOpenState(d.state)) return E_INVALID_STATE;
    ReleaseClip(d);
    d.state = PLAYER_STATE_CLOSED;
    return E_SUCCESS;
}

result Player::Play() {
    PlayerData& d = *data_;
    RefreshFromMixer(d);
    if (!IsOpenState(d.state)) return E_INVALID_STATE;
    if (d.state == PLAYER_STATE_PAUSED) {
        Mix_Resume(d.channel);
    } else {
        if (Mix_PlayChannel(d.channel, d.chunk, d.looping ? -1 : 0) < 0) return E_SYSTEM;
        if (Mix_Paused(d.channel)) Mix_Resume(d.channel);  // a channel stopped while paused stays paused
    }
    d.state = PLAYER_STATE_PLAYING;
    return E_SUCCESS;
}

result Player::Stop() {
    PlayerData& d = *data_;
    RefreshFromMixer(d);
    if (!IsOpenState(d.state)) return E_INVALID_STATE;
    Mix_HaltChannel(d.channel);
    d.state = PLAYER_STATE_STOPPED;
    return E_SUCCESS;
}

result Player::Pause() {
    PlayerData& d = *data_;
    RefreshFromMixer(d);
    if (d.state != PLAYER_STATE_PLAYING) return E_INVALID_STATE;
    Mix_Pause(d.channel);
    d.state = PLAYER_STATE_PAUSED;
    return E_SUCCESS;
}

int Player::GetState() const {
    RefreshFromMixer(*data_);
    return data_->state;
}

bool Player::IsLooping() const { return data_->looping; }

result Player::SetLooping(bool looping) {
    if (data_->state == PLAYER_STATE_CREATED) return E_INVALID_STATE;
    data_->looping = looping;  // takes effect at the next Play
    return E_SUCCESS;
}

int Player::GetVolume() const { return data_->volume; }

result Player::SetVolume(int volume) {
    if (volume < 0 || volume > kMaxVolume) return E_OUT_OF_RANGE;
    data_->volume = volume;
    if (data_->channel >= 0) Mix_Volume(data_->channel, MixerVolume(volume));
    return E_SUCCESS;
}

}  // namespace Media
}  // namespace Host

// PLATFORM: WEB (WebAudio). Host::Media::Player: each player holds one clip decoded before the start
// (media/WebAudio.js) and a gain node of its own. The state is kept here and refreshed from the page
// when asked (a clip that played to its end), so no audio callback touches a player.
// DEPENDS: emscripten (EM_JS), media/WebAudio.js.
// LIMITATIONS: OpenFile finds only clips that were in the resource folder when the page loaded.

#include "Host/Media.h"

#include <emscripten.h>
#include <sys/stat.h>

#include <string>

#include "io/VirtualPath.h"
#include "media/AudioOutput.h"

namespace Host {
namespace Media {

IPlayerEventListener::~IPlayerEventListener() = default;

void IPlayerEventListener::OnPlayerSeekCompleted(unsigned long) {}

namespace {

EM_JS(int, js_player_new, (int volume), { return Module.hostAudio.newPlayer(volume); });
EM_JS(void, js_player_free, (int id), { Module.hostAudio.freePlayer(id); });
EM_JS(int, js_clip_of, (const char* path), { return Module.hostAudio.clipOf(UTF8ToString(path)); });
EM_JS(int, js_has_output, (), { return Module.hostAudio.hasOutput() ? 1 : 0; });
EM_JS(void, js_player_play, (int id, int clip, double offset, int loop), {
    Module.hostAudio.play(id, clip, offset, !!loop);
});
EM_JS(void, js_player_stop, (int id), { Module.hostAudio.stop(id); });
EM_JS(double, js_player_pause, (int id), { return Module.hostAudio.pause(id); });
EM_JS(int, js_player_has_ended, (int id), { return Module.hostAudio.hasEnded(id) ? 1 : 0; });
EM_JS(void, js_player_set_volume, (int id, int volume), { Module.hostAudio.setVolume(id, volume); });
EM_JS(void, js_output_set_muted, (int on), { Module.hostAudio.setMuted(!!on); });
EM_JS(int, js_output_is_muted, (), { return Module.hostAudio.isMuted() ? 1 : 0; });

constexpr int kMaxVolume = 100;
constexpr int kNoClip = -1;

bool IsOpenState(int state) { return state >= PLAYER_STATE_OPENED && state <= PLAYER_STATE_PLAYING; }

bool CanOpen(int state) {
    return state == PLAYER_STATE_INITIALIZED || state == PLAYER_STATE_CLOSED || state == PLAYER_STATE_ERROR;
}

bool IsRegularFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

}  // namespace

namespace detail {

struct PlayerData {
    IPlayerEventListener* listener = nullptr;
    int state = PLAYER_STATE_CREATED;
    int id = 0;          // the page's player, made at Construct
    int clip = kNoClip;  // a decoded clip, or none (no sound output: the clip ends at once)
    double pausedAt = 0.0;
    int volume = 100;  // a fresh player plays at full volume
    bool looping = false;
};

void SetOutputMuted(bool muted) { js_output_set_muted(muted ? 1 : 0); }
bool IsOutputMuted() { return js_output_is_muted() != 0; }

}  // namespace detail

namespace {

using detail::PlayerData;

// A clip that was playing and has finished on the page has played to its end.
void Refresh(PlayerData& d) {
    if (d.state == PLAYER_STATE_PLAYING && js_player_has_ended(d.id)) d.state = PLAYER_STATE_ENDOFCLIP;
}

result OpenClip(PlayerData& d, const String& path) {
    std::string realPath;
    result r = Io::detail::MapVirtualPath(path, realPath);
    if (IsFailed(r)) return r;
    if (!IsRegularFile(realPath)) return E_FILE_NOT_FOUND;
    d.clip = js_clip_of(realPath.c_str());
    // With no sound output nothing can be decoded: the clip opens and plays silently, as the
    // desktop's silent driver does.
    if (d.clip == kNoClip && js_has_output()) return E_INVALID_FORMAT;
    return E_SUCCESS;
}

}  // namespace

Player::Player() : data_(new PlayerData()) {}

Player::~Player() {
    if (data_->id) js_player_free(data_->id);
    delete data_;
}

result Player::Construct(IPlayerEventListener& listener, const Graphics::Bitmap* pVideoBuffer) {
    if (pVideoBuffer) return E_INVALID_ARG;
    if (data_->state != PLAYER_STATE_CREATED) return E_INVALID_STATE;
    data_->listener = &listener;
    data_->state = PLAYER_STATE_INITIALIZED;
    data_->id = js_player_new(data_->volume);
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
    js_player_stop(d.id);
    d.clip = kNoClip;
    d.state = PLAYER_STATE_CLOSED;
    return E_SUCCESS;
}

result Player::Play() {
    PlayerData& d = *data_;
    Refresh(d);
    if (!IsOpenState(d.state)) return E_INVALID_STATE;
    double offset = d.state == PLAYER_STATE_PAUSED ? d.pausedAt : 0.0;
    js_player_play(d.id, d.clip, offset, d.looping ? 1 : 0);
    d.state = PLAYER_STATE_PLAYING;
    return E_SUCCESS;
}

result Player::Stop() {
    PlayerData& d = *data_;
    Refresh(d);
    if (!IsOpenState(d.state)) return E_INVALID_STATE;
    js_player_stop(d.id);
    d.state = PLAYER_STATE_STOPPED;
    return E_SUCCESS;
}

result Player::Pause() {
    PlayerData& d = *data_;
    Refresh(d);
    if (d.state != PLAYER_STATE_PLAYING) return E_INVALID_STATE;
    d.pausedAt = js_player_pause(d.id);
    d.state = PLAYER_STATE_PAUSED;
    return E_SUCCESS;
}

int Player::GetState() const {
    Refresh(*data_);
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
    if (data_->id) js_player_set_volume(data_->id, volume);
    return E_SUCCESS;
}

}  // namespace Media
}  // namespace Host

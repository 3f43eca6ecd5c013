// Host::Media::Player's state machine, shared by the backends: which call is allowed in which state,
// the volume range, the looping flag and the checks on a clip's path. The sound itself is the backend's
// (media/ClipBackend.h). The state is kept here and refreshed from the backend when asked (a clip that
// played to its end), so nothing runs on an audio thread and no callback touches a player.

#include "Host/Media.h"

#include <sys/stat.h>

#include <memory>
#include <string>

#include "io/VirtualPath.h"
#include "graphics/NullRaster.h"
#include "media/ClipBackend.h"

namespace Host {
namespace Media {

IPlayerEventListener::~IPlayerEventListener() = default;

void IPlayerEventListener::OnPlayerSeekCompleted(unsigned long) {}

namespace detail {

ClipBackend::~ClipBackend() = default;

struct PlayerData {
    IPlayerEventListener* listener = nullptr;
    int state = PLAYER_STATE_CREATED;
    int volume = 100;  // a fresh player plays at full volume
    bool looping = false;
    std::unique_ptr<ClipBackend> clip = Graphics::detail::IsNullOutput() ? NewSilentClip() : NewClipBackend();
};

}  // namespace detail

namespace {

using detail::PlayerData;

constexpr int kMaxVolume = 100;

bool IsOpenState(int state) { return state >= PLAYER_STATE_OPENED && state <= PLAYER_STATE_PLAYING; }

bool CanOpen(int state) {
    return state == PLAYER_STATE_INITIALIZED || state == PLAYER_STATE_CLOSED || state == PLAYER_STATE_ERROR;
}

// A clip that was sounding and no longer is has played to its end.
void Refresh(PlayerData& d) {
    bool sounding = d.state == PLAYER_STATE_PLAYING || d.state == PLAYER_STATE_PAUSED;
    if (sounding && d.clip->HasEnded()) d.state = PLAYER_STATE_ENDOFCLIP;
}

bool IsRegularFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

result OpenClip(PlayerData& d, const String& path) {
    std::string realPath;
    result r = Io::detail::MapVirtualPath(path, realPath);
    if (IsFailed(r)) return r;
    if (!IsRegularFile(realPath)) return E_FILE_NOT_FOUND;
    return d.clip->Open(realPath);
}

}  // namespace

Player::Player() : data_(new PlayerData()) {}

Player::~Player() { delete data_; }

result Player::Construct(IPlayerEventListener& listener, const Graphics::Bitmap* pVideoBuffer) {
    if (pVideoBuffer) return E_INVALID_ARG;
    if (data_->state != PLAYER_STATE_CREATED) return E_INVALID_STATE;
    data_->listener = &listener;
    data_->state = PLAYER_STATE_INITIALIZED;
    data_->clip->Attach(data_->volume);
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
    d.clip->Close();
    d.state = PLAYER_STATE_CLOSED;
    return E_SUCCESS;
}

result Player::Play() {
    PlayerData& d = *data_;
    Refresh(d);
    if (!IsOpenState(d.state)) return E_INVALID_STATE;
    if (d.state == PLAYER_STATE_PAUSED) {
        d.clip->Resume(d.looping);
    } else {
        result r = d.clip->Start(d.looping);
        if (IsFailed(r)) return r;
    }
    d.state = PLAYER_STATE_PLAYING;
    return E_SUCCESS;
}

result Player::Stop() {
    PlayerData& d = *data_;
    Refresh(d);
    if (!IsOpenState(d.state)) return E_INVALID_STATE;
    d.clip->Stop();
    d.state = PLAYER_STATE_STOPPED;
    return E_SUCCESS;
}

result Player::Pause() {
    PlayerData& d = *data_;
    Refresh(d);
    if (d.state != PLAYER_STATE_PLAYING) return E_INVALID_STATE;
    d.clip->Pause();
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
    data_->clip->SetVolume(volume);
    return E_SUCCESS;
}

}  // namespace Media
}  // namespace Host
